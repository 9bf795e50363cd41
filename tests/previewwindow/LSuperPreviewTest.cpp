// The Super Preview window on the GL layer: its modes and placement, the pixel format and
// context, hiding and closing; then its texture slots, glyph atlas, text, frame cycle and
// overlay, judged by the textures and pixels the driver gives back.

#include "previewwindow/LSuperPreview.h"

#include "platform/controls/MessageBox.h"
#include "platform/gl/Wgl.h"
#include "platform/user/MessageQueue.h"
#include "platform/user/Screen.h"
#include "previewwindow/LPreviewTextPainter.h"
#include "tests/previewwindow/PreviewWindowFixture.h"
#include "tests/support/ArchiveBytes.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/ScriptedResponder.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace preview_window_test;

// Runs each test against a window object of its own, made in SetUp and dropped in TearDown, with a
// manual tick count in place of real time. Most tests call Open first, which also makes the GL
// context current, so that they can query textures and state with plain gl calls. They then change
// settings through Pars(), build a texture or draw a frame, and read the result from slot and
// glyph records or from captured pixels. The tick count, the display change count and the forced
// pixel format failures live outside the fixture, so tests set them, compare them with an earlier
// value or switch them off again.
class LSuperPreviewTest : public ::testing::Test {
protected:
    // The window's overlay text, painted by a painter of the test's own over the window's atlas,
    // view and record.
    [[nodiscard]] LPreviewTextPainter Text() const {
        // The painter is made anew for each call, so no test keeps one across a reopening of the
        // window. Measuring and drawing need the glyph atlas, so a test calls Open first.
        return LPreviewTextPainter(m_preview->Gl(), m_preview->GetView(), m_preview->Pars());
    }

    // The tick count is set before the window object is made, so whatever an earlier test left in
    // it has no influence on the new one.
    void SetUp() override {
        ManualTicks() = 1000;
        m_preview = MakePreview();
    }
    void TearDown() override { m_preview.reset(); }

    // Opens the window with a client of `width` x `height`.
    void Open(int width = 640, int height = 480) {
        // ASSERT macros need a void function, and a failure leaves only this helper: the calling
        // test goes on to its next line.
        ASSERT_TRUE(OpenClient(*m_preview, width, height));
        // Plain gl calls act on the calling thread's current context, so the tests' own glBind,
        // glGet and matrix calls depend on this line.
        ASSERT_TRUE(m_preview->MakeGlCurrent());
    }

    // Runs one frame at once (paint, swap) and reads the picture.
    PreviewPicture Frame() {
        m_preview->RedrawNow();
        return Capture(*m_preview);
    }

    // A background of `width` x `height` whose pixel (x, y) is (x & 255, y & 255, 128) in blue,
    // green and red, loaded as a PNG file into user background slot `n` with mode 1.
    void LoadBackground(int n, int width, int height) {
        PngSpec spec;
        spec.width = static_cast<png_uint_32>(width);
        spec.height = static_cast<png_uint_32>(height);
        // Three bytes a pixel with no padding between rows: in a picture 300 wide, pixel (5, 1)
        // starts at byte (300 + 5) * 3 = 915.
        spec.rows.resize(static_cast<size_t>(width) * height * 3);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                uint8_t* p = &spec.rows[(static_cast<size_t>(y) * width + x) * 3];
                // The bytes stand in the order red, green, blue, so x ends up in blue. Read back
                // as BGRA, a texel's byte 0 is therefore its x and byte 1 its picture row, which
                // is what the texel checks rely on.
                p[0] = 128;
                p[1] = static_cast<uint8_t>(y & 255);
                p[2] = static_cast<uint8_t>(x & 255);
            }
        }
        const ImageBytes file = EncodePng(spec);
        ASSERT_FALSE(file.empty());
        const XAString<char> bytes = archive_bytes::StringOf(file);
        // The encoded bytes are handed over together with the name; nothing here writes a bg.png
        // to disk.
        const CError error =
            m_preview->Textures().UserBackground(n).LoadFile("bg.png", &bytes, 1, 1, 0, 0, 1);
        ASSERT_FALSE(error.IsError()) << error.GetText().CStr();
        // Mode 1 picks the user's picture only together with a file name that isn't empty; with an
        // empty one GetBackgroundTextureSlot goes to the stream's bitmap instead. Both are
        // therefore set here, after the load.
        LSuperPreviewPars& pars = m_preview->Pars();
        *pars.bgMode[n] = 1;
        *pars.bgFilename[n] = XAString<char>("bg.png");
        // User background n lands in texture slot 14 + n: 0 in slot 14, 1 in slot 15. The result
        // isn't checked here, so a test that needs the texture looks at the slot's valid flag.
        m_preview->Textures().BuildBackgroundTexture(n);
    }

    std::unique_ptr<LSuperPreview> m_preview;
};

// --- Window modes and the context ---

TEST_F(LSuperPreviewTest, FirstOpenPlacesTheClientAt64And64) {
    // With neither parent nor rectangle the window takes its default placement: a client of 320 x
    // 240, and the outer window's corner, not the client's, at (64, 64).
    ASSERT_TRUE(m_preview->Open(nullptr, nullptr));
    const HWND window = m_preview->GetSafeHwnd();
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 320);
    EXPECT_EQ(client.bottom, 240);
    RECT outer{};
    GetWindowRect(window, &outer);
    EXPECT_EQ(outer.left, 64);
    EXPECT_EQ(outer.top, 64);
    EXPECT_EQ(m_preview->GetHandleCopy(), window);
    EXPECT_TRUE(IsWndVisible(m_preview.get()));
    EXPECT_TRUE(m_preview->Gl().IsReady());
    EXPECT_EQ(m_preview->GetView().width, 320);
    char text[64] = {};
    GetWindowTextA(window, text, sizeof(text));
    EXPECT_STREQ(text, "") << "no base title yet";
    m_preview->SetTitle("SuperPreview");
    GetWindowTextA(window, text, sizeof(text));
    EXPECT_STREQ(text, "SuperPreview");
}

