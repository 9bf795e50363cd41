#include "scene/LClipTriangle.h"

#include "conversion/picture/Geometry.h"
#include "scene/EdgeFlags.h"
#include "scene/LLineExtractor.h"
#include "scene/RenderRecords.h"

#include <algorithm>

namespace {

// Where the segment crosses an edge of the triangle on screen: the parameter along the segment,
// the segment's and the triangle's depth there, and whether the segment is in front.
struct DepthCrossing {
    double t;
    double zs;
    double zt;
    bool front;
};

// Writes the candidate pieces of a cut segment in line order. A piece is attempted only when it
// is longer than the tolerance; an attempted piece merges into the previous kept one when it
// starts where that one ends and carries the same flags (end bits aside), survives when its
// flags pass the mask, and is dropped otherwise. The cursor moves to the end of every attempted
// piece, so a piece too short to attempt is absorbed by the next one.
class PieceWriter {
public:
    PieceWriter(double tolerance, uint32_t mask, uint32_t (&flags)[LClipTriangle::ClipPieceCount],
                double (&start)[LClipTriangle::ClipPieceCount],
                double (&end)[LClipTriangle::ClipPieceCount]) noexcept
        : m_tolerance(tolerance), m_mask(mask), m_flags(flags), m_start(start), m_end(end) {}

    void Attempt(double e, uint32_t pieceFlags) noexcept {
        if (!(m_cursor + m_tolerance < e)) {
            return;
        }
        if (m_count > 0 && m_end[m_count - 1] == m_cursor &&
            (m_flags[m_count - 1] & ~kEdgeEndBits) == (pieceFlags & ~kEdgeEndBits)) {
            m_flags[m_count - 1] |= pieceFlags;
            m_end[m_count - 1] = e;
            m_lastDropped = false;
        } else if (EdgeFlagsWanted(pieceFlags, m_mask)) {
            m_flags[m_count] = pieceFlags;
            m_start[m_count] = m_cursor;
            m_end[m_count] = e;
            ++m_count;
            m_lastDropped = false;
        } else {
            m_lastDropped = true;
        }
        m_cursor = e;
    }

    // The last kept piece takes the end-is-end bit when the segment had it and the last
    // attempted piece was kept (so the kept piece does reach the segment's end).
    int Finish(uint32_t flags) noexcept {
        if ((flags & kEdgeEndIsEnd) != 0 && !m_lastDropped && m_count > 0) {
            m_flags[m_count - 1] |= kEdgeEndIsEnd;
        }
        return m_count;
    }

private:
    double m_tolerance;
    uint32_t m_mask;
    uint32_t (&m_flags)[LClipTriangle::ClipPieceCount];
    double (&m_start)[LClipTriangle::ClipPieceCount];
    double (&m_end)[LClipTriangle::ClipPieceCount];
    double m_cursor = 0.0;
    int m_count = 0;
    bool m_lastDropped = false;
};

} // namespace

void LClipTriangle::Set(int32_t ownerNode, const LFaceData& faceRecord, int32_t material,
                        const LTrianglePoints& screen, bool back, bool null,
                        bool hidesLines) noexcept {
    owner = ownerNode;
    neighbours[0] = faceRecord.adj[0];
    neighbours[1] = faceRecord.adj[1];
    neighbours[2] = faceRecord.adj[2];
    face = faceRecord.face;
    materialId = material;
    nullFace = null;
    backFacing = back;
    hides = hidesLines;
    v = screen;
    work = 0;
    box.SetEmpty();
    box.Extend(v[0]);
    box.Extend(v[1]);
    box.Extend(v[2]);
}

