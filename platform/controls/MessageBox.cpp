#include "platform/controls/MessageBox.h"

#include "platform/controls/ControlsInternal.h"
#include "platform/user/Input.h"
#include "platform/user/Screen.h"
#include "platform/user/Window.h"
#include "platform/win/LastError.h"

#include <atomic>
#include <cctype>
#include <cstring>

namespace {

// The buttons of one button set, left to right, with the letter the console reads for each.
struct ButtonSet {
    int count;
    int ids[3];
    const char* names[3];
};

// Null for a button set this layer does not show.
const ButtonSet* FindButtons(UINT type) {
    static constexpr ButtonSet kOk = {1, {IDOK}, {"OK"}};
    static constexpr ButtonSet kOkCancel = {2, {IDOK, IDCANCEL}, {"OK", "Cancel"}};
    static constexpr ButtonSet kYesNoCancel = {3, {IDYES, IDNO, IDCANCEL}, {"Yes", "No", "Cancel"}};
    static constexpr ButtonSet kYesNo = {2, {IDYES, IDNO}, {"Yes", "No"}};
    switch (type & MB_TYPEMASK) {
    case MB_OK:
        return &kOk;
    case MB_OKCANCEL:
        return &kOkCancel;
    case MB_YESNOCANCEL:
        return &kYesNoCancel;
    case MB_YESNO:
        return &kYesNo;
    }
    return nullptr;
}

bool HasButton(const ButtonSet& buttons, int id) {
    for (int i = 0; i < buttons.count; ++i) {
        if (buttons.ids[i] == id) {
            return true;
        }
    }
    return false;
}

const char* ButtonName(const ButtonSet& buttons, int id) {
    for (int i = 0; i < buttons.count; ++i) {
        if (buttons.ids[i] == id) {
            return buttons.names[i];
        }
    }
    return "none";
}

const char* IconWord(UINT type) {
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND:
        return "error";
    case MB_ICONQUESTION:
        return "question";
    case MB_ICONEXCLAMATION:
        return "warning";
    case MB_ICONINFORMATION:
        return "information";
    }
    return "message";
}

// Writes the box: caption and icon on one line, then the text with each '\r' as a line break.
void WriteBox(FILE* out, const char* text, const char* caption, UINT type) {
    std::fprintf(out, "[%s] %s\n", IconWord(type), caption);
    for (const char* c = text; *c != '\0'; ++c) {
        std::fputc(*c == '\r' ? '\n' : *c, out);
    }
    std::fputc('\n', out);
}

// Answers the default button and writes the box and the answer to stderr.
class DefaultMessageBoxResponder final : public MessageBoxResponder {
public:
    int Answer(const char* text, const char* caption, UINT type) override {
        const int answer = DefaultMessageBoxAnswer(type);
        const ButtonSet* buttons = FindButtons(type);
        WriteBox(stderr, text, caption, type);
        std::fprintf(stderr, "(answered %s: no one to ask)\n",
                     buttons != nullptr ? ButtonName(*buttons, answer) : "none");
        return answer;
    }
    // It answers only where no window shows the box.
    [[nodiscard]] bool GivesWayToWindows() const noexcept override { return true; }
};

constinit DefaultMessageBoxResponder g_defaultResponder;
constinit std::atomic<MessageBoxResponder*> g_responder{nullptr};

} // namespace

int DefaultMessageBoxAnswer(UINT type) noexcept {
    const ButtonSet* buttons = FindButtons(type);
    if (buttons == nullptr) {
        return 0;
    }
    int index = 0;
    switch (type & MB_DEFMASK) {
    case MB_DEFBUTTON2:
        index = 1;
        break;
    case MB_DEFBUTTON3:
        index = 2;
        break;
    }
    return buttons->ids[index < buttons->count ? index : 0];
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) noexcept {
    const ButtonSet* buttons = FindButtons(type);
    if (buttons == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (owner != nullptr && !IsWindow(owner)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    MessageBoxResponder* responder = g_responder.load(std::memory_order_acquire);
    if ((responder == nullptr || responder->GivesWayToWindows()) && WindowsShowOnServer()) {
        HWND shownOver = owner != nullptr ? owner : GetActiveWindow();
        const char* shownText = text != nullptr ? text : "";
        const char* shownCaption = caption != nullptr ? caption : "";
        const int shown = ui::ShowMessageBoxWindow(shownOver, shownText, shownCaption, type);
        if (HasButton(*buttons, shown)) {
            if (responder != nullptr) {
                responder->ShownOnScreen(shownText, shownCaption, type, shown);
            }
            return shown;
        }
        // No window: the responder that gave way answers after all (the default one on stderr),
        // so that one that hears the boxes still hears this one.
    }
    if (responder == nullptr) {
        responder = &g_defaultResponder;
    }
    // A box is modal to its owner: the owner takes no input while it is asked.
    const bool disabled = owner != nullptr && EnableWindow(owner, FALSE) == FALSE;
    const int answer =
        responder->Answer(text != nullptr ? text : "", caption != nullptr ? caption : "", type);
    if (disabled) {
        EnableWindow(owner, TRUE);
    }
    if (!HasButton(*buttons, answer)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return answer;
}

MessageBoxResponder* SetMessageBoxResponder(MessageBoxResponder* responder) noexcept {
    // The default responder given back (as a caller restores what it replaced) is the default
    // again: the windows show the boxes where they show on a screen.
    MessageBoxResponder* previous = g_responder.exchange(
        responder == &g_defaultResponder ? nullptr : responder, std::memory_order_acq_rel);
    return previous != nullptr ? previous : &g_defaultResponder;
}

MessageBoxResponder* GetMessageBoxResponder() noexcept {
    MessageBoxResponder* const current = g_responder.load(std::memory_order_acquire);
    return current != nullptr ? current : &g_defaultResponder;
}

int MessageBoxConsoleResponder::Answer(const char* text, const char* caption, UINT type) {
    const ButtonSet* buttons = FindButtons(type);
    if (buttons == nullptr) {
        return 0;
    }
    WriteBox(m_out, text, caption, type);
    for (;;) {
        for (int i = 0; i < buttons->count; ++i) {
            std::fprintf(m_out, "%s[%c]%s", i == 0 ? "" : " ", buttons->names[i][0],
                         buttons->names[i] + 1);
        }
        std::fputs("? ", m_out);
        std::fflush(m_out);

        char line[256];
        if (std::fgets(line, sizeof line, m_in) == nullptr) {
            std::fputc('\n', m_out);
            return DefaultMessageBoxAnswer(type);
        }
        const int letter = std::toupper(static_cast<unsigned char>(line[0]));
        for (int i = 0; i < buttons->count; ++i) {
            if (letter == buttons->names[i][0]) {
                return buttons->ids[i];
            }
        }
    }
}
