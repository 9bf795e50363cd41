/*
 * Solves a small linear system per triangle, once for barycentric weights and once for texture
 * derivatives. Float inputs are widened to double for the products, the determinant is checked
 * before dividing, and the results are checked again once narrowed to float. When a check fails,
 * the caller gets fixed fallback values.
 */
#include "platform/host/TriangleMath.h"

#include <cmath>

namespace {

struct Vec {
    double x;
    double y;
    double z;
};

Vec Sub(const Point3& a, const Point3& b) {
    return {static_cast<double>(a.x) - b.x, static_cast<double>(a.y) - b.y,
            static_cast<double>(a.z) - b.z};
}

double Dot(const Vec& a, const Vec& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

bool Finite(const Point3& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

} // namespace

Point3 BaryCoords(const Point3& p0, const Point3& p1, const Point3& p2, const Point3& p) {
    constexpr float kThird = 1.0f / 3.0f;
    const Point3 equal(kThird, kThird, kThird);
    // Least squares in the triangle's plane: p - p0 = b1 e1 + b2 e2.
    const Vec e1 = Sub(p1, p0);
    const Vec e2 = Sub(p2, p0);
    const Vec d = Sub(p, p0);
    const double d11 = Dot(e1, e1);
    const double d12 = Dot(e1, e2);
    const double d22 = Dot(e2, e2);
    // Equals d11 * d22 times the squared sine of the angle between the edges, so the bound below
    // is relative to the triangle's size and trips at a sine near 1e-6. Its negated form also
    // catches NaN.
    const double denominator = d11 * d22 - d12 * d12;
    // A triangle without area (coincident or collinear corners) has no plane to measure in.
    if (!(denominator > 1e-12 * d11 * d22) || !std::isfinite(denominator)) {
        return equal;
    }
    const double d1 = Dot(d, e1);
    const double d2 = Dot(d, e2);
    // For corners (0,0,0), (2,0,0), (0,4,0) and p = (1,1,5): d11 = 4, d12 = 0, d22 = 16, d1 = 2,
    // d2 = 4, so b1 = 32/64 = 0.5, b2 = 16/64 = 0.25 and b0 = 0.25. The height 5 drops out.
    // Weights are not clamped: a point outside the triangle gets a negative one.
    const double b1 = (d22 * d1 - d12 * d2) / denominator;
    const double b2 = (d11 * d2 - d12 * d1) / denominator;
    const Point3 result(static_cast<float>(1.0 - b1 - b2), static_cast<float>(b1),
                        static_cast<float>(b2));
    return Finite(result) ? result : equal;
}

void ComputeBumpVectors(const Point3 tv[3], const Point3 v[3], Point3 bvec[3]) {
    const Vec e1 = Sub(v[1], v[0]);
    const Vec e2 = Sub(v[2], v[0]);
    const double du1 = static_cast<double>(tv[1].x) - tv[0].x;
    const double dv1 = static_cast<double>(tv[1].y) - tv[0].y;
    const double du2 = static_cast<double>(tv[2].x) - tv[0].x;
    const double dv2 = static_cast<double>(tv[2].y) - tv[0].y;
    const double determinant = du1 * dv2 - du2 * dv1;
    // Cleared first so that each early return leaves zeros. v is read again at the end, so bvec
    // must not share storage with it.
    bvec[0] = bvec[1] = bvec[2] = Point3();
    if (determinant == 0.0 || !std::isfinite(determinant)) {
        return;
    }
    // Solve e1 = du1 dP/du + dv1 dP/dv, e2 = du2 dP/du + dv2 dP/dv.
    const auto combine = [determinant](const Vec& a, double fa, const Vec& b, double fb) {
        return Point3(static_cast<float>((a.x * fa + b.x * fb) / determinant),
                      static_cast<float>((a.y * fa + b.y * fb) / determinant),
                      static_cast<float>((a.z * fa + b.z * fb) / determinant));
    };
    // With e1 = (2,0,0) for du1 = 1, dv1 = 0 and e2 = (0,4,0) for du2 = 0, dv2 = 2, the
    // determinant is 2, dP/du is (2,0,0) and dP/dv is (0,2,0).
    const Point3 dPdu = combine(e1, dv2, e2, -dv1);
    const Point3 dPdv = combine(e2, du1, e1, -du2);
    if (!Finite(dPdu) || !Finite(dPdv)) {
        return;
    }
    bvec[0] = dPdu;
    bvec[1] = dPdv;
    bvec[2] = Normalize(CrossProd(v[1] - v[0], v[2] - v[0]));
}
