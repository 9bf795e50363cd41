#pragma once

// What a window of the program under test copies by Ctrl+C (a message box copies its caption, its
// text and its buttons so), read back as another program reads the clipboard.

#include "tests/support/XSelectionPeers.h"
#include "tests/support/XServerWindows.h"
#include "tests/support/XTestInput.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace test_support {

/// Presses Ctrl+C in the window with the keyboard's focus and gives what it put on CLIPBOARD as
/// UTF8_STRING; a failure of the case, and empty, when nothing was put there within `wait`.
inline std::string CopyByCtrlC(Display* display, std::chrono::seconds wait) {
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    XSetSelectionOwner(display, clipboard, None, CurrentTime);
    XTestStrokeKeys(display, {XK_Control_L}, XK_c);
    EXPECT_TRUE(WaitForServer(
        display, [&] { return XGetSelectionOwner(display, clipboard) != None; }, wait))
        << "Ctrl+C puts nothing on the clipboard";
    const ClipboardRead copied = ReadClipboard("UTF8_STRING");
    return std::string(copied.data.begin(), copied.data.end());
}

} // namespace test_support