// Open has three outcomes, told apart by the window handle: same parent and no rectangle keeps the
// handle, while another parent or a given rectangle yields a new one. A caller must therefore
// fetch the handle again after Open.
TEST_F(LSuperPreviewTest, OpeningAgainRaisesOrRecreates) {
    GlWindow parentA(200, 200);
    GlWindow parentB(200, 200);
    ASSERT_TRUE(m_preview->Open(parentA.window, nullptr));
    const HWND first = m_preview->GetSafeHwnd();
    ASSERT_TRUE(m_preview->Open(parentA.window, nullptr));
    EXPECT_EQ(m_preview->GetSafeHwnd(), first) << "same parent, no rectangle: only raised";
    const HGLRC context = m_preview->Gl().GetContext();
    EXPECT_NE(context, nullptr);

    ASSERT_TRUE(m_preview->Open(parentB.window, nullptr));
    const HWND second = m_preview->GetSafeHwnd();
    EXPECT_NE(second, first) << "another parent re-creates";
    // The old window is destroyed, not hidden, so there is one window for the object at a time.
    EXPECT_FALSE(IsWindow(first));

    // The rectangle is the outer window's in screen coordinates, which is why it is compared with
    // GetWindowRect and not with the client size: 10 to 310 is 300 pixels including the frame.
    const RECT rect{10, 20, 310, 220};
    ASSERT_TRUE(m_preview->Open(parentB.window, &rect));
    EXPECT_NE(m_preview->GetSafeHwnd(), second) << "a rectangle re-creates";
    RECT outer{};
    GetWindowRect(m_preview->GetSafeHwnd(), &outer);
    EXPECT_EQ(outer.left, 10);
    EXPECT_EQ(outer.right, 310);
    EXPECT_TRUE(m_preview->Gl().IsReady()) << "every re-creation rebuilds the context";
    // The placement is remembered: full screen and back returns there.
    ASSERT_TRUE(m_preview->SetFullScreen(true));
    ASSERT_TRUE(m_preview->SetFullScreen(false));
    GetWindowRect(m_preview->GetSafeHwnd(), &outer);
    EXPECT_EQ(outer.left, 10);
    EXPECT_EQ(outer.right, 310);
}

TEST_F(LSuperPreviewTest, CloseOnlyHidesAndTheContextSurvives) {
    Open();
    const HWND window = m_preview->GetSafeHwnd();
    const HGLRC context = m_preview->Gl().GetContext();
    // SendMessage returns only after the window procedure has handled the message, so the state
    // can be checked right away without pumping a queue.
    SendMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_FALSE(IsWndVisible(m_preview.get()));
    EXPECT_EQ(m_preview->Gl().GetContext(), context);
    EXPECT_TRUE(m_preview->Gl().Slot(1).valid);

    // True destroys the window, where false only hides it. The context goes with it, and the slot
    // records must be cleared too: a texture name kept from the dead context would mean nothing in
    // the next one.
    m_preview->DestroyOrHide(true);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(m_preview->Gl().GetContext(), nullptr);
    EXPECT_EQ(m_preview->GetHandleCopy(), nullptr);
    EXPECT_FALSE(m_preview->Gl().Slot(1).valid);
    EXPECT_EQ(m_preview->Gl().Slot(1).name, 0u);
    m_preview->DestroyOrHide(true); // nothing without a window
    Open();                         // a later open makes a new window
}

TEST_F(LSuperPreviewTest, FullScreenChangesTheDisplayModeOnlyForAnotherSize) {
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    Open();
    // The count runs on across tests, so only differences from this value are compared: 0 after
    // full screen at the monitor's size, 1 after 800 x 600, and 2 once the old mode is back, since
    // restoring counts as a change as well.
    const int changes = DisplayChangeCount();
    ASSERT_TRUE(m_preview->OpenFullScreenAt(nullptr, screenWidth, screenHeight));
    EXPECT_TRUE(ShowsFullScreen(*m_preview));
    EXPECT_EQ(DisplayChangeCount(), changes) << "the monitor's own size";
    EXPECT_EQ(m_preview->GetView().width, screenWidth);

    ASSERT_TRUE(m_preview->SetFullScreen(false));
    EXPECT_FALSE(ShowsFullScreen(*m_preview));
    RECT client{};
    GetClientRect(m_preview->GetSafeHwnd(), &client);
    EXPECT_EQ(client.right, 640) << "back at the remembered placement";

    // This step needs a screen whose own size isn't 800 x 600; otherwise no mode change would be
    // due and the count would stay the same.
    ASSERT_TRUE(m_preview->OpenFullScreenAt(nullptr, 800, 600));
    EXPECT_EQ(DisplayChangeCount(), changes + 1);
    EXPECT_TRUE(DisplayModeChanged());
    DEVMODEA mode{};
    DWORD flags = 0;
    ASSERT_TRUE(LastDisplayMode(mode, flags));
    EXPECT_EQ(mode.dmPelsWidth, 800u);
    EXPECT_EQ(mode.dmPelsHeight, 600u);
    EXPECT_EQ(flags, CDS_FULLSCREEN);

    // Hiding a full-screen window leaves full screen, which restores the display mode.
    m_preview->DestroyOrHide(false);
    EXPECT_FALSE(ShowsFullScreen(*m_preview));
    EXPECT_FALSE(DisplayModeChanged());
    EXPECT_EQ(DisplayChangeCount(), changes + 2);
    EXPECT_FALSE(LastDisplayMode(mode, flags)) << "the screen's own size again";
}

TEST_F(LSuperPreviewTest, FrameStylesTopMostAndClientSize) {
    Open(320, 240);
    const HWND window = m_preview->GetSafeHwnd();
    const auto style = [&] { return static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE)); };
    m_preview->CycleFrameStyle();
    // WS_CAPTION consists of two bits, WS_BORDER and WS_DLGFRAME, so the whole mask is compared. A
    // test for zero would also demand that a plain border is gone.
    EXPECT_NE(style() & WS_CAPTION, WS_CAPTION) << "the caption goes first";
    EXPECT_NE(style() & WS_THICKFRAME, 0u);
    m_preview->CycleFrameStyle();
    EXPECT_EQ(style() & WS_THICKFRAME, 0u) << "then the sizing frame";
    m_preview->CycleFrameStyle();
    // The third step brings both parts back, so the styles form a cycle of three: full frame, no
    // caption, no sizing frame.
    EXPECT_EQ(style() & (WS_CAPTION | WS_THICKFRAME), WS_CAPTION | WS_THICKFRAME);

    EXPECT_FALSE(m_preview->IsTopMost());
    // The return value is true for switching on and for switching off alike: it tells that the
    // toggle worked, not the new state, which IsTopMost gives.
    EXPECT_TRUE(m_preview->ToggleTopMost());
    EXPECT_TRUE(m_preview->IsTopMost());
    EXPECT_TRUE(m_preview->ToggleTopMost());
    EXPECT_FALSE(m_preview->IsTopMost());

    // The size is that of the client area, so the frame comes on top of it. The new size must also
    // reach the view, or drawing would go on with the old 320 x 240.
    m_preview->SetClientSize(400, 300);
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 400);
    EXPECT_EQ(client.bottom, 300);
    EXPECT_EQ(m_preview->GetView().width, 400) << "WM_SIZE sets the viewport";
    // A client far larger than the screen still opens (never an abort).
    Open(5000, 4000);
    EXPECT_TRUE(m_preview->Gl().IsReady());
    m_preview->RedrawNow();
}

