// The window's parameter application against the real published values: the driver's switches,
// a stream file's parameters applied and undone, resets, the request switches and the least
// rebuilding for each change, counted by the texture slots.

#include "preview/LSuperPreviewParsGlobals.h"
#include "previewwindow/LSuperPreview.h"
#include "previewwindow/PreviewInput.h"
#include "system/values/LValueModifyMsgTo.h"
#include "tests/preview/SuperPreviewParsTesting.h"
#include "tests/previewwindow/PreviewWindowFixture.h"
#include "tests/support/ArchiveBytes.h"
#include "tests/support/ImageFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

using namespace preview_window_test;

// The renderer name and the line width are both plain arguments, so this needs no window or
// context and can cover drivers that the test machine lacks.
TEST(PreviewDriverSwitchesTest, ByRendererAndLineWidth) {
    struct Row {
        const char* renderer;
        float width;
        PreviewOpenGlSwitches expected; // generic, enhanced, enhanced beam, profile, smooth, 3-D
    };
    // The first two rows show the name outweighing the width: "GDI Generic" keeps enhanced lines
    // on even at 10. For a name without a rule of its own the width decides, with the edge between
    // 1.48 (both enhanced switches on) and 1.49 (both off). A null name gives the same switches as
    // such a card with narrow lines.
    const Row rows[] = {
        {"GDI Generic", 10.0F, {false, true, false, true, false, false}},
        {"Microsoft Basic Render", 1.0F, {false, true, false, true, false, false}},
        {"RADEON 7000 DDR", 1.0F, {false, true, false, false, true, false}},
        {"ATI Radeon 9800", 1.0F, {false, true, false, false, true, true}},
        {"Some Card", 1.49F, {false, false, false, true, true, false}},
        {"Some Card", 1.48F, {false, true, true, true, true, false}},
        {"llvmpipe (LLVM 15.0.7, 256 bits)", 255.0F, {false, false, false, true, true, false}},
        {nullptr, 1.0F, {false, true, true, true, true, false}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.renderer != nullptr ? row.renderer : "none");
        SCOPED_TRACE(row.width);
        const PreviewOpenGlSwitches s = PreviewDriverSwitches(row.renderer, row.width);
        // Compared switch by switch, so that a failure names the one that differs.
        EXPECT_EQ(s.forceGeneric, row.expected.forceGeneric);
        EXPECT_EQ(s.enhancedLines, row.expected.enhancedLines);
        EXPECT_EQ(s.enhancedLinesBeam, row.expected.enhancedLinesBeam);
        EXPECT_EQ(s.beamProfile, row.expected.beamProfile);
        EXPECT_EQ(s.polygonSmooth, row.expected.polygonSmooth);
        EXPECT_EQ(s.fog3d, row.expected.fog3d);
    }
}

// Each test gets a new window with a current GL context, changes the published values through
// Change, Send or a file's text, and then checks what the window made of them.
class SuperPreviewParametersTest : public ::testing::Test {
protected:
    // A fatal failure here skips the test's body, so the tests can rely on an open window with a
    // current context.
    void SetUp() override {
        ManualTicks() = 1000;
        m_preview = MakePreview();
        ASSERT_TRUE(OpenClient(*m_preview, 320, 240));
        ASSERT_TRUE(m_preview->MakeGlCurrent());
    }
    void TearDown() override { m_preview.reset(); }

    // The committed values.
    static LSuperPreviewPars Values() {
        LSuperPreviewPars pars;
        pars.ReadFromValues();
        return pars;
    }
    // Changes the values as a program does (one batch, no user flag).
    static void Change(const std::function<void(LSuperPreviewPars&)>& change) {
        // All groups are pushed back, so the copy has to be read immediately before the change. An
        // older copy would overwrite whatever changed in between.
        LSuperPreviewPars pars = Values();
        change(pars);
        pars.PushToValues(0xFFFF);
    }
    // Sends one integer (or bool) value with `flags`.
    void Send(const char* name, int32_t value, uint32_t flags) {
        // Goes to the handler of one row, so unlike Change it can carry the user flag and leaves
        // the other values out of the message.
        static_cast<void>(LValueModifyMsgToReceiver(&m_globals.GetHandler(RowOf(name)))
                              .SendInt(flags, value, kValueFieldCurrent));
    }
    // A stream file's parameter text: the Main values at their defaults but for `change`.
    static XAString<char> FileText(const std::function<void(LSuperPreviewPars&)>& change) {
        // Starts from a fresh object and not from Values(), so the text doesn't depend on what a
        // test has already changed.
        LSuperPreviewPars pars;
        change(pars);
        archive_bytes::MemoryArchive archive(0);
        pars.Write(archive, 0x10);
        // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_FALSE(archive.HasError());
        return archive.GetString();
    }

    // Declared before the window so that it is destroyed after it; TearDown also drops the window
    // while the values still exist.
    LSuperPreviewParsGlobals m_globals;
    std::unique_ptr<LSuperPreview> m_preview;
};

