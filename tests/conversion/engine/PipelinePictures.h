#pragma once

// Pictures for the whole conversion pipeline, shared by its tests and its benchmarks: what the
// renderer hands in (two-point strokes of visible edges, ends shared between neighbouring edges,
// edges listed once per face so that they lie twice, crossings where front and back meet), and
// hostile pictures that push single passes to their worst case. Plus the default parameter sets,
// a clock that never waits and a coverage check of a converted picture.
//
// Every picture is made from fixed numbers (its own generator, never the program's one), so the
// same call gives the same points bit for bit.

#include "conversion/LCvtPars.h"
#include "conversion/binding/LCvtParManager.h"
#include "conversion/engine/LCvtClock.h"
#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"
#include "conversion/picture/LVector3Dt.h"
#include "system/colours/LZdvXColor.h"
#include "system/tasks/LTimerEvent.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace pipeline_pictures {

inline constexpr double kTurn = 6.283185307179586;

/// A clock for whole conversions in tests and benchmarks. Each reading moves it on by `step`
/// ticks (0: it stands still, so no time budget ever runs out), and its timers never fire, so
/// the watchdog of a time limit never aborts a job. With a step as large as the path
/// optimiser's per-round budget (`o_optimize_timeout_step`) every optimiser round makes one
/// sweep: the optimiser's work is bounded by its round count instead of by time.
class SteppingCvtClock final : public LCvtClockInterface {
public:
    explicit SteppingCvtClock(int32_t step = 0) noexcept : m_step(step) {}

    int32_t GetTicks() override {
        const int32_t now = m_now;
        m_now = static_cast<int32_t>(static_cast<uint32_t>(m_now) + static_cast<uint32_t>(m_step));
        return now;
    }
    bool StartTimer(LTimerEvent& /*event*/, int32_t /*delay*/,
                    LTimerCallbackInterface* /*callback*/) override {
        return true;
    }
    void CancelTimer(LTimerEvent& /*event*/) override {}

private:
    int32_t m_step;
    int32_t m_now = 1000;
};

/// The parameter manager's default set `index` (0 "Real-time Parameters", 1 "Render
/// Parameters"), as a job would carry it.
inline LCvtPars DefaultSet(int32_t index) {
    const LCvtParManager manager;
    return manager.GetDefaultSet(index);
}

/// A generator of fixed numbers in [-1, 1), seeded by the caller.
class Numbers {
public:
    explicit Numbers(uint32_t seed) noexcept : m_state(seed) {}
    double Next() noexcept {
        m_state = m_state * 1664525u + 1013904223u;
        return (m_state >> 8) / 8388608.0 - 1.0;
    }

private:
    uint32_t m_state;
};

/// How a stroke's points are made: colour, group, edge class.
struct StrokeStyle {
    LZdvXColor color;
    int32_t group = 0;
    uint32_t attributes = 0;
};

inline LZdvXColor Colour(int32_t r, int32_t g, int32_t b) {
    LZdvXColor c;
    c.r = r;
    c.g = g;
    c.b = b;
    return c;
}

/// Appends a point in the style; `camera` (when given) is its camera-space position.
inline void AddPoint(LPic& pic, double x, double y, bool blank, const StrokeStyle& style,
                     const LVector3Dt<double>* camera = nullptr) {
    LPicPoint p;
    p.Init(x, y, 0.0, style.color, blank, 0, false);
    p.group = style.group;
    p.attributes = style.attributes;
    if (camera != nullptr) {
        p.cameraPoint = *camera;
        p.flags |= LPicPoint::kFlagCameraPoint;
    }
    static_cast<void>(pic.Append(p));
}

/// Appends the two-point stroke a -> b.
inline void AddSegment(LPic& pic, double ax, double ay, double bx, double by,
                       const StrokeStyle& style = {}) {
    AddPoint(pic, ax, ay, false, style);
    AddPoint(pic, bx, by, true, style);
}

// A mesh as the renderer sees it: vertices in camera space (looking down -z from the origin),
// triangles counter-clockwise when front-facing.
struct Mesh {
    std::vector<LVector3Dt<double>> vertices;
    std::vector<std::array<int32_t, 3>> triangles;
};

