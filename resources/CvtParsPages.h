#pragma once

// The ten pages of the "Conversion Parameters" window as one table: per page its template id,
// title, class name and size, and per template control one row (kind, id, text, rectangle,
// parameter). The page templates (RT_DIALOG) are generated from these rows, and the pages bind
// their controls from the same rows, so a template and its bindings cannot drift apart.
//
// Row kinds and the template items they become (rectangles in dialog units):
//
//     check box       "BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP, the label as its text
//     edit + spinner  "EDIT" 40 x 12 at (x, y), WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, then
//                     "BUTTON" 8 x 12 at (spinX, spinY), BS_PUSHBUTTON | WS_TABSTOP, no text;
//                     both bound to the row's parameter
//     label           "STATIC" SS_LEFT, id -1 (WS_GROUP on the pages that ask for it)
//     separator       "STATIC" SS_ETCHEDHORZ, id -1, height 1
//
// Rows stand in template order, which is the order Tab visits the check boxes and edit fields
// (the spinners leave the tab order when they are attached). Every item is WS_VISIBLE; the page
// window itself is WS_CHILD | DS_CONTROL | DS_SETFONT, 8 point "MS Sans Serif", hidden, no
// caption.
//
// Invariants (checked while compiling, here and where the pages bind):
// - Ids are unique within a page; labels and separators carry -1.
// - A bound row names exactly one parameter, and no parameter is named on two rows of any page.
// - The counts of every page (check boxes, pairs) are the ones its table entry states.

#include "platform/gdi/UiTypes.h"

#include <array>
#include <cstdint>
#include <span>

/// What a row of a page is.
enum class CvtParsControlKind : uint8_t { Checkbox, EditSpin, Label, Separator };

/// How the bound parameter reads: a flag (0 or 1), an integer or a decimal; None for labels and
/// separators.
enum class CvtParsValueType : uint8_t { None, Flag, Integer, Decimal };

/// One template control, or an edit field with the spinner that follows it.
struct CvtParsPageRow {
    CvtParsControlKind kind;
    /// The control's id (the edit field's for a pair); -1 for labels and separators.
    int id;
    /// The spinner's id for a pair; -1 otherwise.
    int spinId;
    /// The check box's or label's text; "" otherwise.
    const char* text;
    /// The rectangle (for a pair the edit field's, 40 x 12).
    short x;
    short y;
    short cx;
    short cy;
    /// The spinner's top-left corner for a pair (8 x 12).
    short spinX;
    short spinY;
    /// The bound parameter's name ("o_..."); "" for labels and separators.
    const char* parameter;
    CvtParsValueType type;
};

/// One page: its template and title, the name of its class, its size and its rows.
struct CvtParsPageInfo {
    UINT templateId;
    const char* title;
    const char* className;
    short cx;
    short cy;
    /// Labels carry WS_GROUP.
    bool groupLabels;
    /// The counts as tabled: check boxes and edit + spinner pairs.
    int checkboxes;
    int pairs;
    std::span<const CvtParsPageRow> rows;
};

/// The number of pages, and the window's order of them.
inline constexpr int kCvtParsPageCount = 10;
enum CvtParsPageIndex : int {
    kInteractiveRenderingPage = 0,
    kGeneralPage = 1,
    kStereo3dPage = 2,
    kPreserveZPage = 3,
    kAnchorDetectionPage = 4,
    kAdvancedOptimizationPage = 5,
    kClosedContoursPage = 6,
    kSmartInterpolationPage = 7,
    kSoftblankPage = 8,
    kDisplayParametersPage = 9,
};

