// Overlap resolution: the linked view of a picture (links, stroke extents, run measures), taking
// runs out, merging a dropped run's attributes into the kept one, and the cases of a pair.

#include "conversion/passes/OverlapResolution.h"

#include "conversion/passes/PassesInternal.h"
#include "conversion/passes/RunSearch.h"
#include "conversion/picture/Geometry.h"
#include "conversion/record/LCvtPars.h"

#include <algorithm>
#include <cstdint>

namespace {

bool IsHidden(const LPicPoint& p) noexcept {
    return (p.passFlags & LPicPoint::kPassFlagHidden) != 0;
}

// The rest of `StrokeExtent` once the chain's ends are known: an open chain whose ends lie within
// the closed threshold is linked into a loop. Returns whether the stroke is closed.
bool FinishStrokeExtent(LPic& picture, int32_t first, int32_t last, bool loop) noexcept {
    if (!loop && last != first &&
        DistanceSq(picture[first], picture[last]) <= picture.GetClosedThreshold()) {
        picture[first].link2 = last;
        picture[last].link1 = first;
    }
    return last != first && picture[last].link1 >= 0;
}

// How a run is taken out: its moves go dark, or they stay lit with the hidden mark.
enum class TakeOut {
    Blank,
    Hide,
};

int32_t TakeOutRun(LPic& picture, int32_t from, int32_t to, TakeOut how) noexcept {
    const int32_t n = picture.GetCount();
    if (from == to || from < 0 || from >= n || to < 0 || to >= n) {
        return 0;
    }
    int32_t cleared = 0;
    const auto takeOut = [how](LPicPoint& p) {
        if (how == TakeOut::Blank) {
            p.blank = true;
        } else {
            p.passFlags |= LPicPoint::kPassFlagHidden;
        }
    };
    const auto clearMark = [&cleared](LPicPoint& p) {
        if (p.softBlankOffMark) {
            p.softBlankOffMark = false;
            ++cleared;
        }
    };
    takeOut(picture[from]);
    WalkRun(picture, from, to, LRunDirection::Forward, [&](int32_t x) {
        if (x == to) {
            return false;
        }
        if (x != from) {
            takeOut(picture[x]);
            clearMark(picture[x]);
        }
        return true;
    });
    // The ends stay live while a lit move outside the run still touches them.
    const int32_t before = picture[from].link2;
    if (before < 0 || picture[before].blank || IsHidden(picture[before])) {
        clearMark(picture[from]);
    }
    const int32_t after = picture[to].link1;
    if (after < 0 || picture[to].blank || IsHidden(picture[to])) {
        clearMark(picture[to]);
    }
    return cleared;
}

void MergeRunColoursWith(LPic& picture, int32_t a, int32_t b, int32_t c, int32_t d,
                         const LOverlapSearchTuning& tuning) noexcept {
    if (c == d) {
        return;
    }
    const LRunNearest nearest(picture, a, b, LRunEnd::Excluded, LRunDirection::Forward,
                              CountRun(picture, c, d) - 1, tuning);
    WalkRun(picture, c, d, LRunEnd::Excluded, LRunDirection::Forward, [&](int32_t x) {
        const int32_t y = nearest.Find(picture[x]);
        picture[x].color = picture[x].color.Max(picture[y].color);
        return true;
    });
}

void MergeRunAnchorsWith(LPic& picture, int32_t a, int32_t b, int32_t c, int32_t d,
                         const LOverlapSearchTuning& tuning) noexcept {
    const LRunNearest nearest(picture, a, b, LRunEnd::Included, LRunDirection::Forward,
                              CountRun(picture, c, d), tuning);
    WalkRun(picture, c, d, LRunDirection::Forward, [&](int32_t x) {
        LPicPoint& kept = picture[x];
        LPicPoint& dropped = picture[nearest.Find(kept)];
        const int32_t repeat = std::max(kept.repeat, dropped.repeat);
        kept.repeat = repeat;
        dropped.repeat = repeat;
        MergeRepeatRange(kept.flags, dropped.flags);
        if (x != d) {
            MergeSegmentFlags(kept.attributes, dropped.attributes);
        }
        return true;
    });
}

} // namespace

void MergeRepeatRange(uint32_t& p, uint32_t& q) noexcept {
    constexpr uint32_t kMin = LPicPoint::kFlagMinRepeatMask;
    constexpr uint32_t kMax = LPicPoint::kFlagMaxRepeatMask;
    // The fields sit at the same bits in both words, so their masked values compare as counts.
    const uint32_t range = std::max(p & kMin, q & kMin) | std::max(p & kMax, q & kMax);
    p = (p & ~(kMin | kMax)) | range;
    q = (q & ~(kMin | kMax)) | range;
}

