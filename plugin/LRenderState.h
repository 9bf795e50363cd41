#pragma once

// The state of the renderer's current render and of its last result, as values.
//
// Open decides once what the render is (LRenderKind), how Render spaces its laser frames
// (LLaserPacing), how a host frame maps onto laser time (LLaserTimeline) and what the render
// writes (LRenderOutputs), and keeps them with the render's pacing counters and file names in
// one LRenderState, made anew by every Open; Close ends it. The last frame's result
// (LRenderResult) outlives the render: the viewport draws it after Render.
//
//     kind            Final  Interactive  MaterialEditor
//     device choice   yes    first Open   first Open
//     parameter set   switched (render or real-time set), put back at the end; never
//     files, SWF      as the settings say; never
//     RenderBegin/End sent; never
//     laser display   displayWhileRendering; the viewport's switches; never
//
//     pacing          frames of a host frame [t, tEnd)
//     Simple          one at t
//     FixedRate       at laserTimeBase + round(k * 4800 / effectiveFrameRate)
//     Dynamic         the next one when the laser has output the points sent so far
//
// Invariants:
// - A preview (Interactive, MaterialEditor) paces Simple on the host's timeline and has no
//   output but the laser display.
// - On the CustomRange timeline the pacing is FixedRate or Dynamic: Open makes Simple pacing
//   FixedRate at the host's rate there.
// - timeScale is 1.0 on the HostTime timeline.
// - laserTime never goes back during a render.

#include "conversion/picture/LPic.h"
#include "platform/host/Renderer.h"
#include "platform/host/Time.h"
#include "system/base/XAString.h"
#include "system/base/XArray.h"
#include "system/base/XRef.h"

#include <cmath>
#include <cstdint>

class INode;
class TakenFolder;

/// Ticks of host time in a second, for the pacing's arithmetic in double.
inline constexpr double kTicksPerSecond = TIME_TICKSPERSEC;

/// `x` rounded as the pacing rounds a time or a count: x + 0.5 truncated toward zero.
[[nodiscard]] inline double RoundHalfUp(double x) noexcept {
    return std::trunc(x + 0.5);
}

/// What a render is for (Open decides it from the interactive mode and the host's render
/// parameters).
enum class LRenderKind : uint8_t {
    Final,          ///< the host's production render
    Interactive,    ///< the viewport's rendering (LVorpaneRenderer::SetInteractiveMode)
    MaterialEditor, ///< a sample of the host's material editor
};

/// How Render spaces the laser frames of a host frame.
enum class LLaserPacing : uint8_t {
    Simple,    ///< one laser frame per host frame, at its time
    FixedRate, ///< frames at effectiveFrameRate, counted from laserTimeBase
    Dynamic,   ///< the next frame when the laser has output the points sent so far
};

/// How a host frame maps onto laser time.
enum class LLaserTimeline : uint8_t {
    HostTime,    ///< the host frame is laser time as it is
    CustomRange, ///< it maps into a part of the animation stretched to timeDuration seconds
};

/// One output of a render.
enum class LRenderOutput : uint8_t {
    ControllerFile, ///< each frame a picture file for the controller, the animation file at the end
    LaserDisplay,   ///< each frame shown on the laser
    DeviceMemory,   ///< each frame stored in the controller's memory catalogue
    Swf,            ///< the SWF movie
};

/// A set of outputs.
class LRenderOutputs {
public:
    constexpr LRenderOutputs() noexcept = default;

    /// Adds `output` when `on`.
    constexpr void Set(LRenderOutput output, bool on) noexcept {
        if (on) {
            m_bits = static_cast<uint8_t>(m_bits | Bit(output));
        } else {
            m_bits = static_cast<uint8_t>(m_bits & ~Bit(output));
        }
    }
    [[nodiscard]] constexpr bool Has(LRenderOutput output) const noexcept {
        return (m_bits & Bit(output)) != 0;
    }
    /// Whether `output` is in the set and nothing else is.
    [[nodiscard]] constexpr bool IsOnly(LRenderOutput output) const noexcept {
        return m_bits == Bit(output);
    }
    [[nodiscard]] constexpr bool IsEmpty() const noexcept { return m_bits == 0; }
    /// Whether the outputs send frames to the laser device: shown on the laser, or written or
    /// stored by its controller (only the SWF movie does not).
    [[nodiscard]] constexpr bool GoToDevice() const noexcept {
        return Has(LRenderOutput::ControllerFile) || Has(LRenderOutput::LaserDisplay) ||
               Has(LRenderOutput::DeviceMemory);
    }
    constexpr bool operator==(const LRenderOutputs&) const noexcept = default;

private:
    static constexpr uint8_t Bit(LRenderOutput output) noexcept {
        return static_cast<uint8_t>(1u << static_cast<unsigned>(output));
    }
    uint8_t m_bits = 0;
};

