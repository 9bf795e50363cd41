/*
 * Times the window, text and message layer: drawing text, passing messages between threads,
 * putting a full surface to the screen, and building a dialog. Three of these are paired with a
 * baseline that does comparable work by plainer means: bare FreeType, condition variables, and
 * windows without control behaviour. Both text benchmarks draw the strings of one generator, and
 * both window benchmarks read one control template, so a change to either moves both sides of its
 * pair. Window classes are registered in function-local statics, because the benchmark library may
 * enter a function several times in one process.
 */
#include "bench/BenchTable.h"
#include "platform/controls/Controls.h"
#include "platform/controls/Dialog.h"
#include "platform/gdi/GdiDraw.h"
#include "platform/gdi/Text.h"
#include "platform/user/MessageQueue.h"
#include "platform/user/Paint.h"
#include "platform/user/Screen.h"

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// 10,000 glyphs: 100 lines of the 100 printable ASCII-and-Latin-1 characters a page shows most.
constexpr int kLines = 100;
// Line fills strings to exactly this length, and TextOutA is passed it as the count, so the two
// must stay equal.
constexpr int kLineLength = 100;

std::string Line(int n) {
    static const char kText[] = "Conversion Parameters: Scan rate 30000 pps, Blanking 12/8, "
                                "Colour delay 3 - Super Preview (1 of 2) ";
    std::string line;
    for (int i = 0; i < kLineLength; ++i) {
        line += kText[(n + i) % (sizeof(kText) - 1)];
    }
    return line;
}

// TextOutA of 10,000 glyphs in an 11-pixel DejaVu Sans into a 640 x 480 memory bitmap.
void BM_TextOutGlyphs(benchmark::State& state) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateBitmap(640, 480, 1, 32, nullptr);
    // A negative height asks for the character height without internal leading, so -11 matches the
    // 11 pixels the FreeType baseline sets.
    HFONT font = CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "MS Sans Serif");
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    HGDIOBJ oldFont = SelectObject(dc, font);
    // Only the glyphs' own pixels are drawn; an opaque background would add a filled box per line
    // to the timing.
    SetBkMode(dc, TRANSPARENT);
    std::string lines[kLines];
    for (int i = 0; i < kLines; ++i) {
        lines[i] = Line(i);
    }
    for (auto _ : state) {
        for (int i = 0; i < kLines; ++i) {
            TextOutA(dc, 0, (i * 13) % 470, lines[i].data(), kLineLength);
        }
    }
    state.SetItemsProcessed(state.iterations() * kLines * kLineLength);
    // The former objects go back into the context first, since a font or bitmap must not be
    // deleted while it is selected.
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBitmap);
    DeleteObject(font);
    DeleteObject(bitmap);
    DeleteDC(dc);
}
BENCHMARK(BM_TextOutGlyphs);