void MergeSegmentFlags(uint32_t& p, uint32_t& q) noexcept {
    constexpr uint32_t kNoise = LPicPoint::kAttrNoiseFilterMask;
    constexpr uint32_t kFineOff = LPicPoint::kAttrFineInterpolationOff;
    const uint32_t merged = std::min(p & kNoise, q & kNoise) | (p & q & kFineOff);
    p = (p & ~(kNoise | kFineOff)) | merged;
    q = (q & ~(kNoise | kFineOff)) | merged;
}

// --- The linked picture ---

void LinkStrokes(LPic& picture, const LCvtPars& pars) noexcept {
    picture.SetClosedEpsilon(pars);
    for (int32_t i = 0; i < picture.GetCount();) {
        picture.FindStroke(i);
        const int32_t first = picture.GetStrokeFirst();
        const int32_t last = picture.GetStrokeLast();
        for (int32_t k = first; k <= last; ++k) {
            picture[k].link1 = k + 1;
            picture[k].link2 = k - 1;
        }
        if (picture.IsStrokeClosed()) {
            picture[first].link2 = last;
            picture[last].link1 = first;
        } else {
            picture[first].link2 = -1;
            picture[last].link1 = -1;
        }
        i = last + 1;
    }
}

bool StrokeExtent(LPic& picture, int32_t p, int32_t& r_first, int32_t& r_last) noexcept {
    r_first = r_last = p;
    if (p < 0 || p >= picture.GetCount()) {
        return false;
    }
    // Back to the start of the chain, or round a loop to p again.
    int32_t x = p;
    bool loop = false;
    for (int32_t steps = 0; steps < picture.GetCount(); ++steps) {
        const int32_t q = picture[x].link2;
        if (q < 0 || q >= picture.GetCount()) {
            break;
        }
        x = q;
        if (x == p) {
            loop = true;
            break;
        }
    }
    if (loop) {
        r_last = picture[p].link2;
    } else {
        r_first = x;
        int32_t y = p;
        for (int32_t steps = 0; steps < picture.GetCount(); ++steps) {
            const int32_t q = picture[y].link1;
            if (q < 0 || q >= picture.GetCount() || q == r_first) {
                break;
            }
            y = q;
        }
        r_last = y;
    }
    return FinishStrokeExtent(picture, r_first, r_last, loop);
}

double RunExtentXY(const LPic& picture, int32_t a, int32_t b) noexcept {
    if (b < 0 || b >= picture.GetCount()) {
        return 0.0;
    }
    double xmin = picture[b].x;
    double xmax = xmin;
    double ymin = picture[b].y;
    double ymax = ymin;
    WalkRun(picture, a, b, LRunDirection::Forward, [&](int32_t x) {
        xmin = std::min(xmin, picture[x].x);
        xmax = std::max(xmax, picture[x].x);
        ymin = std::min(ymin, picture[x].y);
        ymax = std::max(ymax, picture[x].y);
        return true;
    });
    return std::max(xmax - xmin, ymax - ymin);
}

bool IsNearRun(const LPic& picture, int32_t p, int32_t a, int32_t b, double d2) noexcept {
    return p >= 0 && p < picture.GetCount() &&
           AnyPointOfRunNear(picture, picture[p], a, b, d2, nullptr);
}

int32_t BlankRun(LPic& picture, int32_t from, int32_t to) noexcept {
    return TakeOutRun(picture, from, to, TakeOut::Blank);
}

int32_t HideRun(LPic& picture, int32_t from, int32_t to) noexcept {
    return TakeOutRun(picture, from, to, TakeOut::Hide);
}

void MergeRunColours(LPic& picture, int32_t a, int32_t b, int32_t c, int32_t d) noexcept {
    MergeRunColoursWith(picture, a, b, c, d, LOverlapSearchTuning());
}

void MergeRunAnchors(LPic& picture, int32_t a, int32_t b, int32_t c, int32_t d) noexcept {
    MergeRunAnchorsWith(picture, a, b, c, d, LOverlapSearchTuning());
}

// --- Resolving a pair ---

bool LOverlapResolver::IsClosed(int32_t p) noexcept {
    int32_t first = 0;
    int32_t last = 0;
    if (!m_search.GetStroke(p, first, last)) {
        return StrokeExtent(m_picture, p, first, last);
    }
    // The links never leave the recorded stroke: it is a chain, or a loop once its last point
    // links to its first.
    const bool loop = first != last && m_picture[last].link1 == first;
    if (loop) {
        first = p;
        last = m_picture[p].link2;
    }
    return FinishStrokeExtent(m_picture, first, last, loop);
}

