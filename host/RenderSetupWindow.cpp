#include "host/RenderSetupWindow.h"

#include "platform/classlib/Wnd.h"
#include "platform/controls/Controls.h"
#include "platform/controls/Dialog.h"
#include "platform/controls/MessageBox.h"
#include "platform/host/Interface.h"
#include "platform/host/Renderer.h"
#include "platform/user/MessageQueue.h"
#include "platform/user/Paint.h"
#include "platform/user/Resources.h"
#include "platform/user/Screen.h"
#include "platform/win/Path.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>

namespace host {
namespace {

using namespace time_output;

/// The host's own module, which holds the time output page's template.
HINSTANCE HostModule() {
    static int anchor = 0;
    return reinterpret_cast<HINSTANCE>(&anchor);
}

constexpr UINT kTypeDialog = 5;
constexpr UINT kTimeOutputTemplate = 1;

constexpr DWORD kRadio = WS_VISIBLE | BS_AUTORADIOBUTTON;
constexpr DWORD kLabel = WS_VISIBLE | SS_LEFT;
constexpr DWORD kEdit = WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;

// The time output: the three choices as one group of radio buttons, the animation range they
// name, the range's two frames and the step; Alt and a choice's letter (or N for the step) picks
// it from the keyboard.
constexpr DialogItemResource kTimeOutputItems[] = {
    {"BUTTON", "Time Output", 0xFFFF, WS_VISIBLE | BS_GROUPBOX, 0, 4, 2, 274, 58},
    {"BUTTON", "&Single", kCurrentRadio, kRadio | WS_GROUP | WS_TABSTOP, 0, 10, 14, 80, 10},
    {"BUTTON", "&Active Time Segment:", kRangeRadio, kRadio, 0, 10, 27, 84, 10},
    {"BUTTON", "&Range:", kFramesRadio, kRadio, 0, 10, 40, 40, 10},
    {"STATIC", "", kRangeText, kLabel | SS_NOPREFIX, 0, 96, 28, 110, 8},
    {"EDIT", "", kFirstEdit, kEdit | WS_GROUP, 0, 52, 39, 40, 12},
    {"STATIC", "To", 0xFFFF, kLabel, 0, 96, 41, 12, 8},
    {"EDIT", "", kLastEdit, kEdit, 0, 110, 39, 40, 12},
    {"STATIC", "Every &Nth Frame:", 0xFFFF, kLabel, 0, 170, 14, 60, 8},
    {"EDIT", "", kNthEdit, kEdit, 0, 232, 12, 36, 12},
};
constexpr DialogResource kTimeOutputTemplateData = {DS_SETFONT,
                                                    0,
                                                    0,
                                                    0,
                                                    282,
                                                    64,
                                                    "",
                                                    nullptr,
                                                    8,
                                                    "MS Sans Serif",
                                                    kTimeOutputItems,
                                                    static_cast<int>(std::size(kTimeOutputItems))};

const void* HostResources(UINT type, UINT id, DWORD& size) {
    if (type == kTypeDialog && id == kTimeOutputTemplate) {
        size = sizeof(kTimeOutputTemplateData);
        return &kTimeOutputTemplateData;
    }
    return nullptr;
}

std::string FrameText(TimeValue t) {
    return std::to_string(t / GetTicksPerFrame());
}

/// Shows the host's time output in the page.
INT_PTR TimeOutputProcedure(HWND page, UINT message, WPARAM, LPARAM) {
    if (message != WM_INITDIALOG) {
        return FALSE;
    }
    const RenderFrames frames = RenderFrames::FromHost();
    const int checked = frames.kind == RenderFrames::Kind::kRange    ? kRangeRadio
                        : frames.kind == RenderFrames::Kind::kFrames ? kFramesRadio
                                                                     : kCurrentRadio;
    CheckRadioButton(page, kCurrentRadio, kFramesRadio, checked);
    const Interval range = GetCOREInterface()->GetAnimRange();
    SetDlgItemTextA(page, kRangeText,
                    (FrameText(range.Start()) + " To " + FrameText(range.End())).c_str());
    SetDlgItemTextA(page, kFirstEdit, FrameText(frames.first).c_str());
    SetDlgItemTextA(page, kLastEdit, FrameText(frames.last).c_str());
    SetDlgItemTextA(page, kNthEdit, std::to_string(frames.nth).c_str());
    return TRUE;
}

/// Reads the whole number of edit `id` of `page` into `value` (within `low` to `high`); false
/// with `error` set, naming it `what`, for another text.
bool ReadNumber(HWND page, int id, const char* what, long low, long high, long& value,
                std::string& error) {
    char text[64] = {};
    GetDlgItemTextA(page, id, text, sizeof text);
    char* end = nullptr;
    errno = 0;
    const long read = std::strtol(text, &end, 10);
    while (end != nullptr && *end == ' ') {
        ++end;
    }
    if (end == text || end == nullptr || *end != '\0' || errno != 0 || read < low || read > high) {
        // The typed text in the program's own UTF-8.
        error = std::string(what) + " '" + Utf8TextOf(text) + "' is no whole number from " +
                std::to_string(low) + " to " + std::to_string(high);
        return false;
    }
    value = read;
    return true;
}

} // namespace

RenderSetupWindow::~RenderSetupWindow() {
    if (m_page != nullptr) {
        m_page->DeleteThis();
    }
}

bool RenderSetupWindow::Open(Renderer& renderer, HWND owner, bool progress, SetupPages pages) {
    if (m_rollup.Create(owner) == FALSE) {
        return false;
    }
    if (pages == SetupPages::kTimeOutputAndRenderer) {
        SetModuleResources(HostModule(), &HostResources);
        m_timePage = m_rollup.AddRollupPage(HostModule(), MAKEINTRESOURCEA(kTimeOutputTemplate),
                                            &TimeOutputProcedure, "Common Parameters");
        if (m_timePage == nullptr) {
            return false;
        }
    }
    m_page = renderer.CreateParamDialog(&m_rollup, progress ? TRUE : FALSE);
    if (m_timePage != nullptr) {
        // A frame or a step the page cannot take is said over the window, which stays open with
        // what the user typed, to be put right.
        m_rollup.SetCloseCheck([this] {
            RenderFrames frames;
            std::string error;
            if (ShownFrames(frames, error) || error.empty()) {
                return true;
            }
            error[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(error[0])));
            static_cast<void>(MessageBoxA(m_rollup.Window(), WindowTextOf(error + ".").c_str(),
                                          "Render Setup", MB_OK | MB_ICONERROR));
            return false;
        });
    }
    return true;
}

