#pragma once

// The four page kinds of the "Super Preview Parameters" window as one table: per page its
// template id, title, class name and size, and per template item one row (kind, id, text,
// rectangle, name, second name, mode). The page templates (RT_DIALOG) are generated from these
// rows and the pages bind their controls from the same rows, so a template and its bindings
// cannot drift apart.
//
// Row kinds and the template items they become (rectangles in dialog units):
//
//     check box        "BUTTON" BS_AUTOCHECKBOX | WS_TABSTOP, the label as its text
//     push button      "BUTTON" BS_PUSHBUTTON | WS_TABSTOP, the label as its text
//     edit             "EDIT" WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
//     file name        the same with ES_READONLY
//     spinner          "BUTTON" 8 x 12 BS_PUSHBUTTON | WS_TABSTOP, no text, right of its field
//     two-axis spinner "BUTTON" 13 x 12 BS_PUSHBUTTON | WS_TABSTOP, no text, between X and Y
//     label            "STATIC" SS_LEFT, id -1
//
// Every item is WS_VISIBLE; the page window is WS_CHILD | DS_CONTROL | DS_SETFONT, 8 point
// "MS Sans Serif", hidden, no caption.
//
// Names: a bound row names one preview parameter ("o_..."); a two-axis spinner names two, X
// first, and its mode (1 linked for sizes, 0 plain for positions). On the background page a
// name is a suffix put after the page's prefix "o_bgN_" (the empty suffix names the mode).
//
// Invariants (checked while compiling, here and where the pages bind):
// - Ids are unique within a page; labels carry -1, every other row a positive id.
// - Every name (with each of the four prefixes on the background page) is a preview parameter
//   of a kind its control shows; a spinner binds the name of the field on its left.
// - The counts of every page's members are the ones its table entry states.

#include "platform/gdi/UiTypes.h"

#include <array>
#include <cstdint>
#include <span>

/// What a row of a page is.
enum class SuperPreviewControlKind : uint8_t {
    Checkbox,
    Button,
    Edit,
    FileName,
    Spin,
    SpinXY,
    Label,
};

/// One template item.
struct SuperPreviewPageRow {
    SuperPreviewControlKind kind;
    /// The control's id; -1 for labels.
    int id;
    /// The check box's, push button's or label's text; "" otherwise.
    const char* text;
    short x;
    short y;
    short cx;
    short cy;
    /// The bound parameter's name (the suffix on the background page); "" for labels.
    const char* name;
    /// The Y parameter of a two-axis spinner; "" otherwise.
    const char* name2;
    /// The two-axis spinner's mode: 1 linked, 0 plain; 0 for every other row.
    int mode;
};

/// One page kind: its template, title and class, its size, its member counts and its rows.
struct SuperPreviewPageInfo {
    UINT templateId;
    const char* title;
    const char* className;
    short cx;
    short cy;
    /// The names are suffixes after the background prefix "o_bgN_".
    bool prefixed;
    /// Members as tabled: check boxes, push buttons, edit fields (file name included), spinners,
    /// two-axis spinners.
    int checkboxes;
    int buttons;
    int edits;
    int spins;
    int spinXYs;
    std::span<const SuperPreviewPageRow> rows;
};

/// The number of page kinds, and their order in the window (the background kind serves four).
inline constexpr int kSuperPreviewPageCount = 4;
enum SuperPreviewPageIndex : int {
    kSuperPreviewMainPage = 0,
    kSuperPreviewFogPage = 1,
    kSuperPreviewOpenGlPage = 2,
    kSuperPreviewBackgroundPage = 3,
};

/// The backgrounds, and so the background pages.
inline constexpr int kSuperPreviewBackgroundCount = 4;