namespace cvt_pars_rows {

using Kind = CvtParsControlKind;
using Type = CvtParsValueType;
inline constexpr Type kFlag = Type::Flag;
inline constexpr Type kInt = Type::Integer;
inline constexpr Type kDec = Type::Decimal;

constexpr CvtParsPageRow Check(int id, const char* text, short x, short y, short cx, short cy,
                               const char* parameter) {
    return {Kind::Checkbox, id, -1, text, x, y, cx, cy, 0, 0, parameter, kFlag};
}
constexpr CvtParsPageRow Pair(int id, int spinId, short x, short y, short spinX, short spinY,
                              const char* parameter, Type type) {
    return {Kind::EditSpin, id, spinId, "", x, y, 40, 12, spinX, spinY, parameter, type};
}
constexpr CvtParsPageRow Label(const char* text, short x, short y, short cx) {
    return {Kind::Label, -1, -1, text, x, y, cx, 8, 0, 0, "", Type::None};
}
constexpr CvtParsPageRow Separator(short x, short y, short cx) {
    return {Kind::Separator, -1, -1, "", x, y, cx, 1, 0, 0, "", Type::None};
}

// clang-format off
inline constexpr CvtParsPageRow kInteractiveRendering[] = {
    Check(2177, "Enable Interactive Rendering", 7, 7, 108, 10, "o_max_interactive_rendering"),
    Check(2178, "Enable Display In View", 20, 35, 88, 10, "o_max_display_in_views"),
    Check(2180, "Clear Background", 34, 50, 73, 10, "o_max_clear_bg"),
    Check(2182, "Display Repeats", 34, 62, 67, 10, "o_max_repeat_in_views"),
    Check(2183, "Display All Points", 34, 74, 69, 10, "o_max_all_points_in_views"),
    Check(2184, "Enable Display On Laser Device", 20, 89, 118, 10, "o_max_enable_zdv_display"),
    Check(2179, "Interactive Shading", 20, 20, 77, 10, "o_max_interactive_shading"),
};

inline constexpr CvtParsPageRow kGeneral[] = {
    Check(2032, "Limit Time (interactive)", 5, 6, 86, 10, "o_time_limit_en"),
    Pair(2205, 2206, 100, 5, 140, 5, "o_time_limit", kDec),
    Separator(5, 23, 150),
    Check(2029, "Auto Maximize", 5, 30, 61, 8, "o_auto_maximize"),
    Separator(5, 47, 150),
    Check(2020, "Map Black To White", 5, 54, 81, 10, "o_map_black_to_white"),
    Check(2021, "Delete Black", 5, 69, 57, 10, "o_map_black_to_blanking"),
    Label("Black Threshold", 17, 85, 52),
    Pair(2207, 2208, 100, 83, 140, 83, "o_map_black_to_white_thresh", kInt),
    Separator(5, 101, 149),
    Check(2023, "All White", 5, 108, 44, 10, "o_color_none"),
    Check(2186, "Rainbow Palette", 90, 108, 68, 10, "o_pangolin_palette"),
    Check(2024, "ZDV 16 Color", 5, 123, 59, 10, "o_color_16"),
    Check(2196, "True Color", 90, 123, 65, 10, "o_color_hsv"),
    Check(2025, "Display with Palettized Colors", 5, 138, 124, 10, "o_display_zdv_color"),
};

inline constexpr CvtParsPageRow kStereo3d[] = {
    Check(2255, "Render 3D", 5, 5, 51, 10, "o_max_3d_enabled"),
    Label("Distance Of Eyes", 20, 17, 56),
    Pair(2256, 2257, 93, 15, 133, 15, "o_max_3d_eye_dist", kDec),
    Label("Projection Plane Dist", 20, 32, 66),
    Pair(2258, 2259, 93, 30, 133, 30, "o_max_3d_plane_dist", kDec),
    Check(2260, "Zorlavan (time multiplexed)", 20, 50, 98, 10, "o_max_3d_zorlavan"),
    Check(2261, "Anaglyph (Red - Green/Blue)", 20, 95, 107, 10, "o_max_3d_anaglyph"),
    Check(2262, "Left Only", 20, 65, 44, 10, "o_max_3d_left_only"),
    Check(2263, "Right Only", 20, 80, 49, 10, "o_max_3d_right_only"),
};

inline constexpr CvtParsPageRow kPreserveZ[] = {
    Check(2363, "Preserve Z coordinate in output", 5, 5, 115, 10, "o_preserve_z"),
    Check(2366, "Center automatically", 20, 20, 79, 10, "o_preserve_z_auto_center"),
    Check(2367, "Scale down to fit", 20, 35, 69, 10, "o_preserve_z_auto_scale_down"),
    Label("Offset:", 20, 57, 22),
    Pair(2364, 2365, 49, 55, 90, 55, "o_preserve_z_offset", kDec),
    Label("Scale:", 20, 72, 21),
    Pair(2368, 2369, 50, 70, 90, 70, "o_preserve_z_scale", kDec),
};

inline constexpr CvtParsPageRow kAnchorDetection[] = {
    Check(2017, "Anchor By Scanner Simulation", 7, 7, 111, 10, "o_anchor_by_scansim"),
    Label("Maximum Repeat", 76, 22, 56),
    Pair(2027, 2031, 135, 20, 175, 20, "o_anchor_scsim_master_rep", kInt),
    Check(2015, "Anchor By Angle", 7, 39, 69, 10, "o_anchor_by_angle"),
    Label("Minimum Length", 76, 54, 52),
    Pair(2030, 2033, 135, 52, 175, 52, "o_anchor_minlen_master", kDec),
    Check(2121, "Angle", 15, 71, 34, 10, "o_anchor_a0_en"),
    Pair(2019, 2022, 50, 70, 90, 70, "o_anchor_a0_angle", kDec),
    Label("Repeat", 107, 72, 24),
    Pair(2025, 2028, 135, 70, 175, 70, "o_anchor_a0_repeat", kInt),
    Check(2124, "Angle", 15, 86, 34, 10, "o_anchor_a1_en"),
    Pair(2034, 2037, 50, 85, 90, 85, "o_anchor_a1_angle", kDec),
    Label("Repeat", 107, 87, 24),
    Pair(2041, 2045, 135, 85, 175, 85, "o_anchor_a1_repeat", kInt),
    Check(2127, "Angle", 15, 101, 34, 10, "o_anchor_a2_en"),
    Pair(2048, 2050, 50, 100, 90, 100, "o_anchor_a2_angle", kDec),
    Label("Repeat", 107, 102, 24),
    Pair(2052, 2054, 135, 100, 175, 100, "o_anchor_a2_repeat", kInt),
    Check(2130, "Angle", 15, 116, 34, 10, "o_anchor_a3_en"),
    Pair(2056, 2058, 50, 115, 90, 115, "o_anchor_a3_angle", kDec),
    Label("Repeat", 107, 117, 24),
    Pair(2060, 2062, 135, 115, 175, 115, "o_anchor_a3_repeat", kInt),
};

inline constexpr CvtParsPageRow kAdvancedOptimization[] = {
    Check(2032, "Handle Objects Individually", 5, 5, 101, 10, "o_check_grp"),
    Separator(5, 20, 154),
    Check(2068, "Overlap Removal", 5, 25, 71, 10, "o_overlap_removal"),
    Pair(2070, 2072, 110, 25, 150, 25, "o_overlap_master", kDec),
    Label("Overlap Minlen", 32, 42, 48),
    Pair(2071, 2073, 110, 40, 150, 40, "o_overlap_minlen", kDec),
    Check(2185, "Ignore Color", 20, 55, 54, 10, "o_overlap_ignore_color"),
    Label("Overlap Passes", 33, 72, 50),
    Pair(2140, 2141, 110, 70, 150, 70, "o_overlap_passes_vec", kInt),
    Separator(5, 85, 154),
    Check(2074, "Recombine", 5, 90, 52, 10, "o_recombine_master"),
    Pair(2076, 2078, 110, 90, 150, 90, "o_recombine_epsilon_master", kDec),
    Check(2095, "Ignore Color", 20, 104, 54, 10, "o_recombine_ignore_color"),
    Label("Angle", 84, 116, 19),
    Pair(2143, 2145, 110, 114, 150, 114, "o_recombine_minangle_master", kDec),
    Separator(5, 129, 154),
    Check(2080, "To Dot Reduction", 5, 134, 73, 10, "o_to_dot"),
    Label("To Dot Size", 46, 147, 38),
    Pair(2082, 2084, 110, 144, 150, 144, "o_to_dot_size", kDec),
    Check(2092, "To Dot Delete All", 19, 160, 70, 10, "o_dot_del_all"),
    Separator(5, 174, 154),
    Check(2119, "Keep Right", 5, 179, 51, 10, "o_keep_right"),
    Check(2122, "Reshuffle", 5, 195, 46, 10, "o_reshuffle_pic"),
    Check(2035, "Animation Correlation", 5, 209, 82, 10, "o_animation_korrelation"),
    Separator(5, 224, 154),
    Check(2101, "Optimize Blanking", 5, 230, 72, 10, "o_optimize_blanking"),
    Label("Timeout", 46, 241, 26),
    Pair(2102, 2103, 110, 240, 150, 240, "o_optimize_timeout", kInt),
    Separator(5, 254, 154),
    Check(2104, "Straighten", 5, 259, 48, 10, "o_straighten"),
    Pair(2105, 2106, 110, 259, 150, 259, "o_straighten_epsilon", kDec),
    Check(2096, "Ignore Color", 20, 275, 54, 10, "o_straighten_ignore_color"),
    Label("Color Mindist", 55, 292, 41),
    Pair(2107, 2108, 110, 290, 150, 290, "o_straighten_color_mindist", kDec),
};

inline constexpr CvtParsPageRow kClosedContours[] = {
    Check(2063, "Overlap Closed Contours", 7, 7, 94, 10, "o_overlap_cc"),
    Label("Switch Repeats", 20, 22, 51),
    Pair(2065, 2066, 98, 20, 138, 20, "o_overlap_cc_swrepeat", kInt),
    Label("Pre Points", 20, 37, 33),
    Pair(2071, 2073, 98, 35, 138, 35, "o_overlap_cc_pre_points", kInt),
    Label("Post Points", 20, 52, 36),
    Pair(2083, 2085, 98, 50, 138, 50, "o_overlap_cc_post_points", kInt),
    Label("Overlap Distance", 20, 67, 56),
    Pair(2091, 2093, 98, 65, 138, 65, "o_overlap_cc_draw_dist", kDec),
    Label("Overlap Points", 20, 82, 47),
    Pair(2095, 2097, 98, 80, 138, 80, "o_overlap_cc_draw_points", kInt),
};

inline constexpr CvtParsPageRow kSmartInterpolation[] = {
    Check(2110, "Smart Interpolation", 7, 7, 75, 10, "o_smart_interpolate"),
    Check(2098, "Normal Distance", 18, 21, 68, 10, "o_smart_normal"),
    Pair(2126, 2129, 98, 20, 138, 20, "o_smart_maxdist_d", kDec),
    Check(2125, "Fine Distance", 18, 36, 59, 10, "o_smart_normal2"),
    Pair(2128, 2131, 98, 35, 138, 35, "o_smart_maxdist2_d", kDec),
    Label("Threshold", 31, 52, 32),
    Pair(2133, 2135, 98, 50, 138, 50, "o_smart_maxdist2_thresh", kDec),
    Label("Max. Points", 31, 67, 38),
    Pair(2139, 2144, 98, 65, 138, 65, "o_smart_maxdist2_maxpts", kInt),
    Check(2116, "Guard Distance", 18, 81, 65, 10, "o_smart_guards"),
    Pair(2111, 2112, 98, 80, 138, 80, "o_smart_guard_dist", kDec),
    Label("Guard Min. Repeat", 30, 97, 61),
    Pair(2113, 2114, 98, 95, 138, 95, "o_smart_guard_min_repeat", kInt),
};

inline constexpr CvtParsPageRow kSoftblank[] = {
    Check(2372, "Softblank", 5, 5, 46, 10, "o_softblank"),
    Label("Mindist", 17, 23, 23),
    Pair(2366, 2367, 65, 20, 105, 20, "o_soft_mindist", kDec),
    Label("Minlen", 17, 38, 22),
    Pair(2368, 2369, 65, 36, 105, 35, "o_soft_minlen", kDec),
    Label("Minangle", 17, 52, 30),
    Pair(2370, 2371, 65, 50, 105, 50, "o_soft_minangle", kDec),
    Check(2373, "Handle objects separately", 15, 75, 97, 10, "o_soft_mindist_grp"),
    Check(2374, "Check boundary", 15, 90, 68, 10, "o_soft_check_bound"),
    Label("VBon dist", 15, 113, 31),
    Pair(2383, 2384, 65, 110, 105, 110, "o_soft_vbon_dist", kDec),
    Label("VBon rep", 15, 126, 31),
    Pair(2385, 2386, 65, 126, 105, 126, "o_soft_vbon_rep", kInt),
    Label("NBon dist", 15, 142, 31),
    Pair(2387, 2388, 65, 140, 105, 140, "o_soft_nbon_dist", kDec),
    Label("NBon rep", 15, 158, 31),
    Pair(2389, 2390, 65, 156, 105, 156, "o_soft_nbon_rep", kInt),
    Label("VBoff dist", 15, 177, 31),
    Pair(2375, 2376, 65, 175, 105, 175, "o_soft_vboff_dist", kDec),
    Label("VBoff rep", 15, 191, 31),
    Pair(2377, 2378, 65, 190, 105, 190, "o_soft_vboff_rep", kInt),
    Label("NBoff dist", 15, 207, 31),
    Pair(2379, 2380, 65, 205, 105, 205, "o_soft_nboff_dist", kDec),
    Label("NBoff rep", 15, 222, 31),
    Pair(2381, 2382, 65, 220, 105, 220, "o_soft_nboff_rep", kInt),
};

inline constexpr CvtParsPageRow kDisplayParameters[] = {
    Label("Scanning Frequency", 20, 9, 66),
    Pair(2156, 2157, 98, 7, 138, 7, "o_scp_freq", kDec),
    Label("Max. Distance Drawn", 20, 24, 69),
    Pair(2158, 2160, 98, 22, 138, 22, "o_scp_maxdist_d", kDec),
    Label("Max. Distance Blanked", 20, 39, 74),
    Pair(2162, 2164, 98, 37, 138, 37, "o_scp_maxdist_b", kDec),
    Label("To Startpoint Repeat", 20, 55, 67),
    Pair(2166, 2167, 98, 52, 138, 52, "o_scp_tsp", kInt),
    Label("Pre Blank On Repeat", 20, 70, 68),
    Pair(2168, 2169, 98, 67, 138, 67, "o_scp_vbon", kInt),
    Label("Post Blank On Repeat", 20, 85, 72),
    Pair(2170, 2171, 98, 82, 138, 82, "o_scp_nbon", kInt),
    Label("Pre Blank Off Repeat", 20, 100, 68),
    Pair(2172, 2173, 98, 97, 138, 97, "o_scp_vboff", kInt),
    Label("Post Blank Off Repeat", 20, 115, 72),
    Pair(2174, 2175, 98, 112, 138, 112, "o_scp_nboff", kInt),
    Label("Color Delay", 20, 130, 37),
    Pair(2178, 2179, 98, 127, 138, 127, "o_scp_color_delay", kInt),
    Label("Soft Blank Down", 20, 145, 54),
    Pair(2182, 2183, 98, 142, 138, 142, "o_scp_softblank_down", kDec),
    Label("Soft Blank Up", 20, 160, 45),
    Pair(2180, 2181, 98, 157, 138, 157, "o_scp_softblank_up", kDec),
    Label("Additional Points", 20, 175, 53),
    Pair(2176, 2177, 98, 172, 138, 172, "o_scp_additional", kInt),
};
// clang-format on

} // namespace cvt_pars_rows

