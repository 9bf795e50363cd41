#pragma once

// A message about a published value: it carries a flags word to its receivers and an error back
// to its sender.
//
// Invariants:
// - error and errorPosition follow the reporting rule of ReportError: the first error wins, a
//   notice gives way only to an error, and a report into a handled message changes nothing.
// - An error (state 2 or 3) reported into the message marks it handled.
// - errorPosition is the character position in the message's text at which a parse error was
//   found, -1 for an error without a position and for a message without an error.

#include "system/archive/CError.h"
#include "system/messages/LMsg.h"

#include <cstdint>

class LValueMsg : public LMsg {
public:
    /// Bits of the flags word. Senders put the word into the message unchanged; receivers
    /// interpret the bits, decoders never look at them.
    enum Flag : uint32_t {
        /// Act on the final step of an interactive change only (tested together with
        /// kFlagPhaseFinal).
        kFlagFinalStepOnly = 0x4,
        /// The change was made by the user.
        kFlagByUser = 0x8,
        /// Phase of an interactive change: an intermediate step.
        kFlagPhaseIntermediate = 0x200,
        /// Phase of an interactive change: the first step.
        kFlagPhaseFirst = 0x300,
        /// Phase of an interactive change: the final step; also part of every programmatic
        /// update.
        kFlagPhaseFinal = 0x400,
        /// Step by the fine step.
        kFlagFineStep = 0x1000,
        /// Quiet: no range, length or parse messages; values are still clamped.
        kFlagQuiet = 0x10000,
        /// A programmatic update: quiet, final step.
        kFlagsProgrammatic = 0x10400,
    };

    /// A fresh message: flags 0, no error, position -1.
    LValueMsg() noexcept = default;

    /// A fresh message with the given flags.
    explicit LValueMsg(uint32_t flags) noexcept : m_flags(flags) {}

    /// A message built from another: flags, error position and error (state, code and text) are
    /// copied; the new message starts unhandled and unstamped.
    LValueMsg(const LValueMsg& from) noexcept
        : LMsg(from), m_flags(from.m_flags), m_errorPosition(from.m_errorPosition),
          m_error(from.m_error) {}

    /// The flags word given at construction (or copied from the message built from).
    [[nodiscard]] uint32_t GetFlags() const noexcept { return m_flags; }

    /// The position recorded with the error; -1 without one.
    [[nodiscard]] int32_t GetErrorPosition() const noexcept { return m_errorPosition; }

    /// The error reported into the message; empty (state 0) when none was.
    [[nodiscard]] const CError& GetError() const noexcept { return m_error; }

    /// True when ReportError would record `error` into this message's error: this message's
    /// error is empty and `error` is not, or it holds a notice and `error` is an error.
    [[nodiscard]] bool WouldTakeError(const CError& error) const noexcept;

    /// Records an error found while handling the message. Nothing happens once the message is
    /// handled. Otherwise the error and `position` are taken when WouldTakeError says so, and an
    /// error (state 2 or 3) marks the message handled whether it was taken or not.
    void ReportError(const CError& error, int32_t position) noexcept;

    /// ReportError of an error (state 2) with code 0 and `text` (null gives an empty text).
    void ReportErrorText(const char* text, int32_t position) noexcept;

private:
    uint32_t m_flags = 0;
    int32_t m_errorPosition = -1;
    CError m_error;
};
