// Scanner-simulation anchors: the beam is simulated through the points of a stroke, and repeats
// go, one at a time, to the points the simulated path misses most, as long as a repeat brings the
// path closer.
//
// The simulation runs in two walks over the same targets: the first counts the simulated points,
// so that their storage is allocated once, the second integrates and writes them. The deviation
// search keeps only position and source index of each simulated point, in a buffer that one
// anchoring run reuses for every simulation.

#include "conversion/passes/ScannerSimulationAnchors.h"

#include "conversion/passes/LCvtCtx.h"
#include "conversion/picture/Geometry.h"
#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"
#include "conversion/picture/LVector3Dt.h"
#include "system/base/XArray.h"
#include "system/colours/LZdvXColor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// The simulation parameters of a context.
struct ScanSimParams {
    int32_t oversample;
    double dt;
    // Moves at least this long get travel targets; none when the distance is not above 0.
    double maxDist;
    bool travel;
    int32_t bon;
    int32_t boff;
    int32_t seek;
    int32_t overlap;
    int32_t swrepeat;

    explicit ScanSimParams(const LCvtPars& p) noexcept
        : oversample(p.o_scsim_oversample),
          dt(1.0 / (static_cast<double>(p.o_scsim_oversample) * p.o_scsim_freq * 1000.0)),
          maxDist(p.o_scsim_maxdist), travel(p.o_scsim_maxdist > 0.0), bon(p.o_scsim_bon),
          boff(p.o_scsim_boff), seek(p.o_scsim_seek), overlap(p.o_scsim_overlap),
          swrepeat(p.o_scsim_swrepeat) {}
};

// The targets of one source point: dwell targets at the point, then travel targets towards the
// next one. Counts above kMaxScanSimPoints stand for "too many".
struct Targets {
    int64_t dwell = 0;
    int64_t travel = 0;
};

// The beam: position and velocity per axis.
struct Beam {
    LVector3Dt<double> p;
    LVector3Dt<double> v;

    static double Step(double target, double& pos, double& vel, double dt) noexcept {
        const double e = std::clamp(target - pos, -kScanSimErrorLimit, kScanSimErrorLimit);
        const double a = kScanSimStiffness * e - kScanSimDamping * vel;
        pos = std::clamp(pos + vel * dt + 0.5 * a * dt * dt, -kScanSimPositionLimit,
                         kScanSimPositionLimit);
        vel = vel + a * dt;
        return pos;
    }

    void Step(const LVector3Dt<double>& target, double dt) noexcept {
        Step(target.x, p.x, v.x, dt);
        Step(target.y, p.y, v.y, dt);
        Step(target.z, p.z, v.z, dt);
    }
};

// Whether a simulation was made.
enum class SimOutcome {
    Made,
    // It would exceed kMaxScanSimPoints (or its range lies outside the cached stroke).
    TooLong,
    OutOfMemory,
};

// One simulated point as the deviation search needs it.
struct SimPoint {
    LVector3Dt<double> p;
    // The source index (unwrapped) the point belongs to.
    int32_t link;
};

// Walks the targets of source points a..b of the picture's cached stroke.
class TargetWalk {
public:
    TargetWalk(const LPic& pic, const ScanSimParams& params, LScanSimDwell dwell) noexcept
        : m_pic(pic), m_params(params), m_dwell(dwell) {}

    // Whether every source index of a..b maps into the cached stroke (always for a closed one).
    [[nodiscard]] bool Reaches(int32_t a, int32_t b) const noexcept {
        return b < a || (m_pic.WrapIndex(a) >= 0 && m_pic.WrapIndex(b) >= 0);
    }

    const LPicPoint& Source(int32_t i) const noexcept { return m_pic[m_pic.WrapIndex(i)]; }

    // The targets of source i of a..b; `r_previousBlank` is the blank flag of the source before
    // (true before the first) and becomes i's.
    Targets Of(int32_t i, int32_t b, bool& r_previousBlank) const noexcept {
        const LPicPoint& c = Source(i);
        Targets t;
        int64_t n = c.repeat;
        if (n > 0 && m_dwell == LScanSimDwell::WithSwitchDwell) {
            if (c.blank && !r_previousBlank) {
                n += m_params.bon - 1;
            } else if (!c.blank && r_previousBlank) {
                n += m_params.boff - 1;
            }
        }
        r_previousBlank = c.blank;
        t.dwell = std::max<int64_t>(n, 0) + 1;
        if (i < b && m_params.travel) {
            const double d2 = DistanceSq(c, Source(i + 1));
            if (d2 >= m_params.maxDist * m_params.maxDist) {
                const double k = std::sqrt(d2) / m_params.maxDist;
                t.travel = k < static_cast<double>(kMaxScanSimPoints) ? static_cast<int64_t>(k)
                                                                      : kMaxScanSimPoints + 1;
            }
        }
        return t;
    }