TEST_F(SuperPreviewParametersTest, TheFirstContextTakesTheDriversSwitches) {
    // llvmpipe: plain lines (its lines reach 255), the beam profile, no 3-D fog.
    const LSuperPreviewPars values = Values();
    // Nothing has been changed yet: these values come from SetUp, which made the first context
    // current.
    EXPECT_FALSE(values.o_enhanced_lines);
    EXPECT_TRUE(values.o_beam_profile);
    EXPECT_FALSE(values.o_fog_3d);
    EXPECT_TRUE(m_globals.GetReference().o_beam_profile);
    // The window's record follows the values.
    EXPECT_TRUE(m_preview->Pars().Equals(values, 0xFFFF));
    // The switches were taken once for the window: a later context (the window made again by
    // Shift+Ctrl+Alt+G) keeps what the user set since.
    Change([](LSuperPreviewPars& p) { p.o_enhanced_lines = true; });
    // Enhanced lines were just set to the opposite of the driver's choice, so taking the switches
    // a second time would show as false below.
    ASSERT_TRUE(m_preview->RunKeyCommand('G', kPreviewKeyShift | kPreviewKeyCtrl | kPreviewKeyAlt));
    EXPECT_NE(m_preview->Gl().GetContext(), nullptr);
    EXPECT_TRUE(Values().o_enhanced_lines);
}

TEST_F(SuperPreviewParametersTest, GenericRendererSwitchesPolygonSmoothingOffInTheSameChange) {
    Change([](LSuperPreviewPars& p) { p.o_polygon_smooth = true; });
    // Change reads smoothing as true and pushes it back as true together with the new switch, so
    // the false seen afterwards is the window's own doing, finished before Change returns.
    Change([](LSuperPreviewPars& p) { p.o_force_generic_opengl = true; });
    EXPECT_TRUE(Values().o_force_generic_opengl);
    EXPECT_FALSE(Values().o_polygon_smooth);
    EXPECT_TRUE(m_preview->Gl().GetContext() != nullptr);
    // Switching it off changes nothing else.
    const LSuperPreviewPars before = Values();
    Change([](LSuperPreviewPars& p) { p.o_force_generic_opengl = false; });
    // The expected values keep smoothing off: leaving the generic renderer doesn't bring it back.
    LSuperPreviewPars expected = before;
    expected.o_force_generic_opengl = false;
    EXPECT_TRUE(DifferingRows(Values(), expected).empty());
}

TEST_F(SuperPreviewParametersTest, FileParametersApplyWhereTheUserLeftTheReference) {
    struct Row {
        const char* name;
        float userBefore; // o_fog_intensity before the file (1 is the reference)
        float fileValue;  // the file's
        std::optional<float> userWhileOpen;
        float whileOpen;
        float afterClose;
    };
    // A file's value applies only where the current one equals the reference: 1 becomes 2, but a
    // user's 3 stays. Closing restores the reference only where the file's value still stands, so
    // 2 returns to 1 while a later 5 stays. In the clamped row 9 must still count as the file's
    // value although the file said 20.
    const Row rows[] = {
        {"reference taken over", 1.0F, 2.0F, std::nullopt, 2.0F, 1.0F},
        {"the user's value kept", 3.0F, 2.0F, std::nullopt, 3.0F, 3.0F},
        {"a change while open kept", 1.0F, 2.0F, 5.0F, 5.0F, 5.0F},
        // Out of range: the value holds 9; closing the file still restores the reference.
        {"clamped file value undone", 1.0F, 20.0F, std::nullopt, 9.0F, 1.0F},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Change([&](LSuperPreviewPars& p) { p.o_fog_intensity = row.userBefore; });
        m_preview->ApplyParameters(
            FileText([&](LSuperPreviewPars& p) { p.o_fog_intensity = row.fileValue; }));
        if (row.userWhileOpen) {
            Change([&](LSuperPreviewPars& p) { p.o_fog_intensity = *row.userWhileOpen; });
        }
        EXPECT_FLOAT_EQ(Values().o_fog_intensity, row.whileOpen);
        // The window's own record has to agree with the published values while the file is open.
        EXPECT_FLOAT_EQ(m_preview->Pars().o_fog_intensity, row.whileOpen);
        m_preview->ResetChannelParameters();
        EXPECT_FLOAT_EQ(Values().o_fog_intensity, row.afterClose);
        // Back to the reference, since the rows share one window and the next would otherwise
        // start from a user's value.
        Change([](LSuperPreviewPars& p) { p.o_fog_intensity = 1.0F; });
    }
}

TEST_F(SuperPreviewParametersTest, TheFirstFileIsUndoneBeforeTheSecondApplies) {
    m_preview->ApplyParameters(FileText([](LSuperPreviewPars& p) { p.o_fog_intensity = 2.0F; }));
    m_preview->ApplyParameters(
        FileText([](LSuperPreviewPars& p) { p.o_graphics_intensity = 3.0F; }));
    // Had the first file's 2 remained, it would differ from the reference and be kept like a
    // user's value.
    EXPECT_FLOAT_EQ(Values().o_fog_intensity, 1.0F);
    EXPECT_FLOAT_EQ(Values().o_graphics_intensity, 3.0F);
    m_preview->ResetChannelParameters();
    EXPECT_FLOAT_EQ(Values().o_graphics_intensity, 1.0F);
}