TEST_F(LSuperPreviewTest, ChoosePixelFormatIsRetriedTenTimes) {
    // Ten failures are survived and eleven are not: one first try and ten retries make eleven
    // calls. With 10 the last call succeeds, with 11 none does.
    gl::test::FailChoosePixelFormat(10);
    ASSERT_TRUE(m_preview->Open(nullptr, nullptr));
    // The window has to be destroyed before the second half. With the same parent and no
    // rectangle, Open would only raise the existing window and never choose a pixel format.
    m_preview->DestroyOrHide(true);

    gl::test::FailChoosePixelFormat(11);
    ScriptedResponder responder;
    ScopedResponder scope(responder);
    EXPECT_FALSE(m_preview->Open(nullptr, nullptr));
    EXPECT_EQ(m_preview->GetSafeHwnd(), nullptr);
    EXPECT_TRUE(responder.Boxes().empty()) << "only SetPixelFormat's failure is shown";
    // The forced failure isn't part of the fixture, so it is set back to 0 here for the tests that
    // follow.
    gl::test::FailChoosePixelFormat(0);
}

TEST_F(LSuperPreviewTest, SetPixelFormatFailureShowsTheBoxAndLeavesNoWindow) {
    ScriptedResponder responder;
    ScopedResponder scope(responder);
    gl::test::FailSetPixelFormat(true);
    EXPECT_FALSE(m_preview->Open(nullptr, nullptr));
    // Switched off directly after the failing Open and before the first ASSERT, since a fatal
    // assertion would otherwise leave the test with the failure still in force for later ones.
    gl::test::FailSetPixelFormat(false);
    EXPECT_EQ(m_preview->GetSafeHwnd(), nullptr);
    EXPECT_EQ(m_preview->GetHandleCopy(), nullptr);
    const std::vector<ScriptedResponder::Box> boxes = responder.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Unexpected OpenGL failure! (471)");
    EXPECT_EQ(boxes[0].caption, "SuperPreview");
    EXPECT_EQ(boxes[0].type & MB_ICONERROR, MB_ICONERROR);
    ASSERT_TRUE(m_preview->Open(nullptr, nullptr)) << "the object stays usable";
}

TEST_F(LSuperPreviewTest, ForcedGenericFormatIsTheGenericOne) {
    // The option must be set before the window opens: the pixel format is chosen during opening,
    // and Windows lets a window's format be set only once.
    m_preview->Pars().o_force_generic_opengl = true;
    Open();
    const int format = GetPixelFormat(m_preview->Gl().GetDeviceContext());
    PIXELFORMATDESCRIPTOR description{};
    ASSERT_NE(DescribePixelFormat(m_preview->Gl().GetDeviceContext(), format, sizeof(description),
                                  &description),
              0);
    // PFD_GENERIC_FORMAT marks a format of the system's own software implementation, so the flag
    // shows that the option and not the driver's preference decided.
    EXPECT_NE(description.dwFlags & PFD_GENERIC_FORMAT, 0u);
    EXPECT_EQ(description.cColorBits, 32);
}

TEST_F(LSuperPreviewTest, ViewportFollowsTheClientSize) {
    Open();
    struct Row {
        int width, height;
        int cw, ch;
    };
    // A client of 0 x 0, as a minimized window has, gives a viewport of 1 x 1, so no later
    // division by the size meets zero. The odd width 641 is kept as it is and not rounded.
    const Row rows[] = {{0, 0, 1, 1}, {640, 480, 640, 480}, {641, 480, 641, 480}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.width << " x " << row.height);
        m_preview->SetViewport(row.width, row.height);
        GLint viewport[4] = {};
        // The driver returns x, y, width and height in this order, hence the indices 2 and 3 for
        // the size.
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[2], row.cw);
        EXPECT_EQ(viewport[3], row.ch);
        EXPECT_EQ(m_preview->GetView().width, row.cw);
    }
    // The loop's last size, 641 x 480, is still set here: the odd width has a half pixel offset,
    // the even height has none.
    EXPECT_GT(m_preview->GetView().halfPixelX, 0.0F);
    EXPECT_EQ(m_preview->GetView().halfPixelY, 0.0F);
    // The GL info line and the extension lines come from the driver.
    EXPECT_NE(m_preview->FrameClock().GetGlInfoLine().find("llvmpipe"), std::string::npos);
    // Walks through the lines, which '\r' separates. The step end + 1 skips the separator; a last
    // line without one sets start to the text's size and ends the loop, and an empty text never
    // enters it.
    for (size_t start = 0; start < m_preview->FrameClock().GetExtensionLines().size();) {
        const size_t end = m_preview->FrameClock().GetExtensionLines().find('\r', start);
        const size_t length =
            (end == std::string::npos ? m_preview->FrameClock().GetExtensionLines().size() : end) -
            start;
        EXPECT_LE(length, 80u);
        start =
            end == std::string::npos ? m_preview->FrameClock().GetExtensionLines().size() : end + 1;
    }
}

// --- Texture slots and backgrounds ---