/// A torus of `around` x `across` quads (two triangles each), radii 1 and `minor`, turned by
/// `tilt` about x and `turn` about y, `distance` in front of the camera.
inline Mesh Torus(int32_t around, int32_t across, double minor, double tilt, double turn,
                  double distance) {
    Mesh mesh;
    for (int32_t i = 0; i < around; ++i) {
        for (int32_t j = 0; j < across; ++j) {
            const double u = kTurn * i / around;
            const double v = kTurn * j / across;
            const double r = 1.0 + minor * std::cos(v);
            double x = r * std::cos(u);
            double y = r * std::sin(u);
            double z = minor * std::sin(v);
            // Tilt about x, then turn about y.
            const double y1 = y * std::cos(tilt) - z * std::sin(tilt);
            const double z1 = y * std::sin(tilt) + z * std::cos(tilt);
            const double x2 = x * std::cos(turn) + z1 * std::sin(turn);
            const double z2 = -x * std::sin(turn) + z1 * std::cos(turn);
            x = x2;
            y = y1;
            z = z2 - distance;
            mesh.vertices.push_back({x, y, z});
        }
    }
    const auto at = [around, across](int32_t i, int32_t j) {
        return ((i + around) % around) * across + (j + across) % across;
    };
    for (int32_t i = 0; i < around; ++i) {
        for (int32_t j = 0; j < across; ++j) {
            mesh.triangles.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            mesh.triangles.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    }
    return mesh;
}

/// A UV sphere of `slices` x `stacks` around `centre` (camera space) with radius `radius`.
inline Mesh Sphere(int32_t slices, int32_t stacks, const LVector3Dt<double>& centre,
                   double radius) {
    Mesh mesh;
    for (int32_t k = 0; k <= stacks; ++k) {
        const double phi = kTurn / 2.0 * k / stacks;
        for (int32_t i = 0; i < slices; ++i) {
            const double theta = kTurn * i / slices;
            mesh.vertices.push_back({centre.x + radius * std::sin(phi) * std::cos(theta),
                                     centre.y + radius * std::cos(phi),
                                     centre.z + radius * std::sin(phi) * std::sin(theta)});
        }
    }
    const auto at = [slices](int32_t k, int32_t i) { return k * slices + (i + slices) % slices; };
    for (int32_t k = 0; k < stacks; ++k) {
        for (int32_t i = 0; i < slices; ++i) {
            if (k > 0) {
                mesh.triangles.push_back({at(k, i), at(k, i + 1), at(k + 1, i)});
            }
            if (k + 1 < stacks) {
                mesh.triangles.push_back({at(k, i + 1), at(k + 1, i + 1), at(k + 1, i)});
            }
        }
    }
    return mesh;
}

/// The projection of the renderer: a perspective view scaled so that the stage shows -1 .. 1.
inline void Project(const LVector3Dt<double>& v, double zoom, double& r_x, double& r_y) {
    r_x = zoom * v.x / -v.z;
    r_y = zoom * v.y / -v.z;
}

/// True when the triangle faces the camera.
inline bool FacesCamera(const Mesh& mesh, const std::array<int32_t, 3>& t) {
    const LVector3Dt<double>& a = mesh.vertices[static_cast<std::size_t>(t[0])];
    const LVector3Dt<double>& b = mesh.vertices[static_cast<std::size_t>(t[1])];
    const LVector3Dt<double>& c = mesh.vertices[static_cast<std::size_t>(t[2])];
    const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
    const double vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
    const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    // The view ray from the camera (the origin) to the triangle.
    return nx * a.x + ny * a.y + nz * a.z < 0.0;
}

/// Appends the edge a -> b of the mesh as a two-point stroke, projected.
inline void AddEdge(LPic& pic, const Mesh& mesh, int32_t a, int32_t b, double zoom,
                    const StrokeStyle& style) {
    const LVector3Dt<double>& va = mesh.vertices[static_cast<std::size_t>(a)];
    const LVector3Dt<double>& vb = mesh.vertices[static_cast<std::size_t>(b)];
    double x = 0.0;
    double y = 0.0;
    Project(va, zoom, x, y);
    AddPoint(pic, x, y, false, style, &va);
    Project(vb, zoom, x, y);
    AddPoint(pic, x, y, true, style, &vb);
}

/// Appends the wireframe of the mesh: every edge of every triangle, face by face, so that an
/// edge between two faces lies twice (once each way) and every vertex is the end of several
/// strokes; back edges cross front edges.
inline void AddWireframe(LPic& pic, const Mesh& mesh, double zoom, const StrokeStyle& style) {
    for (const auto& t : mesh.triangles) {
        for (std::size_t k = 0; k < 3; ++k) {
            AddEdge(pic, mesh, t[k], t[(k + 1) % 3], zoom, style);
        }
    }
}

/// Appends the silhouette of the mesh: every edge between a face towards the camera and one
/// away from it, in the direction of the face towards the camera, face by face.
inline void AddSilhouette(LPic& pic, const Mesh& mesh, double zoom, const StrokeStyle& style) {
    // The faces of each edge, keyed by its ordered vertex pair.
    std::vector<std::pair<std::pair<int32_t, int32_t>, bool>> edges;
    for (const auto& t : mesh.triangles) {
        const bool front = FacesCamera(mesh, t);
        for (std::size_t k = 0; k < 3; ++k) {
            edges.push_back({{t[k], t[(k + 1) % 3]}, front});
        }
    }
    const auto reversedFront = [&edges](int32_t a, int32_t b) {
        // The face on the other side lists the edge b -> a.
        for (const auto& [e, front] : edges) {
            if (e.first == b && e.second == a) {
                return front;
            }
        }
        return false;
    };
    for (const auto& [e, front] : edges) {
        if (front && !reversedFront(e.first, e.second)) {
            AddEdge(pic, mesh, e.first, e.second, zoom, style);
        }
    }
}

/// A renderer's wireframe picture: a tilted torus and a sphere behind it in two groups and
/// colours, their triangle edges as two-point strokes face by face. `detail` sets the torus's
/// quads around (half as many across); the sphere has half as many slices. About 6 detail^2
/// points for the torus. Frames of an animation differ in `turn`, the torus's turn about the
/// vertical.
inline LPic WireframePicture(int32_t detail, double turn = 0.3) {
    LPic pic;
    const Mesh torus = Torus(detail, std::max(3, detail / 2), 0.35, 1.0, turn, 4.0);
    AddWireframe(
        pic, torus, 2.4,
        {Colour(255, 64, 0), 1, LPicPoint::kAttrEdgeOther | LPicPoint::kAttrAllowSoftblank});
    const Mesh sphere =
        Sphere(std::max(4, detail / 2), std::max(3, detail / 4), {0.6, 0.4, -4.8}, 0.5);
    AddWireframe(pic, sphere, 2.4, {Colour(0, 128, 255), 2, LPicPoint::kAttrEdgeOther});
    return pic;
}

/// A renderer's silhouette picture: the outlines of a tilted torus (outer and inner, crossing
/// where the inner one turns back) and of a sphere that overlaps it, as two-point strokes.
/// `detail` sets the quads across the torus (twice as many around) and the sphere's slices;
/// `turn` as for WireframePicture.
inline LPic SilhouettePicture(int32_t detail, double turn = 0.2) {
    LPic pic;
    const Mesh torus = Torus(2 * detail, detail, 0.4, 1.2, turn, 4.0);
    AddSilhouette(pic, torus, 2.4,
                  {Colour(255, 255, 255), 1, LPicPoint::kAttrEdgeFoldOrSilhouette});
    const Mesh sphere = Sphere(detail, detail / 2, {-0.7, -0.3, -4.5}, 0.6);
    AddSilhouette(pic, sphere, 2.4, {Colour(0, 255, 0), 2, LPicPoint::kAttrEdgeFoldOrSilhouette});
    return pic;
}

/// A wireframe picture of about `points` points (the torus alone, in one group, turned by `turn`
/// about the vertical), the renderer's picture of the benchmarks; frames of an animation differ
/// in `turn`.
inline LPic WireframeOfPoints(int32_t points, double turn = 0.3) {
    // 2 x 3 edges of 2 points per quad: 12 points per quad, detail x detail / 2 quads.
    const auto detail = std::max(4, static_cast<int32_t>(std::lround(std::sqrt(points / 6.0))));
    LPic pic;
    const Mesh torus = Torus(detail, std::max(3, detail / 2), 0.35, 1.0, turn, 4.0);
    AddWireframe(pic, torus, 2.4, {Colour(255, 64, 0), 1, LPicPoint::kAttrEdgeOther});
    return pic;
}

// Hostile pictures.

/// `n` two-point strokes from the centre out to a circle of radius 0.9: every stroke shares one
/// end, so every pass that indexes space finds them all in one cell.
inline LPic StarPicture(int32_t n) {
    LPic pic;
    for (int32_t k = 0; k < n; ++k) {
        const double a = kTurn * k / n;
        AddSegment(pic, 0.0, 0.0, 0.9 * std::cos(a), 0.9 * std::sin(a));
    }
    return pic;
}

/// The position of point k of n along a curve that winds over the stage (a Lissajous figure).
inline std::pair<double, double> CurvePoint(int32_t k, int32_t n) {
    const double t = kTurn * k / n;
    return {0.85 * std::sin(3.0 * t), 0.85 * std::sin(4.0 * t + 0.3)};
}

/// One stroke of `n` points along a curve, drawn twice the same way.
inline LPic PolylineTwicePicture(int32_t n) {
    LPic pic;
    for (int32_t copy = 0; copy < 2; ++copy) {
        for (int32_t k = 0; k < n; ++k) {
            const auto [x, y] = CurvePoint(k, n);
            AddPoint(pic, x, y, k + 1 == n, {});
        }
    }
    return pic;
}

/// `n` two-point strokes at random places on the stage, each at most `length` long in x and
/// in y, in random directions.
inline LPic ScatteredStrokes(int32_t n, double length, uint32_t seed) {
    LPic pic;
    Numbers next(seed);
    for (int32_t k = 0; k < n; ++k) {
        const double x = 0.95 * next.Next();
        const double y = 0.95 * next.Next();
        AddSegment(pic, x, y, x + length * next.Next(), y + length * next.Next());
    }
    return pic;
}

/// The next frame of an animation of `frame`'s two-point strokes: each stroke moved by at most
/// `shift`, some drawn the other way, all in another order.
inline LPic NextFrame(const LPic& frame, double shift, uint32_t seed) {
    Numbers next(seed);
    std::vector<int32_t> order;
    for (int32_t k = 0; k + 1 < frame.GetCount(); k += 2) {
        order.push_back(k);
    }
    // A fixed shuffle.
    for (std::size_t i = order.size(); i > 1; --i) {
        const auto j = static_cast<std::size_t>((next.Next() + 1.0) / 2.0 * static_cast<double>(i));
        std::swap(order[i - 1], order[std::min(j, i - 1)]);
    }
    LPic pic;
    for (const int32_t k : order) {
        const double dx = shift * next.Next();
        const double dy = shift * next.Next();
        const LPicPoint& a = frame[k];
        const LPicPoint& b = frame[k + 1];
        if (next.Next() < -0.6) {
            AddSegment(pic, b.x + dx, b.y + dy, a.x + dx, a.y + dy);
        } else {
            AddSegment(pic, a.x + dx, a.y + dy, b.x + dx, b.y + dy);
        }
    }
    return pic;
}

/// One closed stroke of `n` points (the last repeats the first): a flower with seven petals.
inline LPic ClosedContourPicture(int32_t n) {
    LPic pic;
    for (int32_t k = 0; k < n; ++k) {
        const double a = kTurn * k / (n - 1);
        const double r = 0.6 + 0.25 * std::sin(7.0 * a);
        AddPoint(pic, r * std::cos(a), r * std::sin(a), k + 1 == n, {});
    }
    return pic;
}

/// One stroke of `n` points wound inwards about three points per turn: the splits of
/// straightening nest about two thirds as deep as the stroke is long, its worst case.
inline LPic SpiralPicture(int32_t n) {
    LPic pic;
    for (int32_t k = 0; k < n; ++k) {
        const double r = 0.9 - 0.8 * k / n;
        const double a = k * (kTurn / 3.0 + 0.001);
        AddPoint(pic, r * std::cos(a), r * std::sin(a), k + 1 == n, {});
    }
    return pic;
}

/// `n` short strokes over the stage and one stroke far outside it, at `far`: the box of the
/// picture, and with it the cells of every proximity grid, grows so large that all the other
/// strokes fall into one cell.
inline LPic OutlierPicture(int32_t n, double far) {
    LPic pic = ScatteredStrokes(n, 0.01, 7);
    AddSegment(pic, far, far, far + 0.01, far);
    return pic;
}

/// A renderer's picture with strokes that carry NaN and infinite coordinates among its finite
/// ones: a whole stroke of NaN, strokes with one end infinite, a NaN point inside a longer
/// stroke, and a stroke between two infinities.
inline LPic NonFinitePicture(int32_t detail) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    LPic pic = WireframePicture(detail);
    AddSegment(pic, kNaN, kNaN, kNaN, kNaN);
    AddSegment(pic, 0.1, 0.1, kInf, 0.2);
    AddSegment(pic, -kInf, 0.3, 0.2, 0.3);
    AddSegment(pic, 0.5, kNaN, 0.5, 0.6);
    for (int32_t k = 0; k < 5; ++k) {
        AddPoint(pic, -0.6 + 0.1 * k, k == 2 ? kNaN : -0.6, k == 4, {});
    }
    AddSegment(pic, kInf, kInf, -kInf, -kInf);
    return pic;
}