    // The number of simulated points of a..b, or -1 when it exceeds kMaxScanSimPoints.
    [[nodiscard]] int64_t Count(int32_t a, int32_t b) const noexcept {
        int64_t total = 0;
        if (b < a) {
            return total;
        }
        bool previousBlank = true;
        const int64_t steps = std::max(m_params.oversample, 0);
        for (int32_t i = a;; ++i) {
            const Targets t = Of(i, b, previousBlank);
            if (t.travel > kMaxScanSimPoints || t.dwell > kMaxScanSimPoints) {
                return -1;
            }
            total += (t.dwell + t.travel) * steps;
            if (total > kMaxScanSimPoints) {
                return -1;
            }
            if (i == b) {
                return total;
            }
        }
    }

    // Drives the beam through the targets of a..b and calls `emit(position, driving point, source
    // index)` after every integration step; the driving point gives the blank flag and colour.
    template <class Emit>
    void Run(int32_t a, int32_t b, Emit emit) const noexcept {
        if (b < a) {
            return;
        }
        Beam beam;
        beam.p = Source(a);
        bool previousBlank = true;
        const auto hold = [&](const LVector3Dt<double>& target, const LPicPoint& driver,
                              int32_t link) {
            for (int32_t s = 0; s < m_params.oversample; ++s) {
                beam.Step(target, m_params.dt);
                emit(beam.p, driver, link);
            }
        };
        for (int32_t i = a;; ++i) {
            const LPicPoint& c = Source(i);
            const Targets t = Of(i, b, previousBlank);
            const LPicPoint& driver = i > a ? Source(i - 1) : c;
            for (int64_t j = 0; j < t.dwell; ++j) {
                hold(c, driver, i);
            }
            if (t.travel > 0) {
                const LPicPoint& next = Source(i + 1);
                const double parts = static_cast<double>(t.travel + 1);
                for (int64_t j = 1; j <= t.travel; ++j) {
                    const double u = static_cast<double>(j) / parts;
                    const LVector3Dt<double> target((1.0 - u) * c.x + u * next.x,
                                                    (1.0 - u) * c.y + u * next.y,
                                                    (1.0 - u) * c.z + u * next.z);
                    hold(target, c, i + 1);
                }
            }
            if (i == b) {
                break;
            }
        }
    }

private:
    const LPic& m_pic;
    const ScanSimParams& m_params;
    LScanSimDwell m_dwell;
};

// One anchoring run over a picture: the parameters, and the path buffer every simulation of the
// run reuses.
class ScanSimRun {
public:
    ScanSimRun(LPic& pic, const LCvtCtx& context) noexcept
        : m_pic(pic), m_context(context), m_params(context) {}

    // ScanSimDeviation.
    SimOutcome Deviation(int32_t a, int32_t b, LScanSimDwell dwell, int32_t& r_index,
                         double& r_deviation, LScanSimWorst worst) noexcept {
        r_index = -1;
        r_deviation = 0.0;
        if (const SimOutcome made = Simulate(a, b, dwell); made != SimOutcome::Made) {
            return made;
        }
        const int32_t lo = std::max(a, m_pic.GetStrokeFirst());
        const int32_t hi = std::min(b, m_pic.GetStrokeLast());
        int32_t k = 0;
        for (int32_t q = lo; q <= hi; ++q) {
            LPicPoint& p = m_pic[q];
            // The first simulated point that belongs to q.
            while (k > 0 && m_path[k - 1].link >= q) {
                --k;
            }
            while (k < m_used && m_path[k].link < q) {
                ++k;
            }
            // The nearest simulated segment up to `o_scsim_seek` source points ahead.
            const int64_t limit = static_cast<int64_t>(q) + m_params.seek;
            double dev = 0.0;
            bool any = false;
            for (int32_t j = std::max(k, 1); j < m_used && m_path[j].link <= limit; ++j) {
                const double d = SegmentDistanceSq(p, m_path[j - 1].p, m_path[j].p);
                if (!any || d < dev) {
                    dev = d;
                    any = true;
                }
            }
            p.scratch1 = dev;
            if (!(worst == LScanSimWorst::SkipMarked && p.softBlankOffMark) && dev > r_deviation) {
                r_index = q;
                r_deviation = dev;
            }
        }
        return SimOutcome::Made;
    }