TEST_F(LSuperPreviewTest, SlotsBuildAsTheTableSays) {
    Open();
    // Slot 0 stands for no texture: building it succeeds, yet its name stays 0. That differs from
    // slot 4, and from the numbers 22 and -1 outside the table, where building reports failure.
    EXPECT_TRUE(m_preview->Textures().BuildTexture(0));
    EXPECT_EQ(m_preview->Gl().Slot(0).name, 0u);
    EXPECT_FALSE(m_preview->Textures().BuildTexture(4));
    EXPECT_FALSE(m_preview->Gl().Slot(4).valid);
    EXPECT_FALSE(m_preview->Textures().BuildTexture(22));
    EXPECT_FALSE(m_preview->Textures().BuildTexture(-1));
    EXPECT_FALSE(m_preview->Textures().BuildTexture(6)) << "no stream bitmap";
    EXPECT_FALSE(m_preview->Textures().BuildTexture(14)) << "no background";
    // Nothing in this test has built these slots yet, so opening the window must have done it.
    for (int slot : {1, 2, 5}) {
        SCOPED_TRACE(slot);
        EXPECT_TRUE(m_preview->Gl().Slot(slot).valid);
        EXPECT_NE(m_preview->Gl().Slot(slot).name, 0u);
    }
    // One slot that can't be built makes the overall result false although the others are built,
    // so false here doesn't mean that the textures are unusable, as the checks below show.
    EXPECT_FALSE(m_preview->Textures().BuildAllTextures()) << "slot 4 never builds";

    // The beam profile: 512 x 256, its centre texel 255, its edges 0.
    const LTextureSlot& beam = m_preview->Gl().Slot(5);
    EXPECT_EQ(beam.textureWidth, 512);
    EXPECT_EQ(beam.textureHeight, 256);
    m_preview->Gl().Bind(5);
    std::vector<uint8_t> alpha(512 * 256);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_ALPHA, GL_UNSIGNED_BYTE, alpha.data());
    // One byte a texel, so texel (x, y) is at y * 512 + x. Row 128, column 256 is the centre; the
    // next two lines take the middle of the first row and of the first column.
    EXPECT_EQ(alpha[128 * 512 + 256], 255);
    EXPECT_EQ(alpha[0 * 512 + 256], 0);
    EXPECT_EQ(alpha[128 * 512 + 0], 0);
    // The dot: 32 x 32, brightest at its centre, dark corners.
    const LTextureSlot& dot = m_preview->Gl().Slot(2);
    EXPECT_EQ(dot.textureWidth, 32);
    m_preview->Gl().Bind(2);
    std::vector<uint8_t> spot(32 * 32);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_ALPHA, GL_UNSIGNED_BYTE, spot.data());
    EXPECT_GE(spot[16 * 32 + 16], 240);
    EXPECT_EQ(spot[0], 0);
}

TEST_F(LSuperPreviewTest, FiltersAndMipmaps) {
    Open();
    struct Row {
        bool mipmap, bi, tri;
        GLint mag, min;
    };
    // With mipmaps the magnifying filter is linear in each row, and the two options only choose
    // the minifying one. Without mipmaps the bilinear option decides both filters.
    const Row rows[] = {
        {true, false, false, GL_LINEAR, GL_NEAREST_MIPMAP_NEAREST},
        {true, true, false, GL_LINEAR, GL_NEAREST_MIPMAP_LINEAR},
        {true, false, true, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR},
        {false, false, false, GL_NEAREST, GL_NEAREST},
        {false, true, false, GL_LINEAR, GL_LINEAR},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.mipmap << row.bi << row.tri);
        m_preview->Pars().o_texture_mipmap = row.mipmap;
        m_preview->Pars().o_texture_bi_linear = row.bi;
        m_preview->Pars().o_texture_tri_linear = row.tri;
        // The texture is built again for each row, after the options are set, because the filters
        // belong to the texture object.
        ASSERT_TRUE(m_preview->Textures().BuildTexture(5));
        m_preview->Gl().Bind(5);
        GLint mag = 0;
        GLint min = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
        EXPECT_EQ(mag, row.mag);
        EXPECT_EQ(min, row.min);
        GLint levelWidth = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &levelWidth);
        // Level 1 of a texture 512 wide is 256 wide; a level that was never defined reports 0. The
        // rows with mipmaps come first, so the later ones also prove that a rebuild leaves no
        // level of the earlier texture behind.
        EXPECT_EQ(levelWidth, row.mipmap ? 256 : 0);
    }
}

