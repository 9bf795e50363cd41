#pragma once

// The point in time by which a run of waits on the controller link must end: one exchange with a
// controller (a connect and the request after it, every reconnect included), however many
// connects, reads and writes it takes. Each wait keeps its own time-out and is shortened to what
// is left before the deadline (Cap); once the deadline has passed, a wait polls only, and no
// reconnect starts (Passed).
//
// The ticks are those of GetSysTicks, the clock of the sockets and archives, compared through
// TickDiff so that the counter's wrap does no harm. A deadline that is not set bounds nothing.

#include <cstdint>

class LZdvDeadline {
public:
    /// No deadline.
    LZdvDeadline() noexcept = default;

    /// The deadline `ticks` from now (a negative count as 0).
    [[nodiscard]] static LZdvDeadline In(int32_t ticks) noexcept;

    [[nodiscard]] bool IsSet() const noexcept { return m_set; }

    /// True when the deadline is set and has been reached.
    [[nodiscard]] bool Passed() const noexcept;

    /// `ticks` (a wait's own time-out), shortened to the ticks left before the deadline, and 0
    /// once it has passed; `ticks` unchanged without a deadline.
    [[nodiscard]] int32_t Cap(int32_t ticks) const noexcept;

private:
    bool m_set = false;
    int32_t m_tick = 0;
};
