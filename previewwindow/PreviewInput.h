#pragma once

// The Super Preview's input vocabulary: the modifier bits of a key message, the rows of the key
// table and what each does, the bits of the pressed-button set, the depth a dropped folder is
// walked to, and the wheel's zoom of a size pair.

#include "platform/gdi/UiTypes.h"

#include <cstdint>

/// Modifier bits of a key message.
inline constexpr unsigned kPreviewKeyShift = 1;
inline constexpr unsigned kPreviewKeyCtrl = 2;
inline constexpr unsigned kPreviewKeyAlt = 4;

/// What a key does; the conditions (full screen, play-list length) are checked when it runs.
enum class LPreviewKeyAction {
    None,              // passed on
    FullScreenOff,     // ToggleFullScreen when full screen
    TogglePlayPause,   //
    FirstFile,         // OpenFileAt the first entry, with 2 or more
    PreviousFile,      // StepFile back, with 2 or more
    LastFile,          // OpenFileAt the last entry, with 2 or more
    NextFile,          // StepFile on, with 2 or more
    OpenFirst,         // the first entry, with 1 or more
    OpenLast,          // the last entry, with 1 or more
    Step,              // Step(argument), with 1 or more for the start and end steps
    OpenFiles,         // OpenFileDialog, appending with Ctrl
    OpenFilesReplace,  // OpenFileDialog, replacing
    CloseAll,          //
    CloseCurrent,      //
    ScreenshotSeries,  // SaveScreenshotSeries(argument != 0)
    ToggleDiagnostics, // the stream diagnostics line
    HideWindow,        // hides the window, as the plug-in's shortcut does; passed on for a child
    GlInfoRecreate,    // GL info level 1 when 0, then RecreateWindowKeepMode
    GlInfoStep,        // GL info level + 1, 3 wraps to 0
    ContextMenu,       //
    CycleFrameStyle,   // passed on for a child window
    ToggleMute,        //
    ParameterWindow,   //
    ResetParameters,   // with the file's settings unless Alt
    TopMost,           // used when it succeeds
    AudioFormatLine,   // toggles the audio format line
    FullScreenAt,      // OpenFullScreenAt(parent, width, height)
    ClientSize,        // SetClientSize(width, height)
    PlaybackControl,   // ShowPlaybackControl
    InfoFlags,         // the overlay flags by the held modifiers
    Copy,              // CopyToClipboard
    Cut,               // CutToClipboard
    Paste,             // PasteBackground
    ResetFog,          //
    StepFog,           // by argument / 100, negated with Shift
    ResetGraphics,     //
    StepGraphics,      // by argument / 100, negated with Shift
    ResetLineWidth,    //
    StepLineWidth,     // by argument / 100, negated with Shift
    ResetCloudMix,     //
    StepCloudMix,      // by argument / 100, negated with Shift
};

/// One row of the key table: it matches when (modifiers & mask) == value; the first match
/// of the key wins.
struct LPreviewKeyRow {
    UINT key;
    unsigned mask;
    unsigned value;
    LPreviewKeyAction action;
    int argument; // the step flags, or the width (the height follows)
    int height;
};

/// The row for `key` with `modifiers` (kPreviewKey* bits); null: passed on.
[[nodiscard]] const LPreviewKeyRow* FindPreviewKeyRow(UINT key, unsigned modifiers) noexcept;

/// How many folders deep a dropped folder is walked.
inline constexpr int kPreviewDropMaxDepth = 32;

/// Zooms the size pair (x, y) by `notches` keeping its ratio: the larger leads, multiplied by 1.1
/// per notch, or moved by kPreviewZoomFineStep per notch below kPreviewZoomFineBelow; it never
/// drops below kPreviewShortestLength nor changes sign.
void ZoomPreviewSizePair(float& x, float& y, float notches) noexcept;

/// Bits of the pressed-button set.
inline constexpr int kPreviewButtonLeft = 1;
inline constexpr int kPreviewButtonMiddle = 2;
inline constexpr int kPreviewButtonRight = 4;

/// Stream time a pixel of a right-button drag moves, in microseconds (10 ms).
inline constexpr int64_t kPreviewScrubPerPixel = 1000000 / 100;