TEST_F(LSuperPreviewTest, BackgroundIsUploadedPowerOfTwoAndFlipped) {
    Open();
    m_preview->Pars().o_texture_mipmap = false;
    LoadBackground(0, 300, 200);
    // 300 x 200 is raised to the next powers of two, 512 x 256, while dataWidth and dataHeight
    // keep the picture's real size. Drawing needs both to leave out the padding.
    const LTextureSlot& slot = m_preview->Gl().Slot(14);
    ASSERT_TRUE(slot.valid);
    EXPECT_EQ(slot.textureWidth, 512);
    EXPECT_EQ(slot.textureHeight, 256);
    EXPECT_EQ(slot.dataWidth, 300);
    EXPECT_EQ(slot.dataHeight, 200);
    m_preview->Gl().Bind(14);
    std::vector<uint8_t> texels(512 * 256 * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
    const auto texel = [&](int x, int y) {
        return &texels[(static_cast<size_t>(y) * 512 + x) * 4];
    };
    // Texture row 0 is the picture's bottom row (199); row 199 its top (0).
    EXPECT_EQ(texel(5, 0)[0], 5);
    EXPECT_EQ(texel(5, 0)[1], 199);
    EXPECT_EQ(texel(5, 199)[1], 0);
    EXPECT_EQ(texel(5, 199)[3], 255);
    // Column 299 is the picture's last, and 299 & 255 is 43. Column 300 and row 200 are the first
    // ones beyond the picture and must be transparent.
    EXPECT_EQ(texel(299, 10)[0], 299 & 255);
    EXPECT_EQ(texel(300, 10)[3], 0) << "padding";
    EXPECT_EQ(texel(5, 200)[3], 0) << "missing rows";
    EXPECT_EQ(m_preview->Textures().GetBackgroundTextureSlot(0), 14);
    *m_preview->Pars().bgMode[0] = 0;
    // Mode 0 gives slot 0, no texture, although slot 14 still holds the picture. An index below
    // the range is answered the same way and needs no check by the caller.
    EXPECT_EQ(m_preview->Textures().GetBackgroundTextureSlot(0), 0);
    EXPECT_EQ(m_preview->Textures().GetBackgroundTextureSlot(-1), 0);
}

TEST_F(LSuperPreviewTest, StreamBitmapsAndTheirProtection) {
    Open();
    LoadBackground(0, 16, 16);
    // The stream's bitmap 0, from the same bytes as the user's background.
    const XAString<char> png = m_preview->Textures().UserBackground(0).GetImageBytes();
    ASSERT_FALSE(
        m_preview->Textures().StreamBitmap(0).LoadFile("s.png", &png, 1, 1, 0, 0, 1).IsError());
    // The first argument is the number of bitmaps the stream has, the second its protections.
    // Stream bitmap n belongs to slot 6 + n, so with a count of 1 slot 6 can be built and slot 7
    // can't.
    m_preview->Textures().SetStreamBitmapInfo(1, 0);
    ASSERT_TRUE(m_preview->Textures().BuildTexture(6));
    EXPECT_FALSE(m_preview->Textures().BuildTexture(7)) << "beyond the stream's bitmap count";
    struct Row {
        const char* name;
        int mode;
        const char* file;
        uint32_t protections;
        int slot;
    };
    // Without protection the mode decides, and the file name matters only in mode 1. A protection
    // value of 1 covers background 0 and wins over both: even mode 0, which would give slot 0,
    // then yields the stream's slot 6.
    const Row rows[] = {
        {"the user's file", 1, "bg.png", 0, 14},
        {"mode 1 without a file name: the stream's", 1, "", 0, 6},
        {"the stream's own", 2, "bg.png", 0, 6},
        {"off", 0, "bg.png", 0, 0},
        {"protected: the stream's whatever the mode", 1, "bg.png", 1, 6},
        {"protected, off", 0, "bg.png", 1, 6},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        *m_preview->Pars().bgMode[0] = row.mode;
        *m_preview->Pars().bgFilename[0] = XAString<char>(row.file);
        // Mode, name and protection are all set anew in each pass, so no row depends on the one
        // before it.
        m_preview->Textures().SetStreamBitmapInfo(1, row.protections);
        EXPECT_EQ(m_preview->Textures().GetBackgroundTextureSlot(0), row.slot);
    }
    EXPECT_EQ(m_preview->Textures().GetBackgroundTextureSlot(5), 0) << "slot 11 holds nothing";
}

TEST_F(LSuperPreviewTest, BackgroundPositionsAgainstTheEdges) {
    Open();
    // These options come before LoadBackground because the build there applies them. With the
    // nearest filter the picture's edge isn't blended with its surroundings, so the lit columns
    // end sharply.
    m_preview->Pars().o_texture_mipmap = false;
    m_preview->Pars().o_texture_bi_linear = false;
    m_preview->Pars().o_texture_tri_linear = false;
    // Overlay text would count as lit pixels, so all of it is off.
    m_preview->FrameClock().ShowInfos(false, false, false);
    LoadBackground(0, 64, 64);
    *m_preview->Pars().bgSizeX[0] = 0.25F;
    *m_preview->Pars().bgSizeY[0] = 0.25F;
    // The image fits the height (480 px): at a quarter it is 120 px square.
    struct Row {
        float position;
        int left, right; // the lit columns' first and last
    };
    // Positions far outside are held at the window's edge, so the whole image stays visible: 520
    // to 639 and 0 to 119 are both 120 columns. At 0 it is centred, starting at (640 - 120) / 2 =
    // 260.
    const Row rows[] = {{10.0F, 520, 639}, {-10.0F, 0, 119}, {0.0F, 260, 379}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.position);
        *m_preview->Pars().bgPosX[0] = row.position;
        const PreviewPicture picture = Frame();
        ASSERT_EQ(picture.width, 640);
        int first = -1;
        int last = -1;
        for (int x = 0; x < picture.width; ++x) {
            if (picture.Lit(x, 240)) {
                // first keeps the first lit column and last moves on to the latest one; both stay
                // -1 if the row is dark.
                first = first < 0 ? x : first;
                last = x;
            }
        }
        EXPECT_NEAR(first, row.left, 1);
        EXPECT_NEAR(last, row.right, 1);
        // The image covers rows 180 to 299. Row 181 lies inside and row 178 outside, which leaves
        // a pixel of tolerance at the upper edge.
        EXPECT_TRUE(picture.Lit((row.left + row.right) / 2, 240 - 59));
        EXPECT_FALSE(picture.Lit((row.left + row.right) / 2, 240 - 62));
    }
    // Drags convert by the position unit.
    float fx = 0.0F;
    float fy = 0.0F;
    ASSERT_TRUE(m_preview->Textures().GetBackgroundDragScale(0, 64.0F, 32.0F, fx, fy));
    EXPECT_GT(fx, 0.0F);
    // The drag is 64 by 32 pixels and both sizes are equal, so a pixel counts the same on both
    // axes and y comes to half of x.
    EXPECT_FLOAT_EQ(fy, fx / 2.0F);
    // Background 1 has no picture: the call reports failure and sets the results to 0, so the
    // values from the call before don't survive in them.
    EXPECT_FALSE(m_preview->Textures().GetBackgroundDragScale(1, 1.0F, 1.0F, fx, fy));
    EXPECT_EQ(fx, 0.0F);
    // A graphics size of 0 still draws (its aspect taken as 1).
    m_preview->Pars().o_graphics_size_y = 0.0F;
    *m_preview->Pars().bgPosX[0] = 0.0F;
    EXPECT_TRUE(Frame().Lit(320, 240));
    ASSERT_TRUE(m_preview->Textures().GetBackgroundDragScale(0, 64.0F, 32.0F, fx, fy));
    EXPECT_TRUE(std::isfinite(fx));
}

TEST_F(LSuperPreviewTest, ExtremeBackgroundSizes) {
    Open();
    // All sides are powers of two already, so the texture must take them unchanged, including
    // sides of 1 and a ratio of 2048 to 1.
    for (const auto& [width, height] : {std::pair{1, 1}, std::pair{8192, 4}, std::pair{4, 8192}}) {
        SCOPED_TRACE(width);
        LoadBackground(1, width, height);
        const LTextureSlot& slot = m_preview->Gl().Slot(15);
        ASSERT_TRUE(slot.valid);
        EXPECT_EQ(slot.textureWidth, width);
        EXPECT_EQ(slot.textureHeight, height);
        // The picture isn't examined: the frame only has to be drawn without a failure.
        Frame();
    }
}

// --- Glyph atlas and text ---