TEST_F(SuperPreviewParametersTest, ResetWithMainAndBackgroundMask) {
    struct Row {
        bool fileOpen;
        bool withFileSettings;
        float fogAfter;
    };
    for (const Row row : {Row{false, false, 1.0F}, Row{true, true, 2.0F}, Row{true, false, 1.0F}}) {
        // The trace shows both flags as digits: 0, 11 and 10 for the three rows.
        SCOPED_TRACE(row.fileOpen * 10 + row.withFileSettings);
        if (row.fileOpen) {
            m_preview->ApplyParameters(
                FileText([](LSuperPreviewPars& p) { p.o_fog_intensity = 2.0F; }));
        }
        // Fog goes to 3 after the file has applied, so the reset has something to undo in every
        // row, and a result of 2 can only come from the file.
        Change([](LSuperPreviewPars& p) {
            p.o_fog_intensity = 3.0F; // Main
            p.o_draw_circle = true;   // OpenGL setup
            p.o_fog_mul = 2.0F;       // Advanced
        });
        // Mask 0x1 reaches the fog intensity but neither the circle nor the fog scale, which keep
        // their changed values below.
        m_preview->ResetParameters(row.withFileSettings, 0x1);
        const LSuperPreviewPars values = Values();
        EXPECT_FLOAT_EQ(values.o_fog_intensity, row.fogAfter);
        EXPECT_TRUE(values.o_draw_circle);
        EXPECT_FLOAT_EQ(values.o_fog_mul, 2.0F);
        // Closes the file and then resets every group, so that the next row starts clean.
        m_preview->ResetChannelParameters();
        m_preview->ResetParameters(false, 0xFFFF);
    }
}

TEST_F(SuperPreviewParametersTest, RequestSwitchesActOnlyWhenTheUserPressesThem) {
    constexpr uint32_t kProgram = LValueMsg::kFlagsProgrammatic;
    // Both passes send the same flags except for the user flag, so a different outcome can only
    // come from that.
    for (const uint32_t flags : {kProgram, kProgram | LValueMsg::kFlagByUser}) {
        SCOPED_TRACE(flags);
        Change([](LSuperPreviewPars& p) { p.o_enhanced_lines = true; });
        // Sends the opposite of the current value, so each pass is a real change whichever state
        // the switch was left in.
        Send("o_opengl_reset", Values().o_opengl_reset ? 0 : 1, flags);
        // Reset to the driver's switches: plain lines on llvmpipe.
        EXPECT_EQ(Values().o_enhanced_lines, (flags & LValueMsg::kFlagByUser) == 0);
    }
}

TEST_F(SuperPreviewParametersTest, EachChangeRebuildsOnlyWhatItTouches) {
    // A background image in slot 0, named in the values.
    const XAString<char> bytes = archive_bytes::StringOf(EncodeFlatRgbPng(4, 4, 200));
    ASSERT_FALSE(m_preview->Textures()
                     .UserBackground(0)
                     .LoadFile("bg.png", &bytes, 1, 1, 0, 0, 1)
                     .IsError());
    // Done before the loop so that builds caused by naming the image aren't counted for a row.
    Change([](LSuperPreviewPars& p) {
        p.o_bg0 = 1;
        p.o_bg0_filename = XAString<char>("bg.png");
    });
    struct Row {
        const char* name;
        std::function<void(LSuperPreviewPars&)> change;
        int fog, beam, background; // builds of slots 3, 5 and 14
    };
    // The rows run in order on one window and their changes add up. The counts are exact, so a
    // needless second build fails as much as a missing one.
    const Row rows[] = {
        {"line width", [](LSuperPreviewPars& p) { p.o_line_width = 3.0F; }, 0, 0, 0},
        {"beam power", [](LSuperPreviewPars& p) { p.o_beam_pow = 2.0F; }, 0, 1, 0},
        {"fog scale", [](LSuperPreviewPars& p) { p.o_fog_mul = 2.0F; }, 1, 0, 0},
        {"mipmaps", [](LSuperPreviewPars& p) { p.o_texture_mipmap = !p.o_texture_mipmap; }, 1, 1,
         1},
        {"background name emptied",
         [](LSuperPreviewPars& p) { p.o_bg0_filename = XAString<char>(); }, 0, 0, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Build counts keep growing over the window's life, so each row compares against the
        // numbers taken just before its change.
        const int fog = m_preview->Gl().Slot(3).builds;
        const int beam = m_preview->Gl().Slot(5).builds;
        const int background = m_preview->Gl().Slot(14).builds;
        Change(row.change);
        EXPECT_EQ(m_preview->Gl().Slot(3).builds - fog, row.fog);
        EXPECT_EQ(m_preview->Gl().Slot(5).builds - beam, row.beam);
        EXPECT_EQ(m_preview->Gl().Slot(14).builds - background, row.background);
    }
    // The last row emptied the file name, which also drops the image loaded at the start.
    EXPECT_FALSE(m_preview->Textures().UserBackground(0).HasData());
}

} // namespace
