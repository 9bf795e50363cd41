#pragma once

// The plug-in's side of the Super Preview window (the OpenGL laser simulation): the one holder of
// the window, opening, hiding and destroying it from the menu, its parameter window, the
// hand-off of converted pictures from the conversion worker, and the host time-change callback
// that moves the window's stream playback with the host's time slider. Beside it, the colour
// provider that gives the bound controls the host's user-interface colours.
//
//     superPreview          the window, or empty. The user-interface thread replaces it only
//                           while it holds the SystemLock; the conversion worker copies it
//                           under the SystemLock and uses its copy.
//     timeChangeCallback    registered with the host from the first opening to the kill
//
// The hooks are one of the plug-in's ordered globals (LSuperPreviewHooks, whose members are the
// globals of this part in their order: the colour provider, the Super Preview's dialog callback
// object, the window's holder and the time-change callback). Its construction installs it as the
// process's one (GetSuperPreviewHooks). The plug-in's start-up installs it as the conversion's
// hand-off (SetSuperPreviewHandOff); its shut-down destroys the window and uninstalls it.
//
// Times: the host counts ticks of 1/4800 s, the preview 64-bit microseconds, its time 0 of a
// sound track shown as 01:00:00:00, so host time 0 is one hour of preview time.
//
// Invariants:
// - Every change of superPreview happens under the SystemLock, and references are dropped
//   after it is left (the last one destroys the window, which must not run under the lock).
// - The time-change callback is registered exactly while its registered flag is set.

#include "conversion/engine/LSuperPreviewHandOffInterface.h"
#include "platform/host/ColorManager.h"
#include "platform/host/Interface.h"
#include "plugin/PluginActions.h"
#include "plugin/PluginWindows.h"
#include "system/base/XRef.h"

#include <cstdint>

/// The registry key of the preview settings: below the program's store.
inline constexpr const char* kSuperPreviewRegistryPath = "vorPane max ZDV\\SuperPreview";
/// The window's base title.
inline constexpr const char* kSuperPreviewTitle = "SuperPreview";
/// Preview time of host time 0: one hour in microseconds.
inline constexpr int64_t kPreviewTimeOrigin = 3600000000LL;
/// Host ticks per second.
inline constexpr int64_t kHostTicksPerSecond = 4800;

/// Host time `ticks` as preview time: ticks x 1,000,000 / 4800, truncated toward zero, plus one
/// hour (64-bit arithmetic).
[[nodiscard]] constexpr int64_t TicksToPreviewTime(int32_t ticks) noexcept {
    return static_cast<int64_t>(ticks) * 1000000 / kHostTicksPerSecond + kPreviewTimeOrigin;
}

/// The host colour id of each colour role of the bound controls (roles 0 to 14).
inline constexpr int kControlColorIds[] = {1, 0, 5, 6, 16, 15, 29, 30, 31, 32, 15, 12, 7, 12, 4};

/// The colour provider of the bound controls: the host's user-interface colours, as the host's
/// colour manager gives them, for roles 0 to 14 (kControlColorIds, untinted); the default
/// provider's colour for any other role (white without the control library).
class LVorpaneMaxGlobalOverridesForControls {
public:
    virtual ~LVorpaneMaxGlobalOverridesForControls() = default;
    /// The colour of `role`: red in the low byte, then green, then blue.
    [[nodiscard]] virtual COLORREF GetColor(int role);
};

/// The Super Preview's callback object: the host-side services of its windows. The focus and
/// window reports are those of the parameter window's callback object; the parameter-set
/// commands do nothing.
class LSuperPreviewDialogManagerCallbackInterface final
    : public LCvtParsDialogManagerCallbackInterface {
public:
    void LoadDefaults(int) override {}
    void OnOpen() override {}
    void OnSave() override {}
};

class LSuperPreviewHooks;

/// Moves the window's stream playback with the host's time slider.
class LSuperPreviewTimeChangeCallback final : public TimeChangeCallback {
public:
    explicit LSuperPreviewTimeChangeCallback(LSuperPreviewHooks& hooks) noexcept : m_hooks(hooks) {}
    /// Unregisters itself from the host when it is registered.
    ~LSuperPreviewTimeChangeCallback() override;

    /// With a window whose play-list holds a stream file: pauses a playing playback and seeks
    /// to TicksToPreviewTime(t), keeping the pause. Otherwise nothing.
    void TimeChanged(TimeValue t) override;

    /// Registers with the host unless registered.
    void Register();
    /// Unregisters from the host when registered.
    void Unregister();
    [[nodiscard]] bool IsRegistered() const noexcept { return m_registered; }

private:
    LSuperPreviewHooks& m_hooks;
    bool m_registered = false;
};

class LSuperPreviewHooks final : public LSuperPreviewHandOffInterface {
public:
    /// No window, the callback unregistered; installs the hooks when none are installed.
    LSuperPreviewHooks() noexcept;
    LSuperPreviewHooks(const LSuperPreviewHooks&) = delete;
    LSuperPreviewHooks& operator=(const LSuperPreviewHooks&) = delete;
    /// Uninstalls them when installed; the window, if any, goes with them.
    ~LSuperPreviewHooks();

    /// True while these hooks are the ones GetSuperPreviewHooks gives.
    [[nodiscard]] bool IsInstalled() const noexcept;

    /// "Super Preview": hides the window when it is visible. Otherwise makes it when there is
    /// none (the preview settings' registry path set, a new window given the callback object;
    /// nothing more when it cannot be made), opens it over the host's main window titled
    /// "SuperPreview", keeps it, registers the time-change callback and asks the parameter
    /// manager for a redraw (RequestConversion(true, false)), so that the next interactive
    /// rendering reaches it.
    void SuperPreviewOpen();

    /// "Super Peview Parameters": opens the window when there is none, then toggles its
    /// parameter window.
    void SuperPreviewShowParameters();

    /// "Super Preview Kill", and the host's shut-down: unregisters the time-change callback and
    /// drops the window.
    void SuperPreviewKill();

    /// On the conversion worker: copies the holder under the SystemLock (and only there); with a
    /// window, marks a live picture pending and shows the picture.
    void HandPictureToSuperPreview(const LCvtCtx& context, const XRef<LPic>& picture, float aspectX,
                                   float aspectY) override;

    /// Makes the colour provider the bound controls' (through the control library); nothing
    /// without one.
    void InstallControlColorOverrides();

    /// A copy of the holder, taken under the SystemLock.
    [[nodiscard]] XRef<LSuperPreviewWindowInterface> GetWindow() const;

    [[nodiscard]] LVorpaneMaxGlobalOverridesForControls& GetControlColors() noexcept {
        return m_controlColors;
    }
    [[nodiscard]] LSuperPreviewDialogManagerCallbackInterface& GetDialogCallback() noexcept {
        return m_previewDialogCallback;
    }
    [[nodiscard]] LSuperPreviewTimeChangeCallback& GetTimeChangeCallback() noexcept {
        return m_timeChangeCallback;
    }

private:
    // Puts `window` into the holder under the SystemLock; the old window is dropped after.
    void Replace(XRef<LSuperPreviewWindowInterface> window);

    // The plug-in's globals of this part, in their order.
    LVorpaneMaxGlobalOverridesForControls m_controlColors;
    LSuperPreviewDialogManagerCallbackInterface m_previewDialogCallback;
    XRef<LSuperPreviewWindowInterface> m_superPreview;
    LSuperPreviewTimeChangeCallback m_timeChangeCallback;
};

/// The installed hooks, or null.
[[nodiscard]] LSuperPreviewHooks* GetSuperPreviewHooks() noexcept;