TEST_F(LSuperPreviewTest, GlyphAtlasHoldsEveryGlyphInsideItsSide) {
    Open();
    const LTextureSlot& atlas = m_preview->Gl().Slot(1);
    ASSERT_TRUE(atlas.valid);
    EXPECT_EQ(atlas.textureWidth, 512);
    EXPECT_EQ(atlas.textureHeight, 512);
    EXPECT_FALSE(m_preview->Gl().Glyph(1).present) << "control codes have no glyph";
    EXPECT_TRUE(m_preview->Gl().Glyph('A').present);
    EXPECT_GE(m_preview->Gl().GetLineHeight(), 16);
    for (int code = 0; code < 256; ++code) {
        const LGlyph& glyph = m_preview->Gl().Glyph(code);
        if (!glyph.present) {
            continue;
        }
        SCOPED_TRACE(code);
        // The four values are left, top, right and bottom as fractions of the atlas side, so
        // anything outside 0 to 1 would reach beyond the texture.
        for (int i = 0; i < 4; ++i) {
            ASSERT_GE(glyph.plain[i], 0.0F);
            ASSERT_LE(glyph.plain[i], 1.0F);
            ASSERT_GE(glyph.halo[i], 0.0F);
            ASSERT_LE(glyph.halo[i], 1.0F) << "the last halo glyph stays inside the atlas";
        }
    }
    // The atlas holds the glyph's green byte: 'A' has lit texels inside its plain rectangle.
    m_preview->Gl().Bind(1);
    std::vector<uint8_t> alpha(512 * 512);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_ALPHA, GL_UNSIGNED_BYTE, alpha.data());
    const LGlyph& a = m_preview->Gl().Glyph('A');
    int lit = 0;
    // Multiplying by the side of 512 turns the fractions back into texel positions: 0.25 becomes
    // column or row 128.
    for (int y = static_cast<int>(a.plain[1] * 512); y < static_cast<int>(a.plain[3] * 512); ++y) {
        for (int x = static_cast<int>(a.plain[0] * 512); x < static_cast<int>(a.plain[2] * 512);
             ++x) {
            lit += alpha[static_cast<size_t>(y) * 512 + x] > 128 ? 1 : 0;
        }
    }
    EXPECT_GT(lit, 10);
}

TEST_F(LSuperPreviewTest, MeasureTextLinesHaloAndAbsentGlyphs) {
    Open();
    // The expected sizes are put together from the atlas's own measures, since the glyph widths
    // depend on the font.
    const int lh = m_preview->Gl().GetLineHeight();
    const int wA = m_preview->Gl().Glyph('A').width;
    const int wB = m_preview->Gl().Glyph('B').width;
    struct Row {
        const char* text;
        bool halo;
        int width, height;
    };
    // The halo adds two pixels a glyph, so 4 for "AB". "\r\n", "\r" and "\n" each count as one
    // line break, and a break at the very end adds no line. The literal with \x01 is split because
    // B is a hex digit: unsplit, the escape would read as the single character 0x1B.
    const Row rows[] = {
        {"", true, 0, 0},
        {"AB", false, wA + wB, lh},
        {"AB", true, wA + wB + 4, lh},
        {"A\x01"
         "B",
         false, wA + wB, lh},
        {"A\r\nB", false, wA, 2 * lh},
        {"A\rB", false, wA, 2 * lh},
        {"A\nB", false, wA, 2 * lh},
        {"A\r\n", false, wA, lh},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(std::string(row.text)) + (row.halo ? " halo" : ""));
        // Starting from -1 makes a call that leaves its results untouched fail, even for the empty
        // text, where 0 is expected.
        int width = -1;
        int height = -1;
        Text().MeasureText(row.text, width, height, row.halo);
        EXPECT_EQ(width, std::max(row.width, 0));
        EXPECT_EQ(height, row.height);
    }
    m_preview->Pars().o_draw_text_shadow = false;
    int width = 0;
    int height = 0;
    Text().MeasureText("AB", width, height, true);
    EXPECT_EQ(width, wA + wB) << "halo asked but switched off";
}

// The lit columns of one row of text drawn at the top left.
std::vector<int> LitColumns(const PreviewPicture& picture, int y) {
    // The columns are collected from left to right, so front() is the leftmost and back() the
    // rightmost. A dark row gives an empty list, on which neither may be called.
    std::vector<int> columns;
    for (int x = 0; x < picture.width; ++x) {
        if (picture.Lit(x, y)) {
            columns.push_back(x);
        }
    }
    return columns;
}

TEST_F(LSuperPreviewTest, DrawTextAdvancesAndSnaps) {
    Open();
    m_preview->FrameClock().ShowInfos(false, false, false);
    m_preview->Pars().o_draw_text_shadow = false;
    const auto draw = [&](const char* text, float x, bool halo) {
        // The text has to be drawn after Render and before the buffers are swapped: only then does
        // it lie over the finished frame and appear in the captured picture.
        m_preview->Render();
        glMatrixMode(GL_MODELVIEW);
        Text().DrawText(x, 0.0F, text, RGB(255, 255, 255), halo);
        SwapBuffers(m_preview->Gl().GetDeviceContext());
        return Capture(*m_preview);
    };
    // The size of one pixel in the view's units, so s / 3 is an offset of a third of a pixel.
    const float s = m_preview->GetView().pixelSize;
    // The origin snaps up to the next pixel: a third of a pixel moves the text one whole pixel.
    const PreviewPicture exact = draw("I", 0.0F, false);
    const PreviewPicture between = draw("I", s / 3.0F, false);
    // Finds the topmost lit row of the letter. The comparisons below all use the row three further
    // down, so they measure the same part of the letter in each picture.
    int rowExact = -1;
    for (int y = 0; y < exact.height && rowExact < 0; ++y) {
        if (!LitColumns(exact, y).empty()) {
            rowExact = y;
        }
    }
    ASSERT_GE(rowExact, 0);
    const int x0 = LitColumns(exact, rowExact + 3).front();
    EXPECT_EQ(LitColumns(between, rowExact + 3).front(), x0 + 1);
    // An absent glyph neither draws nor advances.
    const PreviewPicture two = draw("II", 0.0F, false);
    const PreviewPicture gap = draw("I\x01I", 0.0F, false);
    EXPECT_EQ(LitColumns(two, rowExact + 3), LitColumns(gap, rowExact + 3));
    // With the halo on, each glyph advances one pixel further (MeasureText counts two).
    m_preview->Pars().o_draw_text_shadow = true;
    const PreviewPicture haloTwo = draw("II", 0.0F, true);
    const std::vector<int> plain = LitColumns(two, rowExact + 3);
    const std::vector<int> halo = LitColumns(haloTwo, rowExact + 3);
    ASSERT_FALSE(plain.empty());
    ASSERT_FALSE(halo.empty());
    // Only the first glyph's advance lies before the second glyph, so the last lit column moves by
    // one pixel and not by two.
    EXPECT_EQ(halo.back() - plain.back(), 1);
}

