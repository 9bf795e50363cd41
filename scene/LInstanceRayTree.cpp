#include "scene/LInstanceRayTree.h"

#include "platform/host/Mesh.h"
#include "scene/SceneTolerances.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>

namespace {

/// The unit roundoff of single precision: every float operation errs by at most this part.
constexpr double kU = FLT_EPSILON / 2.0;

/// Faces per leaf.
constexpr int32_t kLeafFaces = 4;

/// Deepest tree the query's stack holds: a median split halves the faces at every level.
constexpr int kMaxDepth = 64;

struct D3 {
    double x;
    double y;
    double z;
};

D3 ToD3(const Point3& p) {
    return {p.x, p.y, p.z};
}

D3 Sub(const D3& a, const D3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

D3 Cross(const D3& a, const D3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double Dot(const D3& a, const D3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

double Norm(const D3& a) {
    return std::sqrt(Dot(a, a));
}

double MaxAbs(const D3& a) {
    return std::max({std::fabs(a.x), std::fabs(a.y), std::fabs(a.z)});
}

bool Finite(const Point3& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

/// The margin coefficients (c0, c1) of a face: `RayHitsTriangle` accepts no point farther than
/// c0 + c1 R outside the face's box (max norm) when the ray's origin and the hit lie within R of
/// the world origin. False when no useful bound exists.
///
/// With m the largest coordinate of the corners, D = det (a, b, c), A2 twice the area and L the
/// longest edge: each float determinant errs by at most 48 u times the product of its columns'
/// largest coordinates (six triple products, four roundings deep, with room to spare), so a weight
/// accepted as >= 0 is at least -delta = -48 u R m^2 / |D| exactly; the hit point lies off the
/// face's plane by at most u R' (20 + 9 L^2 / A2) with R' = sqrt(3) (R + m), and the weights then
/// sum to 1 within sigma = that distance over the plane's distance |D| / A2 from the origin. The
/// accepted point lies in the face widened by (sigma + 4 delta) (|e1| + |e2|) + sigma m; the hit's
/// own rounding adds 16 u (R + m). Every constant is at least twice the bound it stands for.
bool Margins(const Point3& pa, const Point3& pb, const Point3& pc, double& r_c0, double& r_c1) {
    if (!Finite(pa) || !Finite(pb) || !Finite(pc)) {
        return false;
    }
    const D3 a = ToD3(pa);
    const D3 b = ToD3(pb);
    const D3 c = ToD3(pc);
    const D3 e1 = Sub(b, a);
    const D3 e2 = Sub(c, a);
    const D3 e3 = Sub(c, b);
    const double area2 = Norm(Cross(e1, e2));
    const double longest = std::max({Norm(e1), Norm(e2), Norm(e3)});
    const double m = std::max({MaxAbs(a), MaxAbs(b), MaxAbs(c)});
    const double det = Dot(a, Cross(b, c));
    const double detError = 48.0 * kU * m * m * m;
    if (!(area2 > 0.0) || !(std::fabs(det) > 4.0 * detError) || !std::isfinite(det)) {
        return false;
    }
    const double absDet = std::fabs(det);
    const double sigmaRate =
        2.0 * std::sqrt(3.0) * kU * (24.0 * area2 + 18.0 * longest * longest) / absDet;
    const double deltaRate = 48.0 * kU * m * m / absDet;
    const double spread = MaxAbs(e1) + MaxAbs(e2);
    r_c1 = 1.01 * (sigmaRate * (spread + m) + 4.0 * deltaRate * spread + 16.0 * kU);
    r_c0 = 1.01 * (sigmaRate * m * (spread + m) + 16.0 * kU * m) + 1e-30;
    return std::isfinite(r_c0) && std::isfinite(r_c1);
}

} // namespace

bool LInstanceRayTree::Build(const Mesh& mesh, bool mirrored) {
    tris.clear();
    always.clear();
    nodes.clear();
    try {
        const int32_t vertexCount = mesh.getNumVerts();
        for (int32_t f = 0; f < mesh.getNumFaces(); ++f) {
            const Face& face = mesh.getFace(f);
            if (face.v[0] >= static_cast<DWORD>(vertexCount) ||
                face.v[1] >= static_cast<DWORD>(vertexCount) ||
                face.v[2] >= static_cast<DWORD>(vertexCount)) {
                continue;
            }
            const int k0 = mirrored ? 2 : 0;
            const int k2 = mirrored ? 0 : 2;
            Tri tri{mesh.getVert(static_cast<int>(face.v[k0])),
                    mesh.getVert(static_cast<int>(face.v[1])),
                    mesh.getVert(static_cast<int>(face.v[k2])), 0.0, 0.0};
            // A face without a normal meets every ray edge on: no hit, whatever the ray.
            if (TriangleNormal(tri.a, tri.b, tri.c) == Point3()) {
                continue;
            }
            if (Margins(tri.a, tri.b, tri.c, tri.c0, tri.c1)) {
                tris.push_back(tri);
            } else {
                always.push_back(tri);
            }
        }
        if (!tris.empty()) {
            nodes.reserve(2 * (tris.size() / kLeafFaces + 1));
            BuildNode(tris, 0, static_cast<int32_t>(tris.size()));
        }
    } catch (const std::bad_alloc&) {
        tris.clear();
        always.clear();
        nodes.clear();
        return false;
    }
    return true;
}

int32_t LInstanceRayTree::BuildNode(std::vector<Tri>& work, int32_t first, int32_t count) {
    const int32_t index = static_cast<int32_t>(nodes.size());
    nodes.push_back(Node{});
    Node node{};
    node.lo[0] = node.lo[1] = node.lo[2] = FLT_MAX;
    node.hi[0] = node.hi[1] = node.hi[2] = -FLT_MAX;
    float centreLo[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
    float centreHi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (int32_t i = first; i < first + count; ++i) {
        const Tri& tri = work[static_cast<size_t>(i)];
        for (int k = 0; k < 3; ++k) {
            node.lo[k] = std::min({node.lo[k], tri.a[k], tri.b[k], tri.c[k]});
            node.hi[k] = std::max({node.hi[k], tri.a[k], tri.b[k], tri.c[k]});
            const float centre = (tri.a[k] + tri.b[k] + tri.c[k]) / 3.0f;
            centreLo[k] = std::min(centreLo[k], centre);
            centreHi[k] = std::max(centreHi[k], centre);
        }
        node.c0 = std::max(node.c0, tri.c0);
        node.c1 = std::max(node.c1, tri.c1);
    }
    if (count <= kLeafFaces) {
        node.first = first;
        node.count = count;
        node.right = -1;
        nodes[static_cast<size_t>(index)] = node;
        return index;
    }
    int axis = 0;
    for (int k = 1; k < 3; ++k) {
        if (centreHi[k] - centreLo[k] > centreHi[axis] - centreLo[axis]) {
            axis = k;
        }
    }
    const int32_t half = count / 2;
    const auto begin = work.begin() + first;
    std::nth_element(begin, begin + half, begin + count, [axis](const Tri& l, const Tri& r) {
        return l.a[axis] + l.b[axis] + l.c[axis] < r.a[axis] + r.b[axis] + r.c[axis];
    });
    node.first = -1;
    node.count = 0;
    BuildNode(work, first, half);
    node.right = BuildNode(work, first + half, count - half);
    nodes[static_cast<size_t>(index)] = node;
    return index;
}

bool LInstanceRayTree::Accepts(const Tri& tri, const LRay& ray, float limit) const noexcept {
    Point3 hit;
    if (!RayHitsTriangle(ray, tri.a, tri.b, tri.c, hit)) {
        return false;
    }
    const float distance = Length(hit - ray.origin);
    return distance < kRayFar && distance < limit;
}

bool LInstanceRayTree::HitsNearer(const std::atomic<uint8_t>* abortFlag, const LRay& ray,
                                  float limit) const {
    const auto aborted = [abortFlag] {
        return abortFlag != nullptr && abortFlag->load(std::memory_order_relaxed) != 0;
    };
    // No distance lies below a limit of 0 or NaN.
    if (!(limit > 0.0f)) {
        return false;
    }
    for (const Tri& tri : always) {
        if (aborted()) {
            return false;
        }
        if (Accepts(tri, ray, limit)) {
            return true;
        }
    }
    if (nodes.empty()) {
        return false;
    }
    // A ray that is not finite gets no bound: every face is tested.
    if (!Finite(ray.origin) || !Finite(ray.dir)) {
        for (const Tri& tri : tris) {
            if (aborted()) {
                return false;
            }
            if (Accepts(tri, ray, limit)) {
                return true;
            }
        }
        return false;
    }
    const D3 o = ToD3(ray.origin);
    const D3 d = ToD3(ray.dir);
    const double length = Norm(d);
    // A ray without direction runs along every face's plane: no hit.
    if (!(length > 0.0)) {
        return false;
    }
    const double reach = std::min(static_cast<double>(limit), static_cast<double>(kRayFar));
    const double radius = (MaxAbs(o) + reach) * (1.0 + 1e-6);
    const double origin[3] = {o.x, o.y, o.z};
    const double dir[3] = {d.x, d.y, d.z};
    const auto meets = [&](const Node& node) {
        const double pad = node.c0 + node.c1 * radius;
        double t0 = 0.0;
        double t1 = (reach + pad) / length * (1.0 + 1e-9);
        for (int k = 0; k < 3; ++k) {
            const double lo = static_cast<double>(node.lo[k]) - pad;
            const double hi = static_cast<double>(node.hi[k]) + pad;
            if (dir[k] == 0.0) {
                if (origin[k] < lo || origin[k] > hi) {
                    return false;
                }
                continue;
            }
            double ta = (lo - origin[k]) / dir[k];
            double tb = (hi - origin[k]) / dir[k];
            if (ta > tb) {
                std::swap(ta, tb);
            }
            t0 = std::max(t0, ta);
            t1 = std::min(t1, tb);
            if (t0 > t1) {
                return false;
            }
        }
        return true;
    };
    int32_t stack[kMaxDepth];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        if (aborted()) {
            return false;
        }
        const Node& node = nodes[static_cast<size_t>(stack[--top])];
        if (!meets(node)) {
            continue;
        }
        if (node.first >= 0) {
            for (int32_t i = node.first; i < node.first + node.count; ++i) {
                if (Accepts(tris[static_cast<size_t>(i)], ray, limit)) {
                    return true;
                }
            }
            continue;
        }
        const int32_t left = static_cast<int32_t>(&node - nodes.data()) + 1;
        stack[top++] = node.right;
        stack[top++] = left;
    }
    return false;
}
