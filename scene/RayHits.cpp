/*
 * Finds the point where a ray first meets a mesh, working up from small float determinants.
 * RayHitsMesh offers faces to RayHitsTriangle, which cuts the ray with the face's plane and then
 * checks the point's weights from SolveBarycentric; that one falls back on SolveBarycentricInPlane
 * when its determinant is 0. RayHitsBox stands apart and tells only whether a box is touched. The
 * functions share no state, and a hit point counts only when true is returned.
 */
#include "scene/RayHits.h"

#include "platform/host/Mesh.h"
#include "scene/LRenderInstance.h"
#include "scene/SceneTolerances.h"

#include <algorithm>
#include <cmath>

float Cross2D(float p, float q, float r, float s) noexcept {
    return p * s - q * r;
}

float Determinant3(const Point3& p, const Point3& q, const Point3& r) noexcept {
    return p.x * Cross2D(q.y, q.z, r.y, r.z) - q.x * Cross2D(p.y, p.z, r.y, r.z) +
           r.x * Cross2D(p.y, p.z, q.y, q.z);
}

Point3 SolveBarycentricInPlane(const Point3& a, const Point3& b, const Point3& c,
                               const Point3& p) noexcept {
    const Point3 e1 = b - a;
    const Point3 e2 = c - a;
    const Point3 q = p - a;
    const Point3 n = CrossProd(e1, e2);
    const float nx = std::fabs(n.x);
    const float ny = std::fabs(n.y);
    const float nz = std::fabs(n.z);
    // Dropping the largest component of n keeps the projected triangle as large as possible, so
    // den is least likely to vanish; ties go to the lower axis. With a = (0,0,0), b = (1,0,0), c =
    // (0,1,0) and p = (0.25,0.25,0), n is (0,0,1), z is dropped, den is 1 and the weights are
    // (0.5, 0.25, 0.25).
    const int drop = nx >= ny && nx >= nz ? 0 : (ny >= nz ? 1 : 2);
    const int i = (drop + 1) % 3;
    const int j = (drop + 2) % 3;
    float den = Cross2D(e1[i], e1[j], e2[i], e2[j]);
    if (den == 0.0f) {
        den = kBarycentricZeroDeterminant;
    }
    const float b1 = Cross2D(q[i], q[j], e2[i], e2[j]) / den;
    const float b2 = Cross2D(e1[i], e1[j], q[i], q[j]) / den;
    return Point3(1.0f - b1 - b2, b1, b2);
}

Point3 SolveBarycentric(const Point3& a, const Point3& b, const Point3& c,
                        const Point3& p) noexcept {
    const float d = Determinant3(a, b, c);
    // A plane through the world origin leaves Cramer's rule about it nothing to solve.
    if (d == 0.0f) {
        return SolveBarycentricInPlane(a, b, c, p);
    }
    return Point3(Determinant3(p, b, c) / d, Determinant3(a, p, c) / d, Determinant3(a, b, p) / d);
}

Point3 TriangleNormal(const Point3& a, const Point3& b, const Point3& c) noexcept {
    return Normalize(CrossProd(b - a, c - a));
}

bool RayHitsBox(const LRay& ray, const Box3& box) noexcept {
    float t0 = 0.0f;
    float t1 = kRayFar;
    for (int k = 0; k < 3; ++k) {
        const float o = ray.origin[k];
        const float d = ray.dir[k];
        const float lo = box.pmin[k];
        const float hi = box.pmax[k];
        if (d == 0.0f) {
            if (o < lo || o > hi) {
                return false;
            }
            continue;
        }
        float ta = (lo - o) / d;
        float tb = (hi - o) / d;
        // A negative direction meets hi before lo: o = 5, d = -1 over [2, 4] gives ta = 3 and tb =
        // 1, swapped to enter at 1 and leave at 3.
        if (ta > tb) {
            std::swap(ta, tb);
        }
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
    }
    return t0 <= t1;
}

bool RayHitsTriangle(const LRay& ray, const Point3& a, const Point3& b, const Point3& c,
                     Point3& r_hit) noexcept {
    const Point3 n = TriangleNormal(a, b, c);
    const float den = DotProd(n, ray.dir);
    // Only the front of a face, turned towards the ray's origin, blocks it.
    if (den >= 0.0f) {
        return false;
    }
    // t counts lengths of ray.dir, not distance: a plane offset of 3 with den = -1.5 gives t = 2.
    const float t = -(DotProd(n, ray.origin) - DotProd(n, a)) / den;
    if (t < 0.0f) {
        return false;
    }
    const Point3 h = ray.origin + ray.dir * t;
    const Point3 w = SolveBarycentric(a, b, c, h);
    // Written as the negation of "inside", so a NaN weight fails the comparison and rejects the
    // triangle.
    if (!(w.x >= 0.0f && w.x <= 1.0f && w.y >= 0.0f && w.y <= 1.0f && w.z >= 0.0f && w.z <= 1.0f)) {
        return false;
    }
    r_hit = h;
    return true;
}

bool RayHitsMesh(const std::atomic<uint8_t>* abortFlag, const LRay& ray,
                 const LRenderInstance& instance, Point3& r_hit) {
    const Mesh* mesh = instance.mesh;
    if (mesh == nullptr) {
        return false;
    }
    const DWORD vertexCount = static_cast<DWORD>(mesh->getNumVerts());
    // Swapping corners 0 and 2 reverses the winding and with it the normal, which decides the
    // front test in RayHitsTriangle.
    const int k0 = instance.mirrored ? 2 : 0;
    const int k2 = instance.mirrored ? 0 : 2;
    float best = kRayFar;
    bool found = false;
    for (int f = 0; f < mesh->getNumFaces(); ++f) {
        if (abortFlag != nullptr && abortFlag->load(std::memory_order_relaxed) != 0) {
            return false;
        }
        const Face& face = mesh->getFace(f);
        if (face.v[0] >= vertexCount || face.v[1] >= vertexCount || face.v[2] >= vertexCount) {
            continue;
        }
        Point3 hit;
        if (!RayHitsTriangle(ray, mesh->getVert(static_cast<int>(face.v[k0])),
                             mesh->getVert(static_cast<int>(face.v[1])),
                             mesh->getVert(static_cast<int>(face.v[k2])), hit)) {
            continue;
        }
        const float distance = Length(hit - ray.origin);
        if (distance < best) {
            best = distance;
            r_hit = hit;
            found = true;
        }
    }
    return found;
}