    // AnchorStrokeByScanSim.
    int32_t AnchorStroke(int32_t a, int32_t b, double high, double low, int32_t repeat) noexcept {
        const int32_t f = m_pic.GetStrokeFirst();
        const int32_t l = m_pic.GetStrokeLast();
        const bool closed = m_pic.IsStrokeClosed();
        const int32_t lo = std::max(a, f);
        const int32_t hi = std::min(b, l);
        const double high2 = high * high;
        const double low2 = low * low;
        // The closing point stands for the first point of a closed stroke: what happens to the
        // first happens to the last.
        const auto set = [&](int32_t w, int32_t repeatCount, bool mark) {
            m_pic[w].repeat = repeatCount;
            m_pic[w].softBlankOffMark = mark;
            if (closed && w == f) {
                m_pic[l].repeat = repeatCount;
                m_pic[l].softBlankOffMark = mark;
            }
        };
        const auto clearMarks = [&] {
            for (int32_t q = lo; q <= hi; ++q) {
                m_pic[q].softBlankOffMark = false;
            }
        };
        clearMarks();
        int32_t count = 0;
        for (;;) {
            int32_t w = -1;
            double worst = 0.0;
            if (const SimOutcome made = Deviation(a, b, LScanSimDwell::NoSwitchDwell, w, worst,
                                                  LScanSimWorst::SkipMarked);
                made != SimOutcome::Made) {
                clearMarks();
                return Failure(made);
            }
            if (w < 0 || worst <= high2) {
                break;
            }
            if (closed && w == l) {
                w = f;
            }
            LPicPoint& p = m_pic[w];
            for (;;) {
                if (m_context.IsAborted()) {
                    clearMarks();
                    return 0;
                }
                if (p.repeat >= repeat) {
                    set(w, p.repeat, true);
                    break;
                }
                // One more repeat, and the deviations around it simulated again.
                const double before = p.scratch1;
                set(w, p.repeat + 1, p.softBlankOffMark);
                ++count;
                int32_t ignoredIndex = -1;
                double ignoredDeviation = 0.0;
                if (const SimOutcome made =
                        Deviation(std::max(w - m_params.overlap, a),
                                  std::min(w + m_params.overlap, b), LScanSimDwell::NoSwitchDwell,
                                  ignoredIndex, ignoredDeviation, LScanSimWorst::AnyPoint);
                    made != SimOutcome::Made) {
                    clearMarks();
                    return Failure(made);
                }
                if (p.scratch1 < before) {
                    if (p.scratch1 >= low2) {
                        continue;
                    }
                    if (high > low) {
                        set(w, p.repeat, true);
                    }
                    break;
                }
                // The repeat did not help: taken back, and the point is done.
                set(w, p.repeat - 1, true);
                --count;
                break;
            }
        }
        clearMarks();
        return count;
    }

    // AnchorByScannerSimulation.
    int32_t AnchorAll(double high, double low, int32_t repeat1, int32_t repeat2,
                      int32_t& r_tooLong) noexcept {
        r_tooLong = 0;
        m_pic.SetClosedEpsilon(m_context);
        const int32_t raised = static_cast<int32_t>(
            std::clamp<int64_t>(int64_t{repeat1} + repeat2, INT32_MIN, INT32_MAX));
        int32_t total = 0;
        for (int32_t i = 0; i < m_pic.GetCount();) {
            if (m_context.IsAborted()) {
                return 0;
            }
            m_pic.FindStroke(i);
            const int32_t f = m_pic.GetStrokeFirst();
            const int32_t l = m_pic.GetStrokeLast();
            if (!IsFiniteStroke(f, l)) {
                // A point without a place cannot be simulated: the stroke gets no anchors, and
                // the strokes after it are anchored as usual.
                i = l + 1;
                continue;
            }
            int32_t added = 0;
            if (m_pic.IsStrokeClosed() && l - f > 2 && m_pic[f].repeat < m_params.swrepeat &&
                m_pic[l].repeat < m_params.swrepeat) {
                // Across the closure: the simulation starts before the first point and runs past
                // the last.
                added =
                    AnchorStroke(f - m_params.overlap, l + m_params.overlap, high, low, repeat1);
            } else if (f < l) {
                // The ends are raised so that they are never chosen, and restored afterwards.
                const int32_t firstRepeat = m_pic[f].repeat;
                const int32_t lastRepeat = m_pic[l].repeat;
                m_pic[f].repeat = std::max(firstRepeat, raised);
                m_pic[l].repeat = std::max(lastRepeat, raised);
                added = AnchorStroke(f, l, high, low, repeat1);
                m_pic[f].repeat = firstRepeat;
                m_pic[l].repeat = lastRepeat;
            }
            if (added == kScanSimTooLong) {
                // This stroke keeps what it had; the others are anchored as usual.
                ++r_tooLong;
                added = 0;
            } else if (added < 0) {
                return -1;
            }
            total += added;
            i = l + 1;
        }
        return m_context.IsAborted() ? 0 : total;
    }

private:
    // What AnchorStroke returns for a simulation that was not made.
    static int32_t Failure(SimOutcome made) noexcept {
        return made == SimOutcome::OutOfMemory ? -1 : kScanSimTooLong;
    }