/// The pages in the window's order.
inline constexpr std::array<CvtParsPageInfo, kCvtParsPageCount> kCvtParsPages = {{
    {2176, "Interactive Rendering", "LInteractiveRenderingDialog", 154, 106, false, 7, 0,
     cvt_pars_rows::kInteractiveRendering},
    {2148, "General", "LGeneralDialogMax", 161, 154, true, 9, 2, cvt_pars_rows::kGeneral},
    {2199, "Stereo 3D", "LStereo3dDialogMax", 146, 111, false, 5, 2, cvt_pars_rows::kStereo3d},
    {2280, "Preserve Z", "LPreserveZDialog", 136, 91, true, 3, 2, cvt_pars_rows::kPreserveZ},
    {2004, "Anchor Detection", "LAnchorDetectionDialog", 190, 134, false, 6, 10,
     cvt_pars_rows::kAnchorDetection},
    {2179, "Advanced Optimization", "LOptimizationDialogMax", 164, 308, false, 13, 9,
     cvt_pars_rows::kAdvancedOptimization},
    {2005, "Overlap Closed Contours", "LClosedContoursDialog", 153, 99, false, 1, 5,
     cvt_pars_rows::kClosedContours},
    {2181, "Smart Interpolation", "LSmartInterpolationDialog", 153, 114, false, 4, 6,
     cvt_pars_rows::kSmartInterpolation},
    {2281, "Softblank", "LSoftblankDialog", 126, 241, true, 3, 11, cvt_pars_rows::kSoftblank},
    {2155, "Display Parameters", "LDisplayEstimationDialog", 166, 191, false, 0, 12,
     cvt_pars_rows::kDisplayParameters},
}};

