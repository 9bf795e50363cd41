/*
 * Connects the host to one shared preview window. Opening creates the window or reuses the held
 * one, stores it, registers for time changes and requests a conversion; pictures and time changes
 * then reach it through GetWindow. The holder is read and swapped under the system lock, while
 * calls on the window run outside it on a counted reference. The first hooks object constructed
 * becomes the one GetSuperPreviewHooks returns, until it is destroyed.
 */
#include "plugin/SuperPreviewHooks.h"

#include "conversion/binding/LCvtParManager.h"
#include "preview/SuperPreviewValues.h"
#include "system/tasks/LMutex.h"

#include <iterator>
#include <utility>

namespace {

LSuperPreviewHooks* g_hooks = nullptr;

// The colour the default provider gives a role it has no colour for.
constexpr COLORREF kWhite = 0xFFFFFF;

} // namespace

COLORREF LVorpaneMaxGlobalOverridesForControls::GetColor(int role) {
    // Both bounds are checked because the role indexes the table directly; a role outside it, such
    // as -1, goes to the plug-in's interface, and to white when there is none.
    if (role >= 0 && role < static_cast<int>(std::size(kControlColorIds))) {
        return GetColorManager()->GetColor(kControlColorIds[role]);
    }
    LPluginUiInterface* ui = GetPluginUi();
    return ui != nullptr ? ui->GetDefaultControlColor(role) : kWhite;
}

// --- The time-change callback ---

LSuperPreviewTimeChangeCallback::~LSuperPreviewTimeChangeCallback() {
    Unregister();
}

void LSuperPreviewTimeChangeCallback::TimeChanged(TimeValue t) {
    const XRef<LSuperPreviewWindowInterface> window = m_hooks.GetWindow();
    if (!window || window->GetPlayListCount() < 1) {
        return;
    }
    // The call is a toggle, so it is made only while playing; on a paused window it would start
    // playback just before the seek.
    if (!window->IsPaused()) {
        window->TogglePlayPause();
    }
    window->SeekAbsolute(TicksToPreviewTime(t), true);
}

void LSuperPreviewTimeChangeCallback::Register() {
    // Every SuperPreviewOpen that shows the window comes through here, so the flag keeps the host
    // from holding this callback twice.
    if (!m_registered) {
        m_registered = true;
        GetCOREInterface()->RegisterTimeChangeCallback(this);
    }
}

void LSuperPreviewTimeChangeCallback::Unregister() {
    if (m_registered) {
        m_registered = false;
        GetCOREInterface()->UnRegisterTimeChangeCallback(this);
    }
}

// --- The hooks ---

LSuperPreviewHooks::LSuperPreviewHooks() noexcept : m_timeChangeCallback(*this) {
    // A later object leaves the pointer alone, so IsInstalled is false for it.
    if (g_hooks == nullptr) {
        g_hooks = this;
    }
}

LSuperPreviewHooks::~LSuperPreviewHooks() {
    if (g_hooks == this) {
        g_hooks = nullptr;
    }
    SuperPreviewKill();
}

bool LSuperPreviewHooks::IsInstalled() const noexcept {
    return g_hooks == this;
}

XRef<LSuperPreviewWindowInterface> LSuperPreviewHooks::GetWindow() const {
    // The reference is copied under the lock, so the caller's window stays alive even if Replace
    // swaps the holder right afterwards.
    SystemLockGuard lock;
    return m_superPreview;
}

void LSuperPreviewHooks::Replace(XRef<LSuperPreviewWindowInterface> window) {
    {
        SystemLockGuard lock;
        std::swap(m_superPreview, window);
    }
    // `window` holds the old one now, dropped here, after the lock.
}

void LSuperPreviewHooks::SuperPreviewOpen() {
    XRef<LSuperPreviewWindowInterface> window = GetWindow();
    // Read before a window is created, so a new one counts as not visible and goes on to be
    // opened.
    const bool visible = window && window->IsVisible();
    if (!window) {
        SetSuperPreviewRegistryPath(kSuperPreviewRegistryPath);
        LPluginUiInterface* ui = GetPluginUi();
        if (ui == nullptr) {
            return;
        }
        window = ui->NewSuperPreview();
        if (!window) {
            return;
        }
        window->SetDialogManagerCallback(&m_previewDialogCallback);
    }
    // An open request on a visible window closes it instead. The holder and the time callback are
    // left as they are, so the next call finds the same window and opens it again.
    if (visible) {
        window->DestroyOrHide(0);
        return;
    }
    Interface* core = GetCOREInterface();
    window->Open(core->GetMAXHWnd(), nullptr);
    window->SetTitle(kSuperPreviewTitle);
    // Stored only after Open and SetTitle, so other threads can't get a new window before it has
    // been opened.
    Replace(std::move(window));
    m_timeChangeCallback.Register();
    if (LCvtParManager* manager = GetCvtParManager()) {
        manager->RequestConversion(true, false);
    }
}

void LSuperPreviewHooks::SuperPreviewShowParameters() {
    if (!GetWindow()) {
        SuperPreviewOpen();
    }
    // Fetched again because SuperPreviewOpen may have returned without creating a window.
    if (const XRef<LSuperPreviewWindowInterface> window = GetWindow()) {
        window->ToggleParameterWindow();
    }
}

void LSuperPreviewHooks::SuperPreviewKill() {
    // Unregistering comes first, so the host has stopped reporting time changes when the window is
    // released. A second call is harmless: the flag is clear and the holder is already empty.
    m_timeChangeCallback.Unregister();
    Replace(XRef<LSuperPreviewWindowInterface>());
}

void LSuperPreviewHooks::HandPictureToSuperPreview(const LCvtCtx& context,
                                                   const XRef<LPic>& picture, float aspectX,
                                                   float aspectY) {
    // The holder is read only under the lock: the user-interface thread replaces it there.
    const XRef<LSuperPreviewWindowInterface> window = GetWindow();
    if (window) {
        window->SetLivePicturePending(true);
        window->ShowPicture(context, picture, aspectX, aspectY);
    }
}

void LSuperPreviewHooks::InstallControlColorOverrides() {
    if (LPluginUiInterface* ui = GetPluginUi()) {
        ui->SetControlColorOverride(&m_controlColors);
    }
}

LSuperPreviewHooks* GetSuperPreviewHooks() noexcept {
    return g_hooks;
}
