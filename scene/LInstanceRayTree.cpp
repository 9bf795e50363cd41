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

/// The margin coefficients of a face whose plane passes through the world origin, whose weights
/// `SolveBarycentricInPlane` finds about corner a in the two axes the face spans most (s the
/// face's cross product along its largest axis, E its longest edge along an axis, Q a bound of
/// |hit - a| along an axis): the two crossings err by at most 8 u Q E and the divisor relatively
/// by e = 8 u E^2 / s, so each accepted weight is at least -(2 u + (31 u + 5 e) E Q / s), and the
/// accepted point lies in the face widened by 4 times that along every axis. The hit lies off the
/// face's plane by at most 21 u R' (1 + E^2 / s) (R' = sqrt(3) Q; the plane the ray test uses is
/// turned by the rounding of its normal), which the dropped axis, the plane's steepest, sees at
/// most sqrt(3) times; the ray's own rounding adds 16 u Q. Every constant is at least twice the
/// bound it stands for. False when the divisor may be off by an eighth.
bool InPlaneMargins(const D3& e1, const D3& e2, double m, double& r_c0, double& r_c1) {
    const D3 n = Cross(e1, e2);
    const double s = std::max({std::fabs(n.x), std::fabs(n.y), std::fabs(n.z)});
    const double edge = std::max(MaxAbs(e1), MaxAbs(e2));
    const double divisorError = 16.0 * kU * edge * edge / s;
    if (!(divisorError < 0.25) || !std::isfinite(divisorError)) {
        return false;
    }
    const double spread = MaxAbs(e1) + MaxAbs(e2);
    const double rate = (76.0 * kU + 12.0 * (divisorError + kU)) * edge / s;
    const double offPlane = 160.0 * kU * (1.0 + edge * edge / s);
    // Weights at least -(2 u + rate Q) with Q <= R + m.
    r_c1 = kRayMarginSafety * (8.0 * spread * rate + offPlane);
    r_c0 =
        kRayMarginSafety * (8.0 * spread * (2.0 * kU + rate * m) + offPlane * m) + kRayMarginFloor;
    return std::isfinite(r_c0) && std::isfinite(r_c1);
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
/// own rounding adds 16 u (R + m). Every constant is at least twice the bound it stands for. A
/// face whose float determinant is exactly 0 is solved in its plane (`InPlaneMargins`).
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
    const double m = std::max({MaxAbs(a), MaxAbs(b), MaxAbs(c)});
    if (Determinant3(pa, pb, pc) == 0.0f) {
        return InPlaneMargins(e1, e2, m, r_c0, r_c1);
    }
    const double area2 = Norm(Cross(e1, e2));
    const double longest = std::max({Norm(e1), Norm(e2), Norm(e3)});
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
    r_c1 = kRayMarginSafety * (sigmaRate * (spread + m) + 4.0 * deltaRate * spread + 16.0 * kU);
    r_c0 = kRayMarginSafety * (sigmaRate * m * (spread + m) + 16.0 * kU * m) + kRayMarginFloor;
    return std::isfinite(r_c0) && std::isfinite(r_c1);
}

} // namespace

bool LInstanceRayTree::Build(const Mesh& mesh, bool mirrored) {
    tris.clear();
    always.clear();
    try {
        std::vector<LMarginTree::Item> items;
        const DWORD vertexCount = static_cast<DWORD>(mesh.getNumVerts());
        const int k0 = mirrored ? 2 : 0;
        const int k2 = mirrored ? 0 : 2;
        for (int f = 0; f < mesh.getNumFaces(); ++f) {
            const Face& face = mesh.getFace(f);
            if (face.v[0] >= vertexCount || face.v[1] >= vertexCount || face.v[2] >= vertexCount) {
                continue;
            }
            const Tri tri{mesh.getVert(static_cast<int>(face.v[k0])),
                          mesh.getVert(static_cast<int>(face.v[1])),
                          mesh.getVert(static_cast<int>(face.v[k2]))};
            // A face without a normal meets every ray edge on: no hit, whatever the ray.
            if (TriangleNormal(tri.a, tri.b, tri.c) == Point3()) {
                continue;
            }
            LMarginTree::Item item{};
            if (!Margins(tri.a, tri.b, tri.c, item.c0, item.c1)) {
                always.push_back(tri);
                continue;
            }
            for (int k = 0; k < 3; ++k) {
                item.lo[k] = std::min({tri.a[k], tri.b[k], tri.c[k]});
                item.hi[k] = std::max({tri.a[k], tri.b[k], tri.c[k]});
            }
            item.index = static_cast<int32_t>(tris.size());
            tris.push_back(tri);
            items.push_back(item);
        }
        if (tree.Build(std::move(items))) {
            return true;
        }
    } catch (const std::bad_alloc&) {
    }
    tris.clear();
    always.clear();
    return false;
}

bool LInstanceRayTree::HitsNearer(const std::atomic<uint8_t>* abortFlag, const LRay& ray,
                                  float limit) const {
    // Hands a face on to `RayHitsTriangle`; true when its hit lies below the limit.
    class FaceTest final : public LMarginTreeVisitorInterface {
    public:
        FaceTest(const std::vector<Tri>& testFaces, const LRay& testRay, float distanceLimit)
            : faces(testFaces), ray(testRay), limit(distanceLimit) {}

        bool Accepts(const Tri& tri) const {
            Point3 hit;
            if (!RayHitsTriangle(ray, tri.a, tri.b, tri.c, hit)) {
                return false;
            }
            const float distance = Length(hit - ray.origin);
            return distance < kRayFar && distance < limit;
        }

        bool Visit(int32_t index) override { return Accepts(faces[static_cast<size_t>(index)]); }

    private:
        const std::vector<Tri>& faces;
        const LRay& ray;
        float limit;
    };

    LMarginTree::Reach reach;
    const LMarginTree::RayKind kind = LMarginTree::Prepare(ray, limit, reach);
    if (kind == LMarginTree::RayKind::Nothing) {
        return false;
    }
    FaceTest test(tris, ray, limit);
    for (const Tri& tri : always) {
        if (abortFlag != nullptr && abortFlag->load(std::memory_order_relaxed) != 0) {
            return false;
        }
        if (test.Accepts(tri)) {
            return true;
        }
    }
    if (kind == LMarginTree::RayKind::Anything) {
        return tree.VisitAll(abortFlag, test);
    }
    return tree.Search(abortFlag, reach, test);
}