namespace super_preview_rows {

using Kind = SuperPreviewControlKind;

constexpr SuperPreviewPageRow Check(int id, const char* text, short x, short y, short cx, short cy,
                                    const char* name) {
    return {Kind::Checkbox, id, text, x, y, cx, cy, name, "", 0};
}
constexpr SuperPreviewPageRow Push(int id, const char* text, short x, short y, short cx,
                                   const char* name) {
    return {Kind::Button, id, text, x, y, cx, 14, name, "", 0};
}
constexpr SuperPreviewPageRow Edit(int id, short x, short y, const char* name) {
    return {Kind::Edit, id, "", x, y, 40, 12, name, "", 0};
}
constexpr SuperPreviewPageRow FileName(int id, short x, short y, short cx, const char* name) {
    return {Kind::FileName, id, "", x, y, cx, 12, name, "", 0};
}
constexpr SuperPreviewPageRow Spin(int id, short x, short y, const char* name) {
    return {Kind::Spin, id, "", x, y, 8, 12, name, "", 0};
}
constexpr SuperPreviewPageRow SpinXY(int id, short x, short y, const char* xName, const char* yName,
                                     int mode) {
    return {Kind::SpinXY, id, "", x, y, 13, 12, xName, yName, mode};
}
constexpr SuperPreviewPageRow Label(const char* text, short x, short y, short cx) {
    return {Kind::Label, -1, text, x, y, cx, 8, "", "", 0};
}

// clang-format off
inline constexpr SuperPreviewPageRow kMain[] = {
    Label("Line Width:", 5, 7, 50),
    Edit(2234, 60, 5, "o_line_width"),
    Spin(2235, 100, 5, "o_line_width"),
    Check(2204, "Graphics", 5, 22, 45, 10, "o_graphics_force"),
    Check(2210, "Simulate Scanners", 90, 22, 75, 10, "o_simulate"),
    Label("Intensity:", 15, 37, 40),
    Edit(2206, 60, 35, "o_graphics_intensity"),
    Spin(2207, 100, 35, "o_graphics_intensity"),
    Label("Size:", 15, 52, 40),
    Edit(2212, 60, 50, "o_graphics_size_x"),
    Spin(2213, 100, 50, "o_graphics_size_x"),
    SpinXY(2218, 110, 50, "o_graphics_size_x", "o_graphics_size_y", 1),
    Edit(2214, 125, 50, "o_graphics_size_y"),
    Spin(2215, 165, 50, "o_graphics_size_y"),
    Label("Position:", 15, 67, 40),
    Edit(2216, 60, 65, "o_graphics_pos_x"),
    Spin(2217, 100, 65, "o_graphics_pos_x"),
    SpinXY(2219, 110, 65, "o_graphics_pos_x", "o_graphics_pos_y", 0),
    Edit(2220, 125, 65, "o_graphics_pos_y"),
    Spin(2221, 165, 65, "o_graphics_pos_y"),
    Check(2205, "Fog", 5, 85, 45, 10, "o_fog_force"),
    Label("Intensity:", 15, 100, 40),
    Edit(2222, 60, 98, "o_fog_intensity"),
    Spin(2223, 100, 98, "o_fog_intensity"),
    Edit(2224, 125, 98, "o_fog_min_int"),
    Spin(2225, 165, 98, "o_fog_min_int"),
    Label("Position:", 15, 115, 40),
    Edit(2226, 60, 113, "o_scanner_pos_x"),
    Spin(2227, 100, 113, "o_scanner_pos_x"),
    SpinXY(2237, 110, 113, "o_scanner_pos_x", "o_scanner_pos_y", 0),
    Edit(2228, 125, 113, "o_scanner_pos_y"),
    Spin(2229, 165, 113, "o_scanner_pos_y"),
    Check(2208, "Beam Detect", 5, 133, 55, 10, "o_beam_detect_force"),
    Label("Intensity:", 15, 148, 40),
    Edit(2230, 60, 146, "o_beam_detect_intensity"),
    Spin(2231, 100, 146, "o_beam_detect_intensity"),
    Label("Repeat:", 15, 163, 40),
    Edit(2236, 60, 161, "o_beam_detect_repeat"),
    Spin(2238, 100, 161, "o_beam_detect_repeat"),
    Check(2209, "Beam Table", 5, 181, 55, 10, "o_beam_tab_force"),
    Label("Intensity:", 15, 196, 40),
    Edit(2232, 60, 194, "o_beam_tab_intensity"),
    Spin(2233, 100, 194, "o_beam_tab_intensity"),
};

inline constexpr SuperPreviewPageRow kFog[] = {
    Check(2210, "True 3D Fog", 5, 5, 60, 10, "o_fog_3d"),
    Label("Structure:", 15, 22, 40),
    Edit(2211, 60, 20, "o_fog_structure"),
    Spin(2218, 100, 20, "o_fog_structure"),
    Label("Clouds:", 15, 37, 40),
    Edit(2214, 60, 35, "o_fog_cloud_mix"),
    Spin(2219, 100, 35, "o_fog_cloud_mix"),
    Label("Speed:", 15, 52, 40),
    Edit(2220, 60, 50, "o_fog_speed"),
    Spin(2221, 100, 50, "o_fog_speed"),
    Label("Direction:", 15, 67, 40),
    Edit(2234, 60, 65, "o_fog_dir"),
    Spin(2235, 100, 65, "o_fog_dir"),
    Edit(2236, 112, 65, "o_fog_dir2"),
    Spin(2237, 152, 65, "o_fog_dir2"),
    Label("Rotate:", 15, 82, 40),
    Edit(2238, 60, 80, "o_fog_rot"),
    Spin(2239, 100, 80, "o_fog_rot"),
};

inline constexpr SuperPreviewPageRow kOpenGl[] = {
    Check(2201, "Force generic OpenGL driver", 5, 5, 110, 10, "o_force_generic_opengl"),
    Check(2033, "Enhanced Line Drawing", 5, 20, 95, 10, "o_enhanced_lines"),
    Check(2036, "Enhanced Beam Drawing", 5, 35, 95, 10, "o_enhanced_lines_beam"),
    Check(2034, "Line/Beam Profile", 5, 50, 80, 10, "o_beam_profile"),
    Check(2035, "Polygon Smoothing", 5, 65, 80, 10, "o_polygon_smooth"),
    Check(2210, "True 3D Fog", 5, 80, 60, 10, "o_fog_3d"),
    Push(2202, "Save As Default", 5, 98, 62, "o_opengl_save_as_default"),
    Push(2203, "Reset To System Default", 5, 116, 100, "o_opengl_reset"),
    Push(2204, "Load Defaults", 70, 98, 60, "o_opengl_default"),
};

// Names are suffixes after the page's prefix "o_bgN_".
inline constexpr SuperPreviewPageRow kBackground[] = {
    Check(2240, "", 5, 7, 8, 8, ""),
    Push(2241, "Load", 17, 4, 30, "load"),
    FileName(2242, 52, 5, 130, "filename"),
    Label("Intensity:", 15, 24, 40),
    Edit(2243, 60, 22, "intensity"),
    Spin(2244, 100, 22, "intensity"),
    Label("Size:", 15, 39, 40),
    Edit(2245, 60, 37, "size_x"),
    Spin(2246, 100, 37, "size_x"),
    SpinXY(2249, 110, 37, "size_x", "size_y", 1),
    Edit(2247, 125, 37, "size_y"),
    Spin(2248, 165, 37, "size_y"),
    Label("Position:", 15, 54, 40),
    Edit(2250, 60, 52, "pos_x"),
    Spin(2251, 100, 52, "pos_x"),
    SpinXY(2254, 110, 52, "pos_x", "pos_y", 0),
    Edit(2252, 125, 52, "pos_y"),
    Spin(2253, 165, 52, "pos_y"),
};
// clang-format on

} // namespace super_preview_rows