double LOverlapResolver::PathLength(const LOverlapRun& run) const noexcept {
    double length = 0.0;
    int32_t previous = -1;
    WalkRun(m_picture, run.lo, run.hi, LRunDirection::Forward, [&](int32_t x) {
        if (previous >= 0) {
            length += Distance(m_picture[previous], m_picture[x]);
        }
        previous = x;
        return true;
    });
    return length;
}

LOverlapResolver::LOverlapResolver(LPic& picture, const LOverlapSettings& settings,
                                   LRunSearch& search, const LOverlapSearchTuning& tuning) noexcept
    : m_picture(picture), m_settings(settings), m_search(search), m_tuning(tuning) {
    if (m_standsForDropped.Reset(picture.GetCount(), 0)) {
        std::fill(m_standsForDropped.begin(), m_standsForDropped.end(), false);
    }
}

bool LOverlapResolver::StandsForDropped(const LOverlapRun& run) const noexcept {
    if (m_standsForDropped.GetCount() != m_picture.GetCount()) {
        return false;
    }
    return !WalkRun(m_picture, run.lo, run.hi, LRunDirection::Forward,
                    [this](int32_t x) { return !m_standsForDropped[x]; });
}

void LOverlapResolver::MarkStandsForDropped(const LOverlapRun& run) noexcept {
    if (m_standsForDropped.GetCount() != m_picture.GetCount()) {
        return;
    }
    WalkRun(m_picture, run.lo, run.hi, LRunDirection::Forward, [this](int32_t x) {
        m_standsForDropped[x] = true;
        return true;
    });
}

int32_t LOverlapResolver::DropUnlessTaken(const LOverlapRun& a, const LOverlapRun& b) noexcept {
    if (!StandsForDropped(a)) {
        MarkStandsForDropped(b);
        return Drop(a, b);
    }
    if (StandsForDropped(b)) {
        return 0;
    }
    MarkStandsForDropped(a);
    return Drop(b, a);
}

int32_t LOverlapResolver::Drop(const LOverlapRun& a, const LOverlapRun& b) noexcept {
    if (m_settings.ignoreColor) {
        MergeRunColoursWith(m_picture, a.lo, a.hi, b.lo, b.hi, m_tuning);
    }
    MergeRunAnchorsWith(m_picture, a.lo, a.hi, b.lo, b.hi, m_tuning);
    return BlankRun(m_picture, a.lo, a.hi);
}

bool LOverlapResolver::StaysNear(const LOverlapRun& part, int32_t except,
                                 const LOverlapRun& other) noexcept {
    const int32_t count = CountRun(m_picture, other.lo, other.hi);
    return WalkRun(m_picture, part.lo, part.hi, LRunDirection::Forward, [&](int32_t x) {
        return x == except || m_search.AnyNear(m_picture[x], other.lo, other.hi, count,
                                               m_settings.close2, nullptr);
    });
}

