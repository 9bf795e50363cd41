// The fog volume of texture slot 3 on the real driver: 3-D or the slice by the switches and the
// driver, the program-wide cache and its files in a temporary application-data folder, the
// generation with its progress box and "&Abort", and the fog fan's pixels.

#include "platform/gl/Wgl.h"
#include "platform/user/Input.h"
#include "platform/user/MessageQueue.h"
#include "preview/LSuperPreviewParsGlobals.h"
#include "previewwindow/LPerlinMsgBox.h"
#include "previewwindow/LSuperPreview.h"
#include "tests/previewwindow/PreviewImageBuilder.h"
#include "tests/previewwindow/PreviewWindowFixture.h"
#include "tests/support/ArchiveBytes.h"
#include "tests/support/TempFolder.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

using namespace preview_window_test;

constexpr uint32_t kFogRed = 0xFF0000;

// A driver whose proxy refuses every 3-D size.
void APIENTRY RefusingTexImage3D(GLenum target, GLint level, GLint internalFormat, GLsizei, GLsizei,
                                 GLsizei, GLint border, GLenum format, GLenum type,
                                 const void* pixels) {
    glTexImage3D(target, level, internalFormat, 0, 0, 0, border, format, type, pixels);
}

// A cache file of nx x ny x nz whose slices hold the bytes `slices` (one per slice, repeated).
Bytes FogCacheFile(int nx, int ny, int nz, std::initializer_list<uint8_t> slices) {
    archive_bytes::MemoryArchive out(0);
    out.WriteVersion(0, 0);
    out.WriteCount(nx);
    out.WriteCount(ny);
    out.WriteCount(nz);
    out.WriteCount(nx * ny * nz);
    Bytes bytes = archive_bytes::BytesOf(out.GetString());
    const std::vector<uint8_t> values(slices);
    for (int z = 0; z < nz; ++z) {
        bytes.insert(bytes.end(), static_cast<size_t>(nx) * ny, values[z % values.size()]);
    }
    return bytes;
}

class SuperPreviewFogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_appData.Path().empty());
        setenv("VORPANE_LOCAL_APPDATA", m_appData.Path().c_str(), 1);
        ResetFog();
        ManualTicks() = 1000;
    }
    void TearDown() override {
        m_preview.reset();
        ResetFog();
        unsetenv("VORPANE_LOCAL_APPDATA");
    }
    static void ResetFog() {
        FogNoiseCache().Clear();
        SetFogGenerationAborted(false);
        SetFogCacheFromFile(false);
        gl::test::OverrideProcAddress(nullptr, nullptr);
    }

    // A window with the fog switches and a plain shaping (no clouds, gain 1, structure 1), so
    // texels are the noise bytes.
    void Open(bool fog3d, bool small, HWND owner = nullptr) {
        m_preview = MakePreview();
        LSuperPreviewPars& pars = m_preview->Pars();
        pars.o_fog_3d = fog3d;
        pars.o_fog_3d_64 = small;
        pars.o_fog_clouds = false;
        pars.o_fog_mul = 1.0F;
        pars.o_fog_structure = 1.0F;
        ASSERT_TRUE(OpenClient(*m_preview, 320, 240, 100, 100, owner));
        ASSERT_TRUE(m_preview->MakeGlCurrent());
    }
    const LTextureSlot& Fog() const { return m_preview->Gl().Slot(3); }

    // The texels of slot 3 as the driver holds them.
    std::vector<uint8_t> Texels() {
        const LTextureSlot& s = Fog();
        std::vector<uint8_t> texels(static_cast<size_t>(s.textureWidth) * s.textureHeight *
                                    static_cast<size_t>(s.textureDepth));
        m_preview->Gl().Bind(3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(s.target, 0, GL_ALPHA, GL_UNSIGNED_BYTE, texels.data());
        return texels;
    }

    std::filesystem::path CacheFolder() const {
        return m_appData.Path() / "Ostravel" / "SuperPreview";
    }
    void PutCacheFile(const std::filesystem::path& folder, const char* name, const Bytes& bytes) {
        std::filesystem::create_directories(folder);
        std::ofstream(folder / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

    TempFolder m_appData;
    std::unique_ptr<LSuperPreview> m_preview;
};

TEST_F(SuperPreviewFogTest, WithoutThe3dSwitchASliceInMemoryAndNoFile) {
    Open(false, false);
    ASSERT_TRUE(Fog().valid);
    EXPECT_EQ(Fog().target, static_cast<unsigned>(GL_TEXTURE_2D));
    EXPECT_EQ(Fog().textureWidth, 256);
    EXPECT_EQ(Fog().textureHeight, 256);
    EXPECT_EQ(Fog().textureDepth, 1);
    EXPECT_FALSE(IsFogCacheFromFile());
    EXPECT_EQ(FogNoiseCache().GetSizeZ(), 1);
    EXPECT_FALSE(std::filesystem::exists(m_appData.Path() / "Ostravel"));
    // The texels are the noise's bytes.
    const std::vector<uint8_t> texels = Texels();
    EXPECT_TRUE(std::equal(texels.begin(), texels.end(), FogNoiseCache().GetData()));
}

// 64 cubed: generated once, written as a file of 262,154 bytes, read back from it when the
// program's cache is empty.
TEST_F(SuperPreviewFogTest, TheSmallVolumeIsGeneratedWrittenAndReadBack) {
    Open(true, true);
    ASSERT_TRUE(Fog().valid);
    EXPECT_EQ(Fog().target, static_cast<unsigned>(GL_TEXTURE_3D));
    EXPECT_EQ(Fog().textureDepth, 64);
    EXPECT_FALSE(IsFogCacheFromFile());
    const std::filesystem::path file = CacheFolder() / "F64x64x64.dat";
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(std::filesystem::file_size(file), 262154U);
    const std::vector<uint8_t> generated = Texels();
    EXPECT_TRUE(std::equal(generated.begin(), generated.end(), FogNoiseCache().GetData()));

    FogNoiseCache().Clear();
    ASSERT_TRUE(m_preview->Textures().BuildTexture(3));
    EXPECT_TRUE(IsFogCacheFromFile());
    EXPECT_EQ(Texels(), generated);
}

TEST_F(SuperPreviewFogTest, AFileOfTheSizeIsUsedAndAnotherSizeIsNot) {
    // Only a 256 cube file: the 64 cube is generated (and written beside it).
    PutCacheFile(CacheFolder(), "F256x256x256.dat", FogCacheFile(2, 2, 2, {1}));
    Open(true, true);
    EXPECT_FALSE(IsFogCacheFromFile());
    EXPECT_TRUE(std::filesystem::exists(CacheFolder() / "F64x64x64.dat"));

    // A 64 cube file of 77 serves without generation; the texels are its bytes, shaped.
    PutCacheFile(CacheFolder(), "F64x64x64.dat", FogCacheFile(64, 64, 64, {77}));
    FogNoiseCache().Clear();
    ASSERT_TRUE(m_preview->Textures().BuildTexture(3));
    EXPECT_TRUE(IsFogCacheFromFile());
    const std::vector<uint8_t> texels = Texels();
    EXPECT_EQ(std::count(texels.begin(), texels.end(), 77), 64 * 64 * 64);
    m_preview->Pars().o_fog_mul = 2.0F;
    ASSERT_TRUE(m_preview->Textures().BuildTexture(3));
    EXPECT_EQ(Texels()[4711], 154);

    // A file with the right name but other sizes inside is passed over for the next folder.
    PutCacheFile(CacheFolder(), "F64x64x64.dat", FogCacheFile(64, 64, 32, {77}));
    FogNoiseCache().Clear();
    ASSERT_TRUE(m_preview->Textures().BuildTexture(3));
    EXPECT_FALSE(IsFogCacheFromFile());
}

// The program's cache, deeper than a slice, serves the slice with its first slice.
TEST_F(SuperPreviewFogTest, ADeeperCacheServesTheSliceWithItsFirstSlice) {
    archive_bytes::MemoryArchive in(archive_bytes::StringOf(FogCacheFile(256, 256, 2, {10, 200})),
                                    -1);
    FogNoiseCache().Read(in);
    ASSERT_TRUE(FogNoiseCache().HasData());
    Open(false, false);
    ASSERT_TRUE(Fog().valid);
    const std::vector<uint8_t> texels = Texels();
    EXPECT_EQ(std::count(texels.begin(), texels.end(), 10), 256 * 256);
    EXPECT_EQ(FogNoiseCache().GetSizeZ(), 2) << "kept";
}

TEST_F(SuperPreviewFogTest, ADriverWithout3dTexturesOrWhoseProxyRefusesGetsTheSlice) {
    struct Row {
        const char* name;
        PROC texImage3D;
    };
    const Row rows[] = {
        {"no glTexImage3D", nullptr},
        {"the proxy refuses", reinterpret_cast<PROC>(&RefusingTexImage3D)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        gl::test::OverrideProcAddress("glTexImage3D", row.texImage3D);
        Open(true, false);
        ASSERT_TRUE(Fog().valid);
        EXPECT_EQ(Fog().target, static_cast<unsigned>(GL_TEXTURE_2D));
        EXPECT_EQ(Fog().textureDepth, 1);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        EXPECT_FALSE(std::filesystem::exists(m_appData.Path() / "Ostravel"));
        m_preview.reset();
    }
}

TEST_F(SuperPreviewFogTest, ACacheFolderThatCannotBeMadeOnlyCostsTheFile) {
    std::ofstream(m_appData.Path() / "Ostravel") << "a file where the folder would go";
    Open(true, true);
    EXPECT_TRUE(Fog().valid);
    EXPECT_EQ(Fog().textureDepth, 64);
    EXPECT_TRUE(std::filesystem::is_regular_file(m_appData.Path() / "Ostravel"));
}

// A window that acts when its message (WM_APP) arrives, which the fog box's own pump dispatches
// during the generation: the progress box is then the active window.
class DuringTheGeneration : public CWnd {
public:
    HWND preview = nullptr;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message != WM_APP) {
            return CWnd::WindowProc(message, wParam, lParam);
        }
        Act(::GetActiveWindow());
        return 0;
    }

protected:
    virtual void Act(HWND box) = 0;
};

// Presses the progress box's "&Abort", noting the state of the windows meanwhile.
class AbortPresser : public DuringTheGeneration {
public:
    bool ownerWasDisabled = false;
    bool ownedByTheMainWindow = false;
    bool previewWasEnabled = false;
    bool pressed = false;

protected:
    void Act(HWND box) override {
        ownerWasDisabled = !::IsWindowEnabled(AfxGetMainWnd()->m_hWnd);
        previewWasEnabled = ::IsWindowEnabled(preview) != FALSE;
        ownedByTheMainWindow = ::GetWindow(box, GW_OWNER) == AfxGetMainWnd()->m_hWnd;
        const HWND button = box != nullptr ? ::GetDlgItem(box, kMessageBoxButton1Id) : nullptr;
        if (button != nullptr) {
            char text[32] = {};
            ::GetWindowTextA(button, text, sizeof text);
            pressed = std::string(text) == "&Abort";
            ::PostMessageA(box, WM_COMMAND, MAKEWPARAM(kMessageBoxButton1Id, BN_CLICKED),
                           reinterpret_cast<LPARAM>(button));
        }
    }
};

// The box belongs to the main window, which owns the preview as the host's does: the main window
// is disabled during the generation, the preview is not. "&Abort" ends the generation at the
// next slice: no texture, no file, the main window enabled again; the next frame asks for the
// slice through the values, and the slice is built.
TEST_F(SuperPreviewFogTest, AbortEndsTheGenerationAndTheNextFrameBuildsTheSlice) {
    LSuperPreviewParsGlobals globals;
    CWnd main;
    ASSERT_TRUE(main.CreateEx(0, AfxRegisterWndClass(0), "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                              0, 0, 400, 300, nullptr, nullptr));
    Open(false, true, main.m_hWnd);
    CWnd* previousMain = AfxGetMainWnd();
    AfxSetMainWnd(&main);
    AbortPresser presser;
    presser.preview = m_preview->m_hWnd;
    ASSERT_TRUE(presser.CreateEx(0, AfxRegisterWndClass(0), "presser", WS_POPUP, 0, 0, 10, 10,
                                 nullptr, nullptr));
    FogNoiseCache().Clear();
    presser.PostMessage(WM_APP);
    {
        LSuperPreviewPars pars;
        pars.ReadFromValues();
        pars.o_fog_3d = true;
        pars.o_fog_3d_64 = true;
        pars.PushToValues(0xFFFF);
    }
    EXPECT_TRUE(presser.pressed);
    EXPECT_TRUE(presser.ownedByTheMainWindow);
    EXPECT_TRUE(presser.ownerWasDisabled);
    EXPECT_TRUE(presser.previewWasEnabled);
    EXPECT_TRUE(main.IsWindowEnabled());
    EXPECT_TRUE(m_preview->IsWindowEnabled());
    EXPECT_FALSE(std::filesystem::exists(CacheFolder() / "F64x64x64.dat"));
    EXPECT_EQ(FogNoiseCache().GetSizeZ(), 1) << "only the slice was made";
    // The window's redraw after the change was the next frame: the slice is asked for and built.
    EXPECT_FALSE(IsFogGenerationAborted());
    EXPECT_FALSE(m_preview->Pars().o_fog_3d);
    LSuperPreviewPars values;
    values.ReadFromValues();
    EXPECT_FALSE(values.o_fog_3d);
    ASSERT_TRUE(Fog().valid);
    EXPECT_EQ(Fog().target, static_cast<unsigned>(GL_TEXTURE_2D));
    presser.DestroyWindow();
    m_preview.reset();
    AfxSetMainWnd(previousMain);
}

// Holds the main window's input as a render's progress window does; during the generation it
// notes the state of the windows, then goes as the progress window goes when the render ends.
class ProgressStandIn : public DuringTheGeneration {
public:
    bool tookInput = false;
    bool boxOverThePreview = false;
    bool previewHeld = false;
    bool gone = false;

protected:
    void Act(HWND box) override {
        tookInput = ::IsWindowEnabled(m_hWnd) != FALSE;
        boxOverThePreview = box != nullptr && ::GetWindow(box, GW_OWNER) == preview;
        previewHeld = ::IsWindowEnabled(preview) == FALSE;
        ::EnableWindow(AfxGetMainWnd()->m_hWnd, TRUE);
        DestroyWindow();
        gone = true;
    }
};

// A generation that starts while a render's progress window holds the main window's input: the
// box goes over the preview that raised it and holds the preview, not the progress window, whose
// Cancel stays live; the render's end (the progress window gone) meanwhile takes nothing from the
// box, and the volume is made.
TEST_F(SuperPreviewFogTest, DuringARenderTheBoxBelongsToThePreview) {
    CWnd main;
    ASSERT_TRUE(main.CreateEx(0, AfxRegisterWndClass(0), "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                              0, 0, 400, 300, nullptr, nullptr));
    Open(false, true, main.m_hWnd);
    CWnd* previousMain = AfxGetMainWnd();
    AfxSetMainWnd(&main);
    ProgressStandIn progress;
    progress.preview = m_preview->m_hWnd;
    ASSERT_TRUE(progress.CreateEx(0, AfxRegisterWndClass(0), "Rendering",
                                  WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 200, 80, main.m_hWnd,
                                  nullptr));
    main.EnableWindow(FALSE);
    FogNoiseCache().Clear();
    progress.PostMessage(WM_APP);
    m_preview->Pars().o_fog_3d = true;
    m_preview->Pars().o_fog_3d_64 = true;
    ASSERT_TRUE(m_preview->MakeGlCurrent());
    EXPECT_TRUE(m_preview->Textures().BuildTexture(3));
    ASSERT_TRUE(progress.gone) << "the box's pump did not run";
    EXPECT_TRUE(progress.tookInput) << "the box held the progress window";
    EXPECT_TRUE(progress.boxOverThePreview);
    EXPECT_TRUE(progress.previewHeld);
    EXPECT_TRUE(m_preview->IsWindowEnabled());
    EXPECT_FALSE(IsFogGenerationAborted());
    ASSERT_TRUE(Fog().valid);
    EXPECT_EQ(Fog().target, static_cast<unsigned>(GL_TEXTURE_3D));
    EXPECT_EQ(Fog().textureDepth, 64);
    m_preview.reset();
    AfxSetMainWnd(previousMain);
}

// WM_QUIT met by the box's pump ends the generation like "&Abort" and is posted again for the
// application's own loop.
TEST_F(SuperPreviewFogTest, QuitDuringTheGenerationAbortsItAndIsPostedAgain) {
    Open(false, true);
    m_preview->Pars().o_fog_3d = true;
    FogNoiseCache().Clear();
    PostQuitMessage(3);
    EXPECT_FALSE(m_preview->Textures().BuildTexture(3));
    EXPECT_FALSE(Fog().valid);
    EXPECT_TRUE(IsFogGenerationAborted());
    EXPECT_FALSE(FogNoiseCache().HasData());
    MSG message{};
    ASSERT_TRUE(PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(message.wParam, 3U);
    // While the flag stands the fog stays a slice, whatever the switch says.
    EXPECT_TRUE(m_preview->Textures().BuildTexture(3));
    EXPECT_EQ(Fog().target, static_cast<unsigned>(GL_TEXTURE_2D));
}

// Uniform fog (structure 0) and one lit line: the fan from the projector to the line is lit,
// nothing outside it.
TEST_F(SuperPreviewFogTest, UniformFogLightsTheFanAndNothingElse) {
    m_preview = MakePreview();
    WindowBeamPainter painter(*m_preview);
    LSuperPreviewPars& pars = m_preview->Pars();
    pars.o_fog_3d = false;
    pars.o_fog_structure = 0.0F;
    pars.o_simulate = false;
    pars.o_graphics_force = 0;
    pars.o_beam_detect_force = 0;
    pars.o_beam_tab_force = 0;
    pars.o_draw_scanner = false;
    pars.o_fog_force = 1;
    m_preview->FrameClock().ShowInfos(false, false, false);
    ASSERT_TRUE(OpenClient(*m_preview, 640, 480));
    ASSERT_TRUE(m_preview->MakeGlCurrent());
    m_preview->InitGlState();
    ASSERT_TRUE(Fog().valid);
    EXPECT_EQ(Texels(), std::vector<uint8_t>(256 * 256, 255));

    TestImage image;
    image.Point(-0.5, 0.0, 0, true);
    image.Point(0.5, 0.0, kFogRed);
    const auto draw = [&] {
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(0.0F, 0.0F, -1.0F);
        painter.Beams().DrawImages(image.Image(), nullptr);
    };
    const std::vector<FeedbackPrimitive> fan = Feedback(draw);
    ASSERT_EQ(CountPrimitives(fan, true), static_cast<int>(fan.size()));
    ASSERT_FALSE(fan.empty());
    glClear(GL_COLOR_BUFFER_BIT);
    draw();
    glFinish();
    std::vector<uint8_t> pixels(640 * 480 * 4);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, 640, 480, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());

    // The signed distance of a pixel centre inside the nearest edge of a clipped piece of the fan
    // (convex, either winding): positive inside.
    const auto inside = [](const FeedbackPrimitive& piece, float x, float y) {
        const auto& v = piece.vertices;
        float area = 0.0F;
        for (size_t i = 0; i < v.size(); ++i) {
            const auto& a = v[i];
            const auto& b = v[(i + 1) % v.size()];
            area += a.x * b.y - b.x * a.y;
        }
        float nearest = 1e9F;
        for (size_t i = 0; i < v.size(); ++i) {
            const auto& a = v[i];
            const auto& b = v[(i + 1) % v.size()];
            const float length = std::hypot(b.x - a.x, b.y - a.y);
            if (length > 0.0F) {
                const float cross = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
                nearest = std::min(nearest, (area > 0.0F ? cross : -cross) / length);
            }
        }
        return nearest;
    };
    int litInside = 0;
    int darkInside = 0;
    int litOutside = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            float depth = -1e9F;
            for (const FeedbackPrimitive& piece : fan) {
                depth = std::max(depth, inside(piece, static_cast<float>(x) + 0.5F,
                                               static_cast<float>(y) + 0.5F));
            }
            const uint8_t* p = &pixels[(static_cast<size_t>(y) * 640 + x) * 4];
            const bool lit = p[0] > 0 || p[1] > 0 || p[2] > 0;
            if (depth > 1.5F) {
                (lit ? litInside : darkInside) += 1;
            } else if (depth < -1.5F) {
                litOutside += lit ? 1 : 0;
            }
        }
    }
    EXPECT_GT(litInside, 1000);
    EXPECT_EQ(darkInside, 0);
    EXPECT_EQ(litOutside, 0);
}

} // namespace