/// Where the CustomRange timeline puts a host time: the animation range [start, start + length)
/// maps linearly onto [partStart, partStart + partLength), ticks; both lengths at least 1.
struct LCustomRange {
    double start = 0.0;
    double length = 1.0;
    double partStart = 0.0;
    double partLength = 1.0;
};

/// The current render (see the file comment). The fields keep the names the renderer's members
/// have had.
struct LRenderState {
    /// A render is open: from the start of Open until EndRender.
    bool open = false;
    LRenderKind kind = LRenderKind::Final;
    LLaserPacing pacing = LLaserPacing::Simple;
    LLaserTimeline timeline = LLaserTimeline::HostTime;
    LRenderOutputs outputs;

    /// The scene root and the camera node (null for a viewport's view), and copies of the view
    /// and render parameters Open was given; a frame's view replaces viewParams.
    INode* sceneRoot = nullptr;
    INode* viewNode = nullptr;
    ViewParams viewParams;
    RendParams rendParams;

    /// Laser frames per second, and the SWF movie's frames per second.
    double effectiveFrameRate = 25.0;
    double swfFrameRate = 25.0;
    /// Laser seconds per host second; 1.0 on the host's timeline.
    double timeScale = 1.0;
    /// The custom range (timeline CustomRange).
    LCustomRange customRange;

    /// Pacing: the time of the next laser frame and of the render's start (ticks), the laser
    /// frames sent by the pacing loops and those rendered (sent or not), the points output (or
    /// budgeted) so far and those the next frame should carry.
    TimeValue laserTime = 0;
    TimeValue laserTimeBase = 0;
    int32_t laserFrameCount = 0;
    int32_t pacingFrameCount = 0;
    int64_t pointsOutput = 0;
    int32_t framePointBudget = 0;
    /// The number of the laser frame in file names, the host frames rendered, the laser frames
    /// sent.
    int32_t frameNumber = 0;
    int32_t hostFrameCount = 0;
    int32_t sentFrameCount = 0;
    /// The host frames of the render when it runs to its end, from the host's render settings at
    /// Open (0 for a preview), and whether a frame failed or was stopped (Render returned 0): a
    /// render whose host frames all rendered, none failing, finished, and only then do its files
    /// replace the earlier ones (LVorpaneRendererFiles.cpp).
    int64_t expectedHostFrames = 0;
    bool failed = false;

    /// The controller file, its path without extension, the controller catalogue's name (and its
    /// copy for the animation file, emptied at the end), and the frames written for the
    /// controller, in order.
    XAString<char> renderControllerFile;
    XAString<char> framePathStem;
    XAString<char> catalogueName;
    XAString<char> animationCatalogueName;
    XArray<XAString<char>> writtenFrameNames;
    /// The partial catalogue folder the frames' picture files go into, taken when the render's
    /// files begin and held open by its descriptor (platform/win/TakenFolder.h) until they end:
    /// the conversion job writes each picture there under its plain name. None without the
    /// controller file output, or when the folder could not be taken.
    XRef<TakenFolder> pictureFolder;
    /// Open began the render's files (BeginOutputFiles went well): only then may its end put
    /// a set in place.
    bool filesBegun = false;
    /// The laser frames whose conversion ended with a notice, by number (a final render names
    /// them in the host's log at its end).
    XArray<int32_t> noticedFrames;

    /// What Open changed that the end of the render gives back: the parameter manager's active
    /// set (and the set active before), the parameter window held without input, the host's
    /// scene redraw, RenderBegin sent to the scene.
    bool setSwitched = false;
    bool parametersHeld = false;
    int32_t previousSetIndex = 1;
    bool sceneRedrawDisabled = false;
    bool renderBegun = false;

    /// Not a final render: no device choice, no set switch, no files.
    [[nodiscard]] bool IsPreview() const noexcept { return kind != LRenderKind::Final; }
};

/// The last laser frame's result, which the viewport draws and its status shows.
struct LRenderResult {
    /// [0] the frame's extracted lines, [1] the converted picture drawn in the viewport.
    XRef<LPic> resultPictures[2];
    /// Point counts of the converted picture: all, and those the laser outputs. -1: none.
    int32_t resultPointCount = -1;
    int32_t displayedPointCount = -1;
    /// Frames per second the laser shows the result. 0.0.
    double displayRate = 0.0;
    /// The device named in the viewport's status when the record names none.
    XAString<char> connectedDeviceName;
    /// The frame's time limit (-1: none), its start, the end of its extraction and the end of its
    /// outputs, ticks.
    int32_t timeLimitTicks = 0;
    int32_t frameStartTicks = 0;
    int32_t extractionEndTicks = 0;
    int32_t frameEndTicks = 0;
};