/// The rows of `page` of kind `kind`.
[[nodiscard]] constexpr int CountCvtParsRows(const CvtParsPageInfo& page,
                                             CvtParsControlKind kind) noexcept {
    int count = 0;
    for (const CvtParsPageRow& row : page.rows) {
        count += row.kind == kind ? 1 : 0;
    }
    return count;
}

/// The bound controls of `page`: one per check box, two per pair.
[[nodiscard]] constexpr int CountCvtParsBoundControls(const CvtParsPageInfo& page) noexcept {
    return CountCvtParsRows(page, CvtParsControlKind::Checkbox) +
           2 * CountCvtParsRows(page, CvtParsControlKind::EditSpin);
}

/// The template items of `page`: one per row, one more per pair (its spinner).
[[nodiscard]] constexpr int CountCvtParsTemplateItems(const CvtParsPageInfo& page) noexcept {
    return static_cast<int>(page.rows.size()) +
           CountCvtParsRows(page, CvtParsControlKind::EditSpin);
}

/// The page whose template is `templateId`, or null.
[[nodiscard]] const CvtParsPageInfo* FindCvtParsPage(UINT templateId) noexcept;

/// Template `id` of a page (RT_DIALOG, a DialogResource) with its size in `size`; null for any
/// other resource. The plug-in's resource look-up asks here.
const void* FindCvtParsPageResource(UINT type, UINT id, DWORD& size) noexcept;