/// The page kinds in the window's order.
inline constexpr std::array<SuperPreviewPageInfo, kSuperPreviewPageCount> kSuperPreviewPages = {{
    {2196, "Main", "LSuperPreviewParamMainDialog", 181, 226, false, 5, 0, 13, 13, 3,
     super_preview_rows::kMain},
    {2197, "Fog", "LSuperPreviewParamFogDialog", 161, 101, false, 1, 0, 6, 6, 0,
     super_preview_rows::kFog},
    {2193, "OpenGL Setup", "LSuperPreviewParamOpenGlDialog", 136, 136, false, 6, 3, 0, 0, 0,
     super_preview_rows::kOpenGl},
    {2198, "Background", "LSuperPreviewParamBgBitmapDialog", 201, 81, true, 1, 1, 6, 5, 2,
     super_preview_rows::kBackground},
}};

/// The rows of `page` of kind `kind`.
[[nodiscard]] constexpr int CountSuperPreviewRows(const SuperPreviewPageInfo& page,
                                                  SuperPreviewControlKind kind) noexcept {
    int count = 0;
    for (const SuperPreviewPageRow& row : page.rows) {
        count += row.kind == kind ? 1 : 0;
    }
    return count;
}

/// The page kind whose template is `templateId`, or null.
[[nodiscard]] const SuperPreviewPageInfo* FindSuperPreviewPage(UINT templateId) noexcept;

/// Template `id` of a page (RT_DIALOG, a DialogResource) with its size in `size`; null for any
/// other resource. The plug-in's resource look-up asks here.
const void* FindSuperPreviewPageResource(UINT type, UINT id, DWORD& size) noexcept;