int32_t LOverlapResolver::ResolveEnds(const LOverlapRun& m, const LOverlapRun& n, bool mTail,
                                      bool nTail) noexcept {
    LPic& p = m_picture;
    // The nearest pair, scanning a tail from its run's start and a head from its run's end: the
    // first pair of the smallest distance in that order.
    const LRunDirection mDirection = mTail ? LRunDirection::Forward : LRunDirection::Backward;
    const LRunDirection nDirection = nTail ? LRunDirection::Forward : LRunDirection::Backward;
    const int32_t mFrom = mTail ? m.lo : m.hi;
    const int32_t nFrom = nTail ? n.lo : n.hi;
    const LRunNearest nearestInN(p, nFrom, nTail ? n.hi : n.lo, LRunEnd::Included, nDirection,
                                 CountRun(p, m.lo, m.hi), m_tuning);
    int32_t a = mFrom;
    int32_t b = nFrom;
    double best = kInfinity;
    WalkRun(p, mFrom, mTail ? m.hi : m.lo, mDirection, [&](int32_t x) {
        double d = 0.0;
        const int32_t y = nearestInN.Find(p[x], d);
        if (d < best) {
            best = d;
            a = x;
            b = y;
        }
        return true;
    });

    // Each run splits at its meeting point into the part that overshoots the other run and the
    // rest, which holds the meeting point too.
    const LOverlapRun mPart = mTail ? LOverlapRun{a, m.hi} : LOverlapRun{m.lo, a};
    const LOverlapRun mRest = mTail ? LOverlapRun{m.lo, a} : LOverlapRun{a, m.hi};
    const LOverlapRun nPart = nTail ? LOverlapRun{b, n.hi} : LOverlapRun{n.lo, b};
    const LOverlapRun nRest = nTail ? LOverlapRun{n.lo, b} : LOverlapRun{b, n.hi};

    // Both parts are dropped when each stays near the other run's rest; otherwise the part of
    // the smaller extent goes (extents measured from the meeting points to the runs' ends).
    const bool ok = StaysNear(mPart, a, nRest) && StaysNear(nPart, b, mRest);
    bool dropM = true;
    bool dropN = true;
    if (!ok) {
        const double eM = RunExtentXY(p, a, m.hi);
        const double eN = RunExtentXY(p, b, n.hi);
        if (eN <= eM) {
            dropM = false;
        } else {
            dropN = false;
        }
    }
    if (m_settings.ignoreColor) {
        if (dropM) {
            MergeRunColoursWith(p, mPart.lo, mPart.hi, n.lo, n.hi, m_tuning);
        }
        if (dropN) {
            MergeRunColoursWith(p, nPart.lo, nPart.hi, m.lo, m.hi, m_tuning);
        }
    }
    int32_t removed = 0;
    if (!ok) {
        // The run that keeps its part stands for the other's.
        MarkStandsForDropped(dropM ? n : m);
    }
    if (dropM) {
        if (!ok) {
            MergeRunAnchorsWith(p, mPart.lo, mPart.hi, n.lo, n.hi, m_tuning);
        }
        removed += BlankRun(p, mPart.lo, mPart.hi);
    }
    if (dropN) {
        if (!ok) {
            MergeRunAnchorsWith(p, nPart.lo, nPart.hi, m.lo, m.hi, m_tuning);
        }
        removed += BlankRun(p, nPart.lo, nPart.hi);
    }
    if (dropM && dropN) {
        // The two strokes now meet exactly at the middle of their nearest points.
        p[b].x = (p[a].x + p[b].x) * 0.5;
        p[b].y = (p[a].y + p[b].y) * 0.5;
        p[b].z = (p[a].z + p[b].z) * 0.5;
        p[a].x = p[b].x;
        p[a].y = p[b].y;
        p[a].z = p[b].z;
        m_search.Moved(a);
        m_search.Moved(b);
        m_movedA = a;
        m_movedB = b;
    }
    return removed;
}

int32_t LOverlapResolver::Resolve(const LOverlapRun& m, const LOverlapRun& n) noexcept {
    LPic& p = m_picture;
    m_movedA = -1;
    m_movedB = -1;
    // Where the runs lie on their strokes; a run on a closed stroke touches no stroke end.
    const bool closedM = IsClosed(m.lo);
    const bool closedN = IsClosed(n.lo);
    const bool mStart = !closedM && p[m.lo].link2 < 0;
    const bool mEnd = !closedM && p[m.hi].link1 < 0;
    const bool mWhole = (!closedM && mStart && mEnd) || (closedM && p[m.hi].link1 == m.lo);
    const bool nStart = !closedN && p[n.lo].link2 < 0;
    const bool nEnd = !closedN && p[n.hi].link1 < 0;
    const bool nWhole = (!closedN && nStart && nEnd) || (closedN && p[n.hi].link1 == n.lo);

    // The rule's winner.
    int32_t winner = 0;
    bool hideOnly = false;
    static_cast<void>(m_settings.rule.Test(p[m.lo], p[n.lo], winner, hideOnly));
    if (winner != 0) {
        const LOverlapRun& loser = winner > 0 ? n : m;
        if (hideOnly) {
            static_cast<void>(HideRun(p, loser.lo, loser.hi));
            return 0;
        }
        return BlankRun(p, loser.lo, loser.hi);
    }

    // Whole strokes: of two the one with the smaller xy extent goes, N on a tie.
    if (mWhole || nWhole) {
        const bool keepM =
            mWhole && nWhole && RunExtentXY(p, n.lo, n.hi) <= RunExtentXY(p, m.lo, m.hi);
        return mWhole && !keepM ? DropUnlessTaken(m, n) : DropUnlessTaken(n, m);
    }

    // End overlaps: each run reaches exactly one end of its open stroke (reaching both would
    // make it whole).
    if ((mStart || mEnd) && (nStart || nEnd)) {
        return ResolveEnds(m, n, mEnd, nEnd);
    }

    // Short runs inside strokes are left alone.
    if (PathLength(m) < m_settings.minlen || PathLength(n) < m_settings.minlen) {
        return 0;
    }

    // The run inside its stroke stays and the one at a stroke end goes; of two runs inside
    // their strokes N goes.
    const bool mInside = !mStart && !mEnd;
    return mInside ? DropUnlessTaken(n, m) : DropUnlessTaken(m, n);
}