    // Whether every point of f..l has finite coordinates.
    bool IsFiniteStroke(int32_t f, int32_t l) const noexcept {
        for (int32_t i = f; i <= l; ++i) {
            if (!IsFinitePoint(m_pic[i])) {
                return false;
            }
        }
        return true;
    }

    // Simulates a..b into the path buffer.
    SimOutcome Simulate(int32_t a, int32_t b, LScanSimDwell dwell) noexcept {
        const TargetWalk walk(m_pic, m_params, dwell);
        m_used = 0;
        if (!walk.Reaches(a, b)) {
            return SimOutcome::TooLong;
        }
        const int64_t n = walk.Count(a, b);
        if (n < 0) {
            return SimOutcome::TooLong;
        }
        if (n > m_path.GetCount() && !m_path.Reset(static_cast<int32_t>(n), 0)) {
            return SimOutcome::OutOfMemory;
        }
        SimPoint* out = m_path.GetData();
        walk.Run(a, b, [&](const LVector3Dt<double>& p, const LPicPoint& /*driver*/, int32_t link) {
            out[m_used++] = SimPoint{p, link};
        });
        return SimOutcome::Made;
    }

    LPic& m_pic;
    const LCvtCtx& m_context;
    ScanSimParams m_params;
    // The simulated path; its first m_used points are the last simulation's. It only grows.
    XArray<SimPoint> m_path;
    int32_t m_used = 0;
};

} // namespace

LPic SimulateScanner(const LPic& picture, const LCvtCtx& context, int32_t a, int32_t b,
                     LScanSimDwell dwell, bool& r_ok) noexcept {
    const ScanSimParams params(context);
    const TargetWalk walk(picture, params, dwell);
    LPic result;
    r_ok = false;
    const int64_t n = walk.Reaches(a, b) ? walk.Count(a, b) : -1;
    if (n < 0 || !result.SetSize(static_cast<int32_t>(n), LPic::kDefaultGrowStep)) {
        result.CopyHeader(picture);
        return result;
    }
    int32_t k = 0;
    walk.Run(a, b, [&](const LVector3Dt<double>& p, const LPicPoint& driver, int32_t link) {
        LPicPoint& s = result[k++];
        s.x = p.x;
        s.y = p.y;
        s.z = p.z;
        s.blank = driver.blank;
        s.color = driver.color;
        s.link1 = link;
    });
    result.CopyHeader(picture);
    r_ok = true;
    return result;
}

bool ScanSimDeviation(LPic& picture, const LCvtCtx& context, int32_t a, int32_t b,
                      LScanSimDwell dwell, int32_t& r_index, double& r_deviation,
                      LScanSimWorst worst) noexcept {
    return ScanSimRun(picture, context).Deviation(a, b, dwell, r_index, r_deviation, worst) ==
           SimOutcome::Made;
}

int32_t AnchorStrokeByScanSim(LPic& picture, const LCvtCtx& context, int32_t a, int32_t b,
                              double high, double low, int32_t repeat) noexcept {
    return ScanSimRun(picture, context).AnchorStroke(a, b, high, low, repeat);
}

int32_t AnchorByScannerSimulation(LPic& picture, const LCvtCtx& context, double high, double low,
                                  int32_t repeat1, int32_t repeat2, int32_t* r_tooLong) noexcept {
    int32_t tooLong = 0;
    const int32_t added =
        ScanSimRun(picture, context).AnchorAll(high, low, repeat1, repeat2, tooLong);
    if (r_tooLong != nullptr) {
        *r_tooLong = tooLong;
    }
    return added;
}