bool RenderSetupWindow::WaitsForTheUser() {
    return std::strcmp(UiBackendName(), "x11") == 0;
}

bool RenderSetupWindow::RunUntilClosed() {
    HWND window = m_rollup.Window();
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    const bool waits = WaitsForTheUser();
    MSG message{};
    MessagePass pass;
    // The end of the message loops (the X server gone, or the program ends) closes the window
    // as it is.
    while (!m_rollup.Closed() && IsWindow(window) != FALSE && !MessageLoopsEnded()) {
        if (waits) {
            if (GetMessageA(&message, nullptr, 0, 0) < 0) {
                break;
            }
        } else if (pass.Next(&message) == FALSE) {
            return false;
        }
        if (message.message == WM_QUIT) {
            // The program ends (its main window closed): the window closes as it is, and the
            // loop that ends the program hears the quit too.
            PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        if (CWnd::WalkPreTranslateTree(nullptr, &message) ||
            IsDialogMessageA(window, &message) != FALSE) {
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return m_rollup.Closed();
}

bool RenderSetupWindow::ShownFrames(RenderFrames& frames, std::string& error) const {
    if (m_timePage == nullptr) {
        error = "the window has no time output";
        return false;
    }
    RenderFrames shown = RenderFrames::FromHost();
    if (IsDlgButtonChecked(m_timePage, kRangeRadio) == BST_CHECKED) {
        shown.kind = RenderFrames::Kind::kRange;
    } else if (IsDlgButtonChecked(m_timePage, kFramesRadio) == BST_CHECKED) {
        shown.kind = RenderFrames::Kind::kFrames;
    } else {
        shown.kind = RenderFrames::Kind::kCurrent;
    }
    long nth = 1;
    if (!ReadNumber(m_timePage, kNthEdit, "Every Nth Frame", 1, kMaxRenderNth, nth, error)) {
        return false;
    }
    shown.nth = static_cast<int>(nth);
    // The range is read when it is rendered; otherwise it stays as it was when it does not read.
    const long limit = std::numeric_limits<TimeValue>::max() / GetTicksPerFrame();
    long first = 0;
    long last = 0;
    std::string rangeError;
    const bool rangeRead = ReadNumber(m_timePage, kFirstEdit, "The range's first frame", -limit,
                                      limit, first, rangeError) &&
                           ReadNumber(m_timePage, kLastEdit, "The range's last frame", -limit,
                                      limit, last, rangeError);
    if (rangeRead && last < first) {
        if (shown.kind == RenderFrames::Kind::kFrames) {
            error = "the range ends at frame " + std::to_string(last) +
                    ", before its first frame " + std::to_string(first);
            return false;
        }
    } else if (rangeRead) {
        shown.first = static_cast<TimeValue>(first * GetTicksPerFrame());
        shown.last = static_cast<TimeValue>(last * GetTicksPerFrame());
    } else if (shown.kind == RenderFrames::Kind::kFrames) {
        error = rangeError;
        return false;
    }
    frames = shown;
    return true;
}

bool RenderSetupWindow::Accept(std::string& error) {
    if (m_page != nullptr) {
        m_page->AcceptParams();
    }
    if (m_timePage == nullptr) {
        return true;
    }
    RenderFrames frames;
    if (!ShownFrames(frames, error)) {
        return false;
    }
    frames.ToHost();
    return true;
}

} // namespace host