// --- Frame cycle ---

TEST_F(LSuperPreviewTest, RatesOnAManualClock) {
    Open();
    m_preview->FrameClock().ShowInfos(true, true, true);
    ManualTicks() = 5000;
    m_preview->BeginFrame(-1);
    m_preview->BeginFrame(-1);
    // No time has passed between the two frames, so the rate takes its upper limit of 999.9
    // instead of dividing by zero.
    EXPECT_FLOAT_EQ(m_preview->FrameClock().GetPcRate(), 999.9F) << "two frames in one tick";
    ManualTicks() += 10;
    m_preview->BeginFrame(-1);
    // A tick is a hundredth of a second: one frame in 10 ticks is one in 0.1 s, so 10 a second.
    EXPECT_FLOAT_EQ(m_preview->FrameClock().GetPcRate(), 10.0F);

    // The laser rate: measured images, restarted after a pause of more than 24 ticks.
    const auto frame = [&](int advance, float duration) {
        ManualTicks() += advance;
        m_preview->BeginFrame(-1);
        m_preview->FrameClock().RaiseImageDuration(duration);
        m_preview->EndFrame();
        return m_preview->FrameClock().GetLaserRate();
    };
    EXPECT_FLOAT_EQ(frame(30, 0.01F), 100.0F) << "a restart measures at once";
    EXPECT_FLOAT_EQ(frame(1, 0.02F), 100.0F) << "0.03 s accumulated: not yet 0.25";
    // The image that caused the restart isn't in this sum: 0.02 + 0.25 = 0.27 s for two images,
    // about 7.4 a second. The sum has now passed 0.25 s, so the rate is renewed.
    EXPECT_FLOAT_EQ(frame(1, 0.25F), 2.0F / 0.27F) << "two images since the restart";
    EXPECT_FLOAT_EQ(frame(25, 0.0F), 0.0F) << "no images";
    EXPECT_FLOAT_EQ(frame(25, 0.5F), 2.0F) << "restarted after 25 ticks";
    // One image of 0.0001 s would be 10000 a second, so the limit applies here too.
    EXPECT_FLOAT_EQ(frame(25, 0.0001F), 999.9F) << "capped";
}

TEST_F(LSuperPreviewTest, EditDisplayShowsTheSizeForOneSecond) {
    Open();
    m_preview->FrameClock().ShowInfos(true, false, false);
    ManualTicks() = 2000;
    // Setting the viewport starts the display period, so the clock must already stand at 2000: the
    // end of the period below is counted from there.
    m_preview->SetViewport(640, 480);
    m_preview->RedrawNow();
    EXPECT_EQ(m_preview->FrameClock().GetFrameInfoText(), "640 x 480");
    EXPECT_NE(m_preview->FrameClock().GetTimerId(), 0u)
        << "the edit display keeps the timer running";

    // The size and the scanner position are added only while they differ from their defaults, here
    // 1 and 0. Each is put back before the next check so that the texts don't mix.
    m_preview->Pars().o_graphics_size_x = 1.5F;
    m_preview->RedrawNow();
    EXPECT_EQ(m_preview->FrameClock().GetFrameInfoText(), "640 x 480  Size: 1.500, 1.000");
    m_preview->Pars().o_graphics_size_x = 1.0F;
    m_preview->Pars().o_scanner_pos_y = -0.25F;
    m_preview->RedrawNow();
    EXPECT_EQ(m_preview->FrameClock().GetFrameInfoText(), "640 x 480  ScanPos: 0.000, -0.250");
    m_preview->Pars().o_scanner_pos_y = 0.0F;

    ManualTicks() = 2100;
    m_preview->RedrawNow();
    EXPECT_EQ(m_preview->FrameClock().GetFrameInfoText(), "640 x 480") << "100 ticks: still shown";
    ManualTicks() = 2101;
    m_preview->RedrawNow();
    EXPECT_EQ(m_preview->FrameClock().GetFrameInfoText(), "");
    EXPECT_EQ(m_preview->FrameClock().GetTimerId(), 0u) << "nothing else moves: the timer stops";

    // The size display has run out by now, so the GL information is the whole text and can be
    // compared as such.
    m_preview->FrameClock().SetGlInfoLevel(1);
    m_preview->RedrawNow();
    EXPECT_EQ(m_preview->FrameClock().GetFrameInfoText(), m_preview->FrameClock().GetGlInfoLine());
    m_preview->FrameClock().SetGlInfoLevel(2);
    m_preview->RedrawNow();
    EXPECT_EQ(m_preview->FrameClock().GetFrameInfoText(),
              m_preview->FrameClock().GetGlInfoLine() + "\r" +
                  m_preview->FrameClock().GetExtensionLines());
}