int LClipTriangle::ClipSegment(const LLineExtractor& extractor, int32_t node, int32_t faceA,
                               int32_t faceB, const int32_t* localFaces, uint32_t flags,
                               uint32_t mask, const LVector3Dt<double>& p0,
                               const LVector3Dt<double>& p1, uint32_t (&r_flags)[ClipPieceCount],
                               double (&r_start)[ClipPieceCount],
                               double (&r_end)[ClipPieceCount]) const noexcept {
    const auto whole = [&]() noexcept {
        r_flags[0] = flags;
        r_start[0] = 0.0;
        r_end[0] = 1.0;
        return 1;
    };

    // Own faces: the line's own face and the face across it never hide it; a neighbour hides it
    // only when it faces the other way and hides at all.
    const bool sameOwner = node == owner;
    if (sameOwner) {
        if (faceA == face || faceB == face) {
            return whole();
        }
        if (faceA == neighbours[0] || faceA == neighbours[1] || faceA == neighbours[2]) {
            const bool segmentBack = (flags & kEdgeBackFacing) != 0;
            if (segmentBack == backFacing || !hides) {
                return whole();
            }
        }
    }

    // Local faces: a silhouette candidate is tested against the front faces of its own node,
    // and among them the faces near the line count as local.
    const bool silhouetteTest =
        (flags & (kEdgeSilhouette | kEdgeLocalSilhouette)) != 0 && !backFacing && sameOwner;
    bool local = false;
    if (silhouetteTest && localFaces != nullptr) {
        for (const int32_t* f = localFaces; *f >= 0; ++f) {
            if (*f == face) {
                local = true;
                break;
            }
        }
    }

    // A triangle wholly behind the segment cannot hide it, but it can still decide that a
    // silhouette candidate of its own node is none.
    if (!(silhouetteTest && ((flags & kEdgeSilhouette) != 0 || local))) {
        if (box.minZ > p0.z && box.minZ > p1.z) {
            return whole();
        }
    }
    if (!box.OverlapsSegmentXY(p0, p1)) {
        return whole();
    }

    const LCvtPars& pars = extractor.cvtPars;
    const double tolT = pars.o_max_epsilon_tri_clip_t;
    const double dz = pars.o_max_epsilon_tri_clip_rz * (extractor.perspective ? -p0.z : 1.0);
    const double lineTol =
        extractor.perspective ? pars.o_max_epsilon_tri_clip_distQ : kIntersectAnyDistance;

    // Where the segment's line crosses the triangle's outline: the entry has the smallest t,
    // the exit the largest.
    DepthCrossing entry{};
    DepthCrossing exit{};
    bool crossed = false;
    for (int k = 0; k < 3; ++k) {
        const LVector3Dt<double>& s = v[k];
        const LVector3Dt<double>& e = v[(k + 1) % 3];
        double t = 0.0;
        double u = 0.0;
        LVector3Dt<double> point;
        if (!IntersectLinesXY(p0, p1, s, e, t, u, point, lineTol)) {
            continue;
        }
        if (!(u >= -tolT && u <= 1.0 + tolT)) {
            continue;
        }
        u = std::clamp(u, 0.0, 1.0);
        DepthCrossing c{t, p0.z + t * (p1.z - p0.z), s.z + u * (e.z - s.z), false};
        c.front = c.zt + dz >= c.zs;
        if (!crossed) {
            entry = c;
            exit = c;
            crossed = true;
        } else if (t < entry.t) {
            entry = c;
        } else if (t > exit.t) {
            exit = c;
        }
    }
    if (!crossed || exit.t < 0.0 || entry.t > 1.0) {
        return whole();
    }

    // Bring entry and exit within the segment, interpolating the triangle's depth along the
    // chord. Here entry.t < 0 implies exit.t >= 0, and exit.t > 1 implies entry.t <= 1, so
    // neither division is by zero.
    if (entry.t < 0.0) {
        entry.zt = entry.zt + (exit.zt - entry.zt) * (0.0 - entry.t) / (exit.t - entry.t);
        entry.t = 0.0;
        entry.zs = p0.z;
        entry.front = entry.zt + dz >= entry.zs;
    }
    if (exit.t > 1.0) {
        exit.zt = entry.zt + (exit.zt - entry.zt) * (1.0 - entry.t) / (exit.t - entry.t);
        exit.t = 1.0;
        exit.zs = p1.z;
        exit.front = exit.zt + dz >= exit.zs;
    }

    // Where the segment passes through the triangle's plane, when it does between entry and
    // exit. The denominator is the difference of the two depth margins, which have opposite
    // signs here, so it is not zero.
    double tc = exit.t;
    if (entry.front != exit.front) {
        const double l = (entry.zt + dz - entry.zs) / ((exit.zs - entry.zs) - (exit.zt - entry.zt));
        tc = entry.t + (exit.t - entry.t) * l;
    }

    uint32_t frontFlags = flags & ~kEdgeEndBits;
    uint32_t hiddenFlags = flags & ~kEdgeEndBits;
    if (sameOwner) {
        frontFlags &= ~kEdgeSilhouette;
        hiddenFlags &= ~kEdgeSilhouette;
    }
    if (local) {
        frontFlags &= ~kEdgeLocalSilhouette;
    }
    if (hides) {
        hiddenFlags = (hiddenFlags & ~kEdgeVisible) | kEdgeHidden;
    }

    PieceWriter writer(tolT, mask, r_flags, r_start, r_end);
    writer.Attempt(entry.t, flags & ~kEdgeEndIsEnd);
    if (entry.front) {
        writer.Attempt(tc, frontFlags);
        writer.Attempt(exit.t, hiddenFlags);
    } else {
        writer.Attempt(tc, hiddenFlags);
        writer.Attempt(exit.t, frontFlags);
    }
    writer.Attempt(1.0, flags & ~kEdgeStartIsEnd);
    return writer.Finish(flags);
}
