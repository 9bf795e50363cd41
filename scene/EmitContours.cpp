/*
 * Cuts a node's faces with evenly spaced levels of a per-vertex scalar and hands each crossing on
 * as a line segment. EmitNodeContours walks the node's contour records, the short EmitContours
 * takes a whole node, and the long one does the work on a range of faces. For each face it sorts
 * the corner values, asks ContourLevelRange which levels fall between them, interpolates two end
 * points per level, clips and projects them, then sets the colour and emits. The line colour is
 * held in the emission context, so it has to be set before the segment goes out.
 */
#include "scene/EmitContours.h"

#include "faces/LFaceLaserParams.h"
#include "scene/EdgeFlags.h"
#include "scene/LEmissionContext.h"
#include "scene/LLineExtractor.h"
#include "scene/RenderRecords.h"
#include "scene/SceneTolerances.h"

#include <algorithm>
#include <cmath>

namespace {

using V = LVector3Dt<double>;

/// The parameter of value `e` on the edge from value `from` to value `to`.
double EdgeParameter(double e, double from, double to) noexcept {
    // Callers pass sorted values, so the span is not negative. One below the flat limit yields 0,
    // the `from` end, instead of a division by almost nothing. With values 2 to 4, e = 2.5 gives
    // 0.25.
    const double span = to - from;
    return span < kContourFlatEdge ? 0.0 : (e - from) / span;
}

V PointOn(const V& p, const V& q, double s) noexcept {
    return V(p.x + (q.x - p.x) * s, p.y + (q.y - p.y) * s, p.z + (q.z - p.z) * s);
}

} // namespace

bool ContourLevelRange(double a, double c, int32_t steps, bool infinite, double& r_first,
                       int32_t& r_count) noexcept {
    // Tested first because a NaN would slip through the comparisons below.
    if (!std::isfinite(a) || !std::isfinite(c)) {
        return false;
    }
    // Only whole numbers inside the interval count: 1.2 and 3.7 give levels 2 and 3, while 1.2 and
    // 1.8 give first 2 and last 1, hence none.
    double first = std::ceil(std::min(a, c));
    double last = std::floor(std::max(a, c));
    if (!infinite) {
        first = std::max(first, 0.0);
        last = std::min(last, static_cast<double>(steps));
    }
    if (last < first) {
        return false;
    }
    // The cap is applied while the numbers are still doubles, which keeps the cast in range. The
    // second min is needed for huge levels, where first + 99 can round up to first + 100 and the
    // count would come to 101.
    last = std::min(last, first + (kContourLevelsPerFace - 1));
    r_first = first;
    r_count = static_cast<int32_t>(
        std::min(last - first + 1.0, static_cast<double>(kContourLevelsPerFace)));
    return true;
}

void EmitNodeContours(LEmissionContext& context, int32_t nodeNumber) {
    const LLineExtractor& x = context.extractor;
    const LRenderNode& record = x.renderNodes[nodeNumber];
    for (int32_t i = 0; i < record.contourCount; ++i) {
        EmitContours(context, nodeNumber, x.geometry.contours[record.firstContour + i]);
        if (x.geometry.Aborted()) {
            return;
        }
    }
}

void EmitContours(LEmissionContext& context, int32_t nodeNumber, const LContourData& contour) {
    EmitContours(context, nodeNumber, contour, 0,
                 context.extractor.renderNodes[nodeNumber].numFaces);
}