// Bare FreeType: FT_Load_Char with FT_LOAD_RENDER for the same 10,000 glyphs at the same size,
// no drawing.
void BM_FreeTypeRenderGlyphs(benchmark::State& state) {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 ||
        FT_New_Face(library, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, &face) != 0) {
        state.SkipWithError("FreeType cannot open DejaVu Sans");
        return;
    }
    // A width of 0 means the same as the height.
    FT_Set_Pixel_Sizes(face, 0, 11);
    std::string lines[kLines];
    for (int i = 0; i < kLines; ++i) {
        lines[i] = Line(i);
    }
    for (auto _ : state) {
        for (int i = 0; i < kLines; ++i) {
            for (const char c : lines[i]) {
                // The glyph is rendered into the face's single slot, overwriting the one before,
                // so a repeated character costs a full load and render again. The cast keeps a
                // byte above 127 from turning into a huge character code where char is signed.
                FT_Load_Char(face, static_cast<unsigned char>(c), FT_LOAD_RENDER);
                benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kLines * kLineLength);
    // The face goes first: closing the library also frees the faces still open in it, after which
    // this handle would be dangling.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}
BENCHMARK(BM_FreeTypeRenderGlyphs);
VP_BENCHMARK_BASELINE(BM_TextOutGlyphs, BM_FreeTypeRenderGlyphs);

// A message posted to a window of another thread, whose loop posts the answer back to a window
// of the first thread: one round trip per iteration, both threads waiting in GetMessageA.
void BM_PostGetRoundTrip(benchmark::State& state) {
    // The static initialiser runs once per process; registering the same class name a second time
    // would fail.
    static const ATOM atom = [] {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.lpszClassName = "BenchRoundTrip";
        return RegisterClassA(&windowClass);
    }();
    static_cast<void>(atom);
    // A window's posted messages go to the queue of the thread that created it, so this window is
    // made on the benchmark thread and its partner inside the echo thread.
    HWND here = CreateWindowExA(0, "BenchRoundTrip", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                nullptr, nullptr);
    std::atomic<HWND> there{nullptr};
    std::thread echo([&] {
        HWND own = CreateWindowExA(0, "BenchRoundTrip", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                   nullptr, nullptr);
        there = own;
        there.notify_one();
        MSG message{};
        // GetMessageA gives 0 for WM_QUIT and -1 for an error, so the comparison with 0 ends the
        // loop on both.
        while (GetMessageA(&message, nullptr, 0, 0) > 0) {
            PostMessageA(here, WM_USER, message.wParam, 0);
        }
        // A window can be destroyed only by the thread that created it, hence here and not after
        // the join.
        DestroyWindow(own);
    });
    // Blocks while the handle is still null, so the first message is not posted before the echo
    // thread has its window.
    there.wait(nullptr);
    MSG message{};
    WPARAM sent = 0;
    for (auto _ : state) {
        // The number travels out in wParam and comes back unchanged, so the check below tells this
        // iteration's answer from any other message.
        PostMessageA(there, WM_USER, ++sent, 0);
        if (GetMessageA(&message, nullptr, 0, 0) <= 0 || message.wParam != sent) {
            state.SkipWithError("the answer did not come back");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    // Reached after an early break too: without it the echo thread would stay in GetMessageA and
    // the join would not return. The window here outlives the join because the echo thread posts
    // to it.
    PostMessageA(there, WM_QUIT, 0, 0);
    echo.join();
    DestroyWindow(here);
}
BENCHMARK(BM_PostGetRoundTrip)->UseRealTime();

// The same round trip through a mutex and two condition variables.
void BM_ConditionPingPong(benchmark::State& state) {
    // One mutex guards all three variables. atEcho hands the turn to the echo thread, ball counts
    // its answers, and done ends it.
    std::mutex mutex;
    std::condition_variable toEcho;
    std::condition_variable toMain;
    uint64_t ball = 0;
    bool atEcho = false;
    bool done = false;
    std::thread echo([&] {
        std::unique_lock lock(mutex);
        while (true) {
            toEcho.wait(lock, [&] { return atEcho || done; });
            if (done) {
                return;
            }
            // Taking the turn back before answering makes one hand-over give one answer; left set,
            // the echo thread would go on counting without waiting.
            atEcho = false;
            ++ball;
            toMain.notify_one();
        }
    });
    for (auto _ : state) {
        std::unique_lock lock(mutex);
        // Read while the lock is held and before the turn is handed over, so the echo thread
        // cannot answer in between. A spurious wake-up finds ball unchanged and waits on.
        const uint64_t before = ball;
        atEcho = true;
        toEcho.notify_one();
        toMain.wait(lock, [&] { return ball != before; });
    }
    {
        // Setting done under the lock keeps it from falling between the echo thread's check of its
        // condition and its going to sleep, where the notification would be lost.
        std::lock_guard lock(mutex);
        done = true;
    }
    toEcho.notify_one();
    echo.join();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConditionPingPong)->UseRealTime();
VP_BENCHMARK_BASELINE(BM_PostGetRoundTrip, BM_ConditionPingPong);

// A whole 1280 x 1024 surface put to the X server and waited for (XPutImage and a round trip),
// under VORPANE_UI=x11 with a display (tests/scripts/with-xvfb.sh runs the program under one).
void BM_PutImageFullScreen(benchmark::State& state) {
    if (std::strcmp(UiBackendName(), "x11") != 0) {
        state.SkipWithError("needs VORPANE_UI=x11 and an X display");
        return;
    }
    static const ATOM atom = [] {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.lpszClassName = "BenchPutImage";
        return RegisterClassA(&windowClass);
    }();
    static_cast<void>(atom);
    HWND window = CreateWindowExA(0, "BenchPutImage", "", WS_POPUP | WS_VISIBLE, 0, 0, 1280, 1024,
                                  nullptr, nullptr, nullptr, nullptr);
    HDC dc = GetDC(window);
    const RECT pixel{0, 0, 1, 1};
    MSG message{};
    MessagePass pass;
    // Handles the messages already waiting after the window was made and shown, so that their work
    // stays out of the timed loop.
    while (pass.Next(&message) != FALSE) {
        DispatchMessageA(&message);
    }
    for (auto _ : state) {
        // One pixel drawn in each corner makes the whole surface the part to put.
        const RECT last{1279, 1023, 1280, 1024};
        FillRect(dc, &pixel, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        FillRect(dc, &last, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        // Called in each iteration so that the put belongs to the drawing just done, rather than
        // several drawings being gathered into one.
        FlushWindowSurfaces();
    }
    state.SetBytesProcessed(state.iterations() * 1280 * 1024 * 4);
    state.SetItemsProcessed(state.iterations());
    ReleaseDC(window, dc);
    DestroyWindow(window);
}
BENCHMARK(BM_PutImageFullScreen)->UseRealTime();

// A page of 169 controls as the parameter pages hold them: 13 rows of 13, labels, edits, check
// boxes, push buttons, drop-down lists, list boxes and etched lines in turn, in dialog units.
constexpr int kControls = 169;

// Builds the template on the first call and returns the same one afterwards. The class and style
// tables run in parallel, indexed by the control's number modulo 7. Control 30 is kind 2, a check
// box, with id 130 in column 4 of row 2, at x = 4 + 4 * 34 = 140 and y = 4 + 2 * 16 = 36. The last
// column ends at 442 and the last row at 208, inside the 450 x 215 dialog.
const DialogResource& ManyControls() {
    static std::vector<DialogItemResource> items = [] {
        static const char* const kClasses[] = {"STATIC",   "EDIT",    "BUTTON", "BUTTON",
                                               "COMBOBOX", "LISTBOX", "STATIC"};
        static const DWORD kStyles[] = {SS_LEFT,
                                        ES_AUTOHSCROLL | WS_TABSTOP,
                                        BS_AUTOCHECKBOX | WS_TABSTOP,
                                        BS_PUSHBUTTON | WS_TABSTOP,
                                        CBS_DROPDOWNLIST | WS_TABSTOP,
                                        LBS_NOTIFY | WS_TABSTOP,
                                        SS_ETCHEDHORZ};
        std::vector<DialogItemResource> made;
        for (int at = 0; at < kControls; ++at) {
            const int kind = at % 7;
            made.push_back(DialogItemResource{kClasses[kind], "Value", static_cast<WORD>(100 + at),
                                              WS_CHILD | WS_VISIBLE | kStyles[kind], 0,
                                              static_cast<short>(4 + (at % 13) * 34),
                                              static_cast<short>(4 + (at / 13) * 16), 30, 12});
        }
        return made;
    }();
    // The template points into the vector's storage, so items must live as long as it does and
    // must not grow afterwards.
    static const DialogResource resource = {WS_POPUP | DS_SETFONT,
                                            0,
                                            0,
                                            0,
                                            450,
                                            215,
                                            "Controls",
                                            nullptr,
                                            8,
                                            "MS Sans Serif",
                                            items.data(),
                                            static_cast<int>(items.size())};
    return resource;
}

// TRUE for WM_INITDIALOG lets the dialog manager set the initial focus; FALSE leaves other
// messages to its default handling.
INT_PTR BenchDialogProc(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

// Making a dialog of 169 controls from its template and painting it once, then destroying it.
void BM_DialogCreateAndPaint(benchmark::State& state) {
    const DialogResource& resource = ManyControls();
    for (auto _ : state) {
        HWND dialog = CreateDialogIndirectParamA(nullptr, &resource, nullptr, &BenchDialogProc, 0);
        // The template has no WS_VISIBLE, so the dialog appears only here, and SW_SHOWNA shows it
        // without activating it. UpdateWindow then asks for the painting at once, as no message
        // loop runs here to bring it later.
        ShowWindow(dialog, SW_SHOWNA);
        UpdateWindow(dialog);
        DestroyWindow(dialog);
    }
    state.SetItemsProcessed(state.iterations() * kControls);
}
BENCHMARK(BM_DialogCreateAndPaint)->Unit(benchmark::kMillisecond);

LRESULT PlainChild(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

// The baseline: the same number of plain child windows (the default procedure, a class brush)
// in the same places, painted once.
void BM_PlainChildrenCreateAndPaint(benchmark::State& state) {
    static const LPCSTR kClass = [] {
        WNDCLASSA registration{};
        registration.lpfnWndProc = &PlainChild;
        // A system colour serves as a class brush when given as its index plus one, which keeps
        // index 0 distinct from no brush.
        registration.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        registration.lpszClassName = "BenchPlainChild";
        RegisterClassA(&registration);
        return "BenchPlainChild";
    }();
    const DialogResource& resource = ManyControls();
    // The dialog base units of the template's font, 8-point "MS Sans Serif": 7 x 14 pixels.
    constexpr int kUnitX = 7;
    // Horizontal dialog units are quarters of the base width and vertical ones eighths of the base
    // height. Control 30 at 140, 36 thus lands at pixel 245, 63, and its 30 x 12 units become 52 x
    // 21 pixels, the half pixel being cut off.
    constexpr int kUnitY = 14;
    for (auto _ : state) {
        HWND top = CreateWindowExA(0, kClass, "Controls", WS_POPUP, 0, 0, 450 * kUnitX / 4,
                                   215 * kUnitY / 8, nullptr, nullptr, nullptr, nullptr);
        for (int at = 0; at < kControls; ++at) {
            const DialogItemResource& item = resource.items[at];
            // For a child window the menu argument carries the control id. The handles are not
            // kept, because destroying the top window destroys its children too.
            CreateWindowExA(0, kClass, item.text, WS_CHILD | WS_VISIBLE, item.x * kUnitX / 4,
                            item.y * kUnitY / 8, item.cx * kUnitX / 4, item.cy * kUnitY / 8, top,
                            reinterpret_cast<HMENU>(static_cast<UINT_PTR>(item.id)), nullptr,
                            nullptr);
        }
        ShowWindow(top, SW_SHOWNA);
        UpdateWindow(top);
        DestroyWindow(top);
    }
    state.SetItemsProcessed(state.iterations() * kControls);
}
BENCHMARK(BM_PlainChildrenCreateAndPaint)->Unit(benchmark::kMillisecond);
VP_BENCHMARK_BASELINE(BM_DialogCreateAndPaint, BM_PlainChildrenCreateAndPaint);

} // namespace
