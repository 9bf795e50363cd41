#pragma once

// The pages of the "Conversion Parameters" window: their display order with template and caption
// (the one table of that order), and the factory that makes the page object of each.
//
//     index  template  caption
//     0      2176      "Interactive Rendering"
//     1      2148      "General"
//     2      2199      "Stereo 3D"
//     3      2280      "Preserve Z"
//     4      2004      "Anchor Detection"
//     5      2179      "Advanced Optimization"
//     6      2005      "Overlap Closed Contours"
//     7      2181      "Smart Interpolation"
//     8      2281      "Softblank"
//     9      2155      "Display Parameters"
//
// The window adds the pages in this order, each closed, through LDialogManager::AddPage with the
// page object MakeCvtParsPage gives and the template and caption of its row.

#include "dialogs/LDialog.h"
#include "system/defines/XRef.h"

#include <array>

/// One page of the window: its dialog template and its caption.
struct CvtParsPageInfo {
    UINT templateId;
    const char* title;
};

/// The number of pages of the window.
inline constexpr int kCvtParsPageCount = 10;

/// The pages in display order.
inline constexpr std::array<CvtParsPageInfo, kCvtParsPageCount> kCvtParsPages = {{
    {2176, "Interactive Rendering"},
    {2148, "General"},
    {2199, "Stereo 3D"},
    {2280, "Preserve Z"},
    {2004, "Anchor Detection"},
    {2179, "Advanced Optimization"},
    {2005, "Overlap Closed Contours"},
    {2181, "Smart Interpolation"},
    {2281, "Softblank"},
    {2155, "Display Parameters"},
}};

/// A new page object (no window yet) for display position `index` (0 to kCvtParsPageCount - 1),
/// in a shared block; empty for an index outside the table or when memory runs out.
[[nodiscard]] XRef<LDialog> MakeCvtParsPage(int index);
