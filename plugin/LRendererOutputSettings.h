#pragma once

// The renderer's output settings: which files a render writes and where, whether frames go to
// the laser and its memory, how laser frames are paced, the part of the animation rendered and
// the output palette. The renderer owns one record; the Render Setup page edits a copy; the
// scene keeps most fields as chunks (LVorpaneRenderer::Save and Load), and environment
// variables override them for batch renders (LVorpaneRenderer::ApplyEnvironmentOverrides).
//
// Invariants:
// - A plain value: copying assigns every field (the strings share their blocks).
// - Flags hold 0 or 1.
// - At most one of dynamicRendering and customFrameRateOn is set by the Render Setup page; a
//   render decides which wins when a scene or the environment sets both.

#include "system/base/XAString.h"

#include <cstdint>

struct LRendererOutputSettings {
    /// Every field at its default (below), as SetDefaults leaves it.
    LRendererOutputSettings() noexcept = default;

    /// Empties the six file names and the palette name and sets every other field to its
    /// default (below).
    void SetDefaults() noexcept { *this = LRendererOutputSettings(); }

    /// The scene file name at the last Save or Load; not kept in the scene.
    XAString<char> lastSceneFileName;
    /// Output files: the controller's animation file ("ani"), the ILDA file ("ild"), the LDS
    /// file ("lds"), the Flash file ("swf") and the laser-preview stream ("lpv").
    XAString<char> controllerFile;
    XAString<char> ildaFile;
    XAString<char> ldsFile;
    XAString<char> swfFile;
    XAString<char> lpvFile;
    /// Write the file of the same name (default 0).
    uint8_t controllerFileOutput = 0;
    uint8_t ildaOutput = 0;
    uint8_t ldsOutput = 0;
    uint8_t swfOutput = 0;
    uint8_t lpvOutput = 0;
    /// Protect the SWF and laser-preview files against import (0).
    uint8_t protectSwfLpv = 0;
    /// Load the rendered files into the controller's memory at the end (0).
    uint8_t loadIntoDeviceMemory = 0;
    /// Show each frame on the laser while rendering (0).
    uint8_t displayWhileRendering = 0;
    /// Render with the real-time parameter set instead of the render set (0).
    uint8_t quickRendering = 0;
    /// Pace laser frames by the real output time (1).
    uint8_t dynamicRendering = 1;
    /// Render at customFrameRate frames per second instead of the host's rate (0; 12.5).
    uint8_t customFrameRateOn = 0;
    double customFrameRate = 12.5;
    /// Limit laser frames per second to maxFps, adding points to keep the rate down (1; 30.0).
    uint8_t maxFpsOn = 1;
    double maxFps = 30.0;
    /// Line width of the SWF output (1.5; environment only).
    double swfLineWidth = 1.5;
    /// The rendered part of the animation range, as fractions of it, stretched into
    /// timeDuration seconds when durationGiven (0; 0.0, 1.0, 10.0; environment only).
    uint8_t durationGiven = 0;
    double timeRelStart = 0.0;
    double timeRelEnd = 1.0;
    double timeDuration = 10.0;
    /// The output palette: "none", "pangolin", "rainbow", "ilda", "hsv", "hsvr" or "16"; empty
    /// keeps the parameter set's (environment only).
    XAString<char> paletteName;
};
