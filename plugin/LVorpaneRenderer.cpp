/*
 * Provides the parts of the renderer that lie outside a render: its name, cloning, settings reset,
 * the time-limit signal and the slots of its open setup pages. The timer call does no more than
 * raise a flag, which leaves the stopping to the code that renders.
 */
#include "plugin/LVorpaneRenderer.h"

#include "plugin/ResourceString.h"

#include <new>

LVorpaneRenderer::LVorpaneRenderer() = default;

void LVorpaneRenderer::GetClassName(MSTR& name) {
    const char* text = GetResourceString(kClassNameString);
    name = text != nullptr ? text : "";
}

RefResult LVorpaneRenderer::NotifyRefChanged(const Interval&, ReferenceTarget*, PartID&,
                                             RefMessage) {
    return REF_SUCCEED;
}

ReferenceTarget* LVorpaneRenderer::Clone(RemapDir& remap) {
    LVorpaneRenderer* copy = nullptr;
    try {
        // The nothrow form covers the allocation of the object alone; a member's constructor may
        // still throw bad_alloc, so both routes end in null.
        copy = new (std::nothrow) LVorpaneRenderer();
    } catch (const std::bad_alloc&) {
        // A member could not allocate: as out of memory.
    }
    if (copy == nullptr) {
        return nullptr;
    }
    // Render state, open pages and borrowed pointers are not copied here; the clone starts idle.
    copy->outputSettings = outputSettings;
    BaseClone(this, copy, remap);
    return copy;
}

void LVorpaneRenderer::ResetParams() {
    outputSettings.SetDefaults();
}

void LVorpaneRenderer::OnTimer() {
    timeSliceExpired.store(1);
}

void LVorpaneRenderer::SetParamDialog(QXRendererParamDlg* dialog, int index) noexcept {
    if (index == 0 || index == 1) {
        paramDialogs[index] = dialog;
    }
}

void LVorpaneRenderer::ClearParamDialog(QXRendererParamDlg* dialog, int index) noexcept {
    if ((index == 0 || index == 1) && paramDialogs[index] == dialog) {
        paramDialogs[index] = nullptr;
    }
}

QXRendererParamDlg* LVorpaneRenderer::GetParamDialog(int index) const noexcept {
    return index == 0 || index == 1 ? paramDialogs[index] : nullptr;
}
