#pragma once

// The two process-wide counters that hold conversions and redraw requests back, and the scope
// guards that raise them.
//
//     counter                   while above 0
//     ConversionSuppressCount   conversion and redraw requests are dropped: nothing is remembered
//     ConversionDeferCount      they are remembered, and run when the last deferral ends
//                               (ResumeDeferredConversion)
//
// Both hold 1 when the plug-in is loaded (their stored initial value, no constructor runs), so
// that nothing converts or redraws before the plug-in's start-up lowers them to 0. The parameter
// manager, the renderer and the plug-in shell's scene notifications raise them around work that
// publishes many values or must not convert at all; the conversion kicker and the parameter
// manager read them before they act (suppression first).
//
// Invariants:
// - Used on the user-interface thread only: plain integers, nothing is locked.
// - A guard raises its counter once, when it is built, and lowers it at most once (Release or
//   the end of its scope); a release never takes a counter below 0.
// - A deferral that ends (its counter is 0 or below after the release) runs
// ResumeDeferredConversion,
//   which leaves the defer counter at 0.

#include <cstdint>

/// While above 0, conversion and redraw requests are dropped. 1 at load.
extern constinit int32_t ConversionSuppressCount;

/// While above 0, conversion and redraw requests are remembered and run later. 1 at load.
extern constinit int32_t ConversionDeferCount;

/// The kick that a deferral remembers: the conversion kicker implements it and installs itself
/// (SetDeferredKick), so that the end of a deferral reaches it.
class LDeferredKickInterface {
public:
    /// Kicks when a kick arrived while conversions were deferred; otherwise does nothing.
    virtual void KickIfDeferred() = 0;

protected:
    ~LDeferredKickInterface() = default;
};

/// Installs `kick` as the one ResumeDeferredConversion runs (null: none) and returns the one
/// installed before.
LDeferredKickInterface* SetDeferredKick(LDeferredKickInterface* kick) noexcept;

/// Ends a deferral: sets ConversionDeferCount to 0, lets the installed parameter manager issue
/// its remembered redraw request (LCvtParManager::RunPendingConversion), then lets the installed
/// kick run what it remembered (LDeferredKickInterface::KickIfDeferred). Without an installed
/// manager or kick, that part is skipped.
void ResumeDeferredConversion();

/// Raises ConversionSuppressCount for its lifetime.
class ConversionSuppressGuard {
public:
    /// Adds 1 to ConversionSuppressCount.
    ConversionSuppressGuard() noexcept;
    ConversionSuppressGuard(const ConversionSuppressGuard&) = delete;
    ConversionSuppressGuard& operator=(const ConversionSuppressGuard&) = delete;

    /// Release, unless it ran already.
    ~ConversionSuppressGuard() { Release(); }

    /// The first call subtracts 1 from ConversionSuppressCount unless it is 0 already, and sets
    /// it to 0 when the result is not above 0; later calls do nothing.
    void Release() noexcept;

private:
    bool m_released = false;
};

/// Raises ConversionDeferCount for its lifetime; the release that ends the deferral runs what was
/// remembered meanwhile.
class ConversionDeferGuard {
public:
    /// Adds 1 to ConversionDeferCount.
    ConversionDeferGuard() noexcept;
    ConversionDeferGuard(const ConversionDeferGuard&) = delete;
    ConversionDeferGuard& operator=(const ConversionDeferGuard&) = delete;

    /// Release, unless it ran already.
    ~ConversionDeferGuard() { Release(); }

    /// The first call subtracts 1 from ConversionDeferCount unless it is 0 already and, when the
    /// result is not above 0, calls ResumeDeferredConversion (which may redraw); later calls do
    /// nothing.
    void Release();

private:
    bool m_released = false;
};