TEST_F(LSuperPreviewTest, TimerRunsOnlyWhileSomethingMoves) {
    Open();
    m_preview->FrameClock().ShowInfos(false, false, false);
    struct Row {
        const char* name;
        int fogForce;
        float fogIntensity;
        bool drawFromZdv;
        bool runs;
    };
    // Fog keeps the timer running only with force 1 and an intensity that isn't negligible: 0.5
    // does, 0.001 doesn't, and force 2 doesn't even at 9. The last row follows a running one and
    // so shows that the timer also stops again.
    const Row rows[] = {
        {"still", 0, 1.0F, false, false},
        {"moving fog", 1, 0.5F, false, true},
        {"faint fog", 1, 0.001F, false, false},
        {"fog force 2", 2, 9.0F, false, false},
        {"draw from the host", 0, 0.0F, true, true},
        {"still again", 0, 0.0F, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_preview->Pars().o_fog_force = row.fogForce;
        m_preview->Pars().o_fog_intensity = row.fogIntensity;
        m_preview->Pars().o_draw_from_zdv = row.drawFromZdv;
        m_preview->RedrawNow();
        EXPECT_EQ(m_preview->FrameClock().GetTimerId() != 0, row.runs);
    }
    // A running timer's ticks draw frames, on the manual clock.
    m_preview->Pars().o_draw_from_zdv = true;
    m_preview->RedrawNow();
    ASSERT_NE(m_preview->FrameClock().GetTimerId(), 0u);
    const HWND window = m_preview->GetSafeHwnd();
    // The tick is sent by hand, so the test doesn't wait for a real timer.
    SendMessageA(window, WM_TIMER, kSuperPreviewTimerId, 0);
    EXPECT_TRUE(m_preview->FrameClock().IsFrameRendered());
    // Releasing the context stops it.
    m_preview->ReleaseGl();
    EXPECT_EQ(m_preview->FrameClock().GetTimerId(), 0u);
}

TEST_F(LSuperPreviewTest, FogOffsetStaysInsideForHugeSpeeds) {
    Open();
    m_preview->FrameClock().ShowInfos(false, false, false);
    ManualTicks() = 3000;
    m_preview->BeginFrame(-1);
    EXPECT_EQ(m_preview->FrameClock().GetFrameStep(), 0.0F) << "the first frame after the last one";
    // The settings aren't reset between the twelve frames, so the offset keeps adding up. At a
    // speed of a million, taking off 1 just once would leave it far outside, and the negative
    // speed tests the lower end likewise.
    for (float speed : {1e6F, -1e6F, 0.05F}) {
        for (int advance : {1, 7, 100, 100000}) {
            SCOPED_TRACE(testing::Message() << speed << " at " << advance);
            m_preview->Pars().o_fog_speed = speed;
            ManualTicks() += advance;
            m_preview->BeginFrame(-1);
            // The step is capped at 1 even when 100000 ticks, a thousand seconds, have passed
            // since the last frame.
            EXPECT_LE(m_preview->FrameClock().GetFrameStep(), 1.0F);
            for (int axis = 0; axis < 3; ++axis) {
                EXPECT_GE(m_preview->FrameClock().GetFogOffset()[axis], 0.0F);
                EXPECT_LE(m_preview->FrameClock().GetFogOffset()[axis], 1.0F);
            }
        }
    }
}

// --- Overlay ---

TEST_F(LSuperPreviewTest, OverlayTextOnlyInsideTheTopLeftBox) {
    Open();
    m_preview->FrameClock().ShowInfos(true, false, false);
    ManualTicks() = 4000;
    // Starts the size display at tick 4000; without it there would be no text to find.
    m_preview->SetViewport(640, 480);
    const PreviewPicture picture = Frame();
    ASSERT_EQ(m_preview->FrameClock().GetFrameInfoText(), "640 x 480");
    int width = 0;
    int height = 0;
    Text().MeasureText("640 x 480", width, height, true);
    int lit = 0;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            if (!picture.Lit(x, y)) {
                continue;
            }
            ++lit;
            // The text starts at (4, 2), and each side of the measured box gets one pixel of
            // tolerance.
            ASSERT_GE(x, 4 - 1) << y;
            ASSERT_LE(x, 4 + width + 1) << y;
            ASSERT_GE(y, 2 - 1) << x;
            ASSERT_LE(y, 2 + height + 1) << x;
        }
    }
    // An empty picture would pass the box checks, so a fair number of lit pixels is demanded as
    // well.
    EXPECT_GT(lit, 50);
    // Without "DisplayInfos" nothing is drawn.
    m_preview->FrameClock().ShowInfos(false, false, false);
    const PreviewPicture off = Frame();
    // Four bytes a pixel: the three colours are joined with OR and must all be 0, while the fourth
    // byte is left out. i / 4 names the pixel in a failure message.
    for (size_t i = 0; i < off.pixels.size(); i += 4) {
        ASSERT_EQ(off.pixels[i] | off.pixels[i + 1] | off.pixels[i + 2], 0) << i / 4;
    }
}

// At 320 x 240 the GL information of level 2 is longer than the window is high and wider than
// it is wide: the top-left block stops at the last whole line above the PC rate, so nothing of it
// stands in the rate's rows, and its lines end at the right edge.
TEST_F(LSuperPreviewTest, InfoLinesStopAboveTheRateText) {
    Open(320, 240);
    m_preview->FrameClock().ShowInfos(true, true, false);
    m_preview->FrameClock().SetGlInfoLevel(2);
    ManualTicks() = 7000;
    const PreviewPicture picture = Frame();
    ASSERT_EQ(picture.width, 320);
    ASSERT_EQ(picture.height, 240);
    const int lineHeight = m_preview->Gl().GetLineHeight();
    ASSERT_GT(lineHeight, 0);
    ASSERT_GT(CountTextLines(m_preview->FrameClock().GetFrameInfoText().c_str()) * lineHeight, 240)
        << "the information must be longer than the window for this test";
    // The rate's cell: its bottom 4 pixels above the bottom edge, right-aligned 2 pixels from the
    // right edge, at most five characters wide.
    const int rateTop = 240 - 4 - lineHeight;
    int rateWidth = 0;
    int rateHeight = 0;
    // The rate is limited to 999.9, so this text gives the widest cell it can need; the halo is
    // measured too because it takes room.
    Text().MeasureText("999.9", rateWidth, rateHeight, true);
    const int rateLeft = 320 - 2 - rateWidth - 1;
    int lowestInfo = -1;
    bool rightEdgeReached = false;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            if (!picture.Lit(x, y) || (x >= rateLeft && y >= rateTop)) {
                continue; // The rate.
            }
            ASSERT_LT(y, rateTop) << "information over the rate's rows at x " << x;
            lowestInfo = std::max(lowestInfo, y);
            rightEdgeReached = rightEdgeReached || x == picture.width - 1;
        }
    }
    // The opposite limit: a block cut off much too early would also keep clear of the rate. With a
    // line height of 16 and a top at 220, it must reach row 188 or lower.
    EXPECT_GE(lowestInfo, rateTop - 2 * lineHeight) << "the block fills the room it has";
    EXPECT_TRUE(rightEdgeReached) << "long lines run to the right edge";
}

TEST_F(LSuperPreviewTest, PcRateAtTheBottomRight) {
    Open();
    m_preview->FrameClock().ShowInfos(true, true, false);
    // The window was opened at tick 1000, so its size display has long run out at 6000 and leaves
    // the top left dark. The rate is then the only text.
    ManualTicks() = 6000;
    const PreviewPicture picture = Frame();
    bool bottomRight = false;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            if (picture.Lit(x, y)) {
                ASSERT_GT(x, picture.width / 2);
                ASSERT_GT(y, picture.height / 2);
                bottomRight = true;
            }
        }
    }
    // The loop's checks also hold for a dark picture; this makes sure that something was drawn at
    // all.
    EXPECT_TRUE(bottomRight);
}

} // namespace
