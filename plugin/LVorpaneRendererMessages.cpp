// The renderer's message boxes: a failed write of an output file.

#include "platform/controls/MessageBox.h"
#include "platform/host/Interface.h"
#include "platform/win/Path.h"
#include "plugin/LVorpaneRenderer.h"

#include <string>

namespace {

/// The box keeps the host's windows from taking input until it is answered.
constexpr UINT kTaskModal = 0x00002000u;

} // namespace

int LVorpaneRenderer::ReportWriteError(const char* path, const char* errorText, UINT buttons,
                                       DWORD* extraResult) {
    // The path as the user reads it, in the Linux form the console says too; a name on a drive
    // that stands for no folder here has none, and shows as it was written.
    std::string shown = path != nullptr ? path : "";
    if (path != nullptr && UnmappedDriveOf(path) == 0) {
        static_cast<void>(UserPathOf(path, PathText::kWindows1252, shown));
    }
    const XAString<char> text = XAString<char>("Writing '") + shown.c_str() + "'\n" +
                                "\nfailed with:\n\n" + (errorText != nullptr ? errorText : "");
    return MessageBox(text.CStr(), buttons, extraResult);
}

int LVorpaneRenderer::MessageBox(const char* text, UINT buttons, DWORD* extraResult) {
    DWORD local = 0;
    return MaxMsgBox(GetCOREInterface()->GetMAXHWnd(), text, "vorPane max Renderer",
                     buttons | MB_ICONEXCLAMATION | kTaskModal, 0,
                     extraResult != nullptr ? extraResult : &local);
}
