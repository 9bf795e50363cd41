#pragma once

// The path optimiser's moves and runs as they were first built, kept as the oracle of the
// optimiser's decisions: the tour in one array with the jump into every position beside it, every
// move applied to the array (a reversal turning the whole run around) and undone the same way
// when rejected, and the best tour kept as a copy of the arrays. The fast optimiser must make
// the same moves from the same draws and end with the same tour and the same total, to the bit.
//
// It takes its strokes from a loaded LPathOptimizer (their ends and group spans) and starts from
// that optimiser's tour.

#include "conversion/passes/LPathOptimizer.h"

#include <cstdint>
#include <vector>

class LCvtCtx;
class LCvtClockInterface;

class ArrayPathOptimizer {
public:
    using Stroke = LPathOptimizer::Stroke;
    using TourStop = LPathOptimizer::TourStop;
    using GroupSpan = LPathOptimizer::GroupSpan;

    /// The strokes, tour and spans of `loaded` (after its Load); the budget and the group rule
    /// from `context`.
    ArrayPathOptimizer(const LPathOptimizer& loaded, const LCvtCtx& context,
                       LCvtClockInterface& clock);

    [[nodiscard]] int32_t GetStrokeCount() const noexcept {
        return static_cast<int32_t>(m_tour.size());
    }
    [[nodiscard]] const TourStop& GetStop(int32_t position) const noexcept {
        return m_tour[static_cast<std::size_t>(position)];
    }
    [[nodiscard]] const GroupSpan& GetSpan(int32_t span) const noexcept {
        return m_spans[static_cast<std::size_t>(span)];
    }
    [[nodiscard]] int32_t GetSpanCount() const noexcept {
        return static_cast<int32_t>(m_spans.size());
    }
    [[nodiscard]] double GetCost() const noexcept { return m_total; }
    [[nodiscard]] int64_t GetSweepCount() const noexcept { return m_sweeps; }

    [[nodiscard]] double TotalCost() const noexcept;
    void SwapStrokes(int32_t a, int32_t b) noexcept;
    void ReverseStrokes(int32_t a, int32_t b) noexcept;
    void ReverseStrokesInGroups(int32_t a, int32_t b) noexcept;
    void RunThresholdAccepting() noexcept;

private:
    [[nodiscard]] int32_t Prev(int32_t position) const noexcept;
    [[nodiscard]] int32_t Next(int32_t position) const noexcept;
    [[nodiscard]] int32_t SpanOf(int32_t position) const noexcept;
    [[nodiscard]] double TravelCost(int32_t a, int32_t b) const noexcept;
    [[nodiscard]] double Around(int32_t x) const noexcept;
    void RefreshJump(int32_t k) noexcept;
    void ApplyMove(bool reversal, int32_t a, int32_t b) noexcept;

    const LCvtCtx& m_context;
    LCvtClockInterface& m_clock;
    bool m_keepGroups;
    int32_t m_budget;
    std::vector<Stroke> m_strokes;
    std::vector<TourStop> m_tour;
    std::vector<GroupSpan> m_spans;
    std::vector<double> m_jumps;
    double m_total = 0.0;
    int64_t m_sweeps = 0;
};