void EmitContours(LEmissionContext& context, int32_t nodeNumber, const LContourData& contour,
                  int32_t firstFace, int32_t endFace) {
    const LLineExtractor& x = context.extractor;
    const LRenderGeometry& geometry = x.geometry;
    const LRenderNode& record = x.renderNodes[nodeNumber];
    const LFaceLaserParams& set = *contour.params;
    const LFaceContourParams& series = set.contour;
    // Start indexes below 1 stand for absent data. Fewer than 1 step has to be refused here,
    // before the division by `steps`.
    if (contour.firstValue < 1 || contour.firstTvFace < 1 || record.firstVector < 1 ||
        record.firstFace < 1 || series.steps < 1) {
        return;
    }

    double step = (series.maxAt - series.minAt) / series.steps;
    double r = 1.0 / step;
    // The negated comparison also catches a NaN step. The infinite r that a step of 0 has just
    // produced is replaced here too: maxAt equal to minAt ends with step 0.0001 and r 10000.
    if (!(std::fabs(step) >= kContourMinStep)) {
        const double sign = std::signbit(step) ? -1.0 : 1.0;
        step = sign * kContourMinStep;
        r = sign / kContourMinStep;
    }
    // Uses the corrected step, so the shift stays a fraction of the spacing really drawn: minAt
    // 10, shift 0.5 and step 2 give 11.
    const double base = series.minAt + series.shift * step;
    const uint32_t kinds = static_cast<uint32_t>(set.edgeKinds);
    const double minLength = x.cvtPars.o_max_epsilon_minlen;
    const int32_t shaded = record.ShadedRun(set.color.source);
    const bool vertexColours = set.color.useVertexColor && record.firstVertexColorFace > 0;

    // Both ends of the requested range are clamped to the node's faces, so a chunk may reach past
    // them.
    const int32_t end = std::min(endFace, record.numFaces);
    for (int32_t f = std::max(firstFace, 0); f < end; ++f) {
        if (geometry.Aborted()) {
            return;
        }
        const LFaceData& face = geometry.faceData[record.firstFace + f];
        // With a reference table only the faces whose face part names this set are drawn; without
        // one the set applies to all of the node's faces.
        if (contour.refs != nullptr && contour.refs[f].part[kPartFace] != contour.setIndex) {
            continue;
        }
        if (face.culled || face.nullFace ||
            (kinds & (face.back ? kEdgeBackFacing : kEdgeFrontFacing)) == 0) {
            continue;
        }

        // Corner values, sorted by three compare-swaps into slots lo, mid, hi.
        const TVFace& triple = geometry.tvFaces[contour.firstTvFace + f];
        double v[3];
        for (int k = 0; k < 3; ++k) {
            v[k] = geometry.values[contour.firstValue + static_cast<int32_t>(triple.t[k])];
        }
        // The slots are sorted, not the values, because the same slots later pick positions and
        // colours. Values 5, 1, 3 end as lo = 1, mid = 2, hi = 0.
        int lo = 0;
        int mid = 1;
        int hi = 2;
        if (v[lo] > v[mid]) {
            std::swap(lo, mid);
        }
        if (v[lo] > v[hi]) {
            std::swap(lo, hi);
        }
        if (v[mid] > v[hi]) {
            std::swap(mid, hi);
        }

        const double m = (v[mid] - base) * r;
        double first = 0.0;
        int32_t count = 0;
        if (!ContourLevelRange((v[lo] - base) * r, (v[hi] - base) * r, series.steps,
                               series.infinite, first, count)) {
            continue;
        }

        const V& pLo = geometry.vectors[record.firstVector + face.v[lo]];
        const V& pMid = geometry.vectors[record.firstVector + face.v[mid]];
        const V& pHi = geometry.vectors[record.firstVector + face.v[hi]];
        bool coloured = false;
        // Only an infinite series can get to numbers where adding 1 changes nothing; a bounded one
        // is clamped to `steps`, an int32_t.
        double previous = 0.0;
        for (int32_t i = 0; i < count; ++i) {
            const double k = first + i;
            if (i > 0 && k == previous) {
                break; // beyond the whole numbers a double holds, levels no longer differ
            }
            previous = k;
            // Computed from k each time, so rounding errors do not add up from level to level.
            const double e = base + k * step;

            // Edge lo-hi spans the whole value range, so each level meets it. With corner values
            // 0, 1, 4, base 0 and step 1, level 2 has s = 0.5; it lies above m = 1, so its other
            // end is on mid-hi at s2 = 1/3.
            const double s = EdgeParameter(e, v[lo], v[hi]);
            V p0 = PointOn(pLo, pHi, s);
            // Up to mid's value on the edge lo-mid, beyond it on mid-hi (in coordinates, the
            // side of m that the step's sign puts lower values on).
            const bool lower = r > 0.0 ? k <= m : k >= m;
            double s2 = 0.0;
            V p1;
            if (lower) {
                s2 = EdgeParameter(e, v[lo], v[mid]);
                p1 = PointOn(pLo, pMid, s2);
            } else {
                s2 = EdgeParameter(e, v[mid], v[hi]);
                p1 = PointOn(pMid, pHi, s2);
            }

            uint32_t flags = kEdgeVisible | kEdgeMayBeHidden | kEdgeContour |
                             (face.back ? kEdgeBackFacing : kEdgeFrontFacing);
            // Faces marked as inside skip the clipping; for the others a false result drops this
            // level only.
            if (!face.inside && !x.ClipToFrustum(p0, p1, flags)) {
                continue;
            }
            if ((flags & kinds) == 0) {
                continue;
            }
            V q0;
            V q1;
            x.CameraToScreen(q0, p0);
            x.CameraToScreen(q1, p1);
            // Measured per axis on the screen: with a minimum of 1, a segment of 0.8 by 0.8 is
            // dropped although its diagonal is longer. The negated form drops NaN coordinates as
            // well.
            if (!(std::fabs(q1.x - q0.x) >= minLength || std::fabs(q1.y - q0.y) >= minLength)) {
                continue;
            }

            // Looked up only once a segment has survived clipping and the length test, so a face
            // that draws nothing costs no colour lookup.
            if (!coloured) {
                context.SetLineColor(
                    context.CachedLineColor(nodeNumber, set.color, face.materialId));
                coloured = true;
            }
            // Blends with the slots and parameters that placed the two crossing points, so each
            // colour belongs to its point. `index` holds the corners' offsets within the colour
            // run.
            const auto blend = [&](int32_t run, const int32_t(&index)[3]) {
                const LZdvXColor& cLo = geometry.colors[run + index[lo]];
                const LZdvXColor& cMid = geometry.colors[run + index[mid]];
                const LZdvXColor& cHi = geometry.colors[run + index[hi]];
                const LZdvXColor start = cLo.Lerp(cHi, static_cast<float>(s));
                const LZdvXColor end = lower ? cLo.Lerp(cMid, static_cast<float>(s2))
                                             : cMid.Lerp(cHi, static_cast<float>(s2));
                context.SetLineColorRange(start, end);
            };
            // Shaded colours are indexed by the face's own vertices, whereas vertex colours have
            // separate triples. This order matters, as the later call replaces the range set by
            // the earlier one.
            if (shaded > 0) {
                blend(shaded, face.v);
            }
            if (vertexColours) {
                const TVFace& tv = geometry.tvFaces[record.firstVertexColorFace + f];
                const int32_t index[3] = {static_cast<int32_t>(tv.t[0]),
                                          static_cast<int32_t>(tv.t[1]),
                                          static_cast<int32_t>(tv.t[2])};
                blend(record.firstVertexColor, index);
            }

            EmitEdgeSegment(context, set, set, set, nodeNumber, f, -1, nullptr, flags, kinds, q0,
                            q1);
        }
    }
}