/// True when every coordinate of the point is finite.
inline bool IsFinite(const LPicPoint& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

/// The number of points with a coordinate that is not finite.
inline int32_t CountNonFinite(const LPic& pic) {
    int32_t n = 0;
    for (const LPicPoint& p : pic) {
        n += IsFinite(p) ? 0 : 1;
    }
    return n;
}

/// The finite points of `input` on lit moves between finite points that lie farther than
/// `tolerance` (in x and y) from every lit move of `output`: what the conversion lost.
inline std::vector<int32_t> UncoveredPoints(const LPic& input, const LPic& output,
                                            double tolerance) {
    // The lit moves of the output (a dot is a lit move of length 0), in cells of `tolerance`.
    struct Move {
        double ax, ay, bx, by;
    };
    std::vector<Move> moves;
    for (int32_t i = 0; i < output.GetCount(); ++i) {
        const LPicPoint& a = output[i];
        if (!IsFinite(a)) {
            continue;
        }
        if (!a.blank && i + 1 < output.GetCount() && IsFinite(output[i + 1])) {
            moves.push_back({a.x, a.y, output[i + 1].x, output[i + 1].y});
        }
    }
    const double cell = 4.0 * tolerance;
    const auto key = [cell](double x, double y) {
        return std::pair{static_cast<int64_t>(std::floor(x / cell)),
                         static_cast<int64_t>(std::floor(y / cell))};
    };
    // Each move goes into the 3 x 3 cells around samples along it at most half a cell apart:
    // a place within `tolerance` (a quarter cell) of the move lies in one of them.
    std::vector<std::pair<std::pair<int64_t, int64_t>, std::size_t>> index;
    for (std::size_t m = 0; m < moves.size(); ++m) {
        const Move& v = moves[m];
        const double length = std::hypot(v.bx - v.ax, v.by - v.ay);
        const auto samples = static_cast<int64_t>(std::ceil(2.0 * length / cell));
        for (int64_t s = 0; s <= samples; ++s) {
            const double t =
                samples > 0 ? static_cast<double>(s) / static_cast<double>(samples) : 0.0;
            const auto [cx, cy] = key(v.ax + t * (v.bx - v.ax), v.ay + t * (v.by - v.ay));
            for (int64_t dx = -1; dx <= 1; ++dx) {
                for (int64_t dy = -1; dy <= 1; ++dy) {
                    index.push_back({{cx + dx, cy + dy}, m});
                }
            }
        }
    }
    std::sort(index.begin(), index.end());
    index.erase(std::unique(index.begin(), index.end()), index.end());
    const auto near = [&](double x, double y) {
        const auto k = key(x, y);
        const auto range =
            std::equal_range(index.begin(), index.end(), std::pair{k, std::size_t{0}},
                             [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto it = range.first; it != range.second; ++it) {
            const Move& v = moves[it->second];
            const double dx = v.bx - v.ax, dy = v.by - v.ay;
            const double len2 = dx * dx + dy * dy;
            const double t =
                len2 > 0.0 ? std::clamp(((x - v.ax) * dx + (y - v.ay) * dy) / len2, 0.0, 1.0) : 0.0;
            const double ex = v.ax + t * dx - x, ey = v.ay + t * dy - y;
            if (ex * ex + ey * ey <= tolerance * tolerance) {
                return true;
            }
        }
        return false;
    };
    std::vector<int32_t> lost;
    for (int32_t i = 0; i < input.GetCount(); ++i) {
        const LPicPoint& p = input[i];
        if (!IsFinite(p)) {
            continue;
        }
        const bool litOut = !p.blank && i + 1 < input.GetCount() && IsFinite(input[i + 1]);
        const bool litIn = i > 0 && !input[i - 1].blank && IsFinite(input[i - 1]);
        if ((litOut || litIn) && !near(p.x, p.y)) {
            lost.push_back(i);
        }
    }
    return lost;
}

} // namespace pipeline_pictures

namespace pipeline_pictures {

/// What a hostile case must show besides finishing with every point covered and no NaN spread.
enum class HostileCheck {
    Nothing,
    /// What is drawn twice is lit once.
    DrawnOnce,
    /// The scanner simulation anchored points.
    Anchored,
    /// The second frame was ordered by the first (no path optimisation ran for it).
    Correlated,
};

/// A hostile picture for the whole pipeline: the picture at a size, the default set it is
/// converted with and the changes to that set.
struct HostileCase {
    const char* name;
    /// 0 "Real-time Parameters", 1 "Render Parameters".
    int32_t set;
    /// The size that makes the case hostile (strokes, points or segments, as `picture` takes it).
    int32_t fullSize;
    LPic (*picture)(int32_t size);
    /// Changes to the default set; null for none.
    void (*tune)(LCvtPars& pars);
    HostileCheck check = HostileCheck::Nothing;
};

inline LPic TinyStrokes(int32_t n) {
    return ScatteredStrokes(n, 0.002, 29);
}

inline LPic ShortStrokes(int32_t n) {
    return ScatteredStrokes(n, 0.03, 31);
}

inline LPic FarOutlier(int32_t n) {
    return OutlierPicture(n, 1000.0);
}

inline LPic NonFinite(int32_t detail) {
    return NonFinitePicture(detail);
}

inline void SortToReference(LCvtPars& pars) {
    pars.o_sort_to_ref = true;
}

/// The hostile cases, each with both default sets where both have the passes it aims at.
inline const HostileCase kHostileCases[] = {
    // One dense cell: every stroke ends at the centre.
    {"StarRealTime", 0, 10000, StarPicture, nullptr},
    {"StarRender", 1, 10000, StarPicture, nullptr},
    // Overlap removal along a long stroke drawn twice.
    {"PolylineTwiceRender", 1, 10000, PolylineTwicePicture, nullptr, HostileCheck::DrawnOnce},
    // Dots, and the path optimiser over as many strokes.
    {"TinyStrokesRealTime", 0, 50000, TinyStrokes, nullptr},
    {"TinyStrokesRender", 1, 50000, TinyStrokes, nullptr},
    // Sorting to a reference point.
    {"SortToReferenceRealTime", 0, 10000, ShortStrokes, SortToReference},
    {"SortToReferenceRender", 1, 10000, ShortStrokes, SortToReference},
    // Two frames correlated: the picture, then its next frame (NextFrame).
    {"CorrelatedFramesRender", 1, 10000, ShortStrokes, nullptr, HostileCheck::Correlated},
    // Scanner simulation along one long closed contour.
    {"ClosedContourRender", 1, 10000, ClosedContourPicture, nullptr, HostileCheck::Anchored},
    // Straightening's worst case. (The render set's overlap removal cuts every long move of
    // this spiral at the many corners that lie on it, a number of points that grows with the
    // square of its length; only the time limit bounds that, see PipelinePathologicalTest.)
    {"SpiralRealTime", 0, 10000, SpiralPicture, nullptr},
    // One point far outside the stage: every grid cell is as large as the stage.
    {"OutlierRealTime", 0, 10000, FarOutlier, nullptr},
    {"OutlierRender", 1, 10000, FarOutlier, nullptr},
    // NaN and infinite coordinates among a renderer's strokes (the size is the mesh's detail).
    {"NonFiniteRealTime", 0, 12, NonFinite, nullptr},
    {"NonFiniteRender", 1, 12, NonFinite, nullptr},
};

} // namespace pipeline_pictures
