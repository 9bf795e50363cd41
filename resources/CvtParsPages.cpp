/*
 * Builds the dialog templates of the table's pages while compiling, and finds pages and templates
 * by id at run time. Static asserts check the rows first; each page's rows are then expanded into
 * an array of dialog items, and a template is made over each array. The templates stand in the
 * same order as kCvtParsPages, so a page's position there also selects its template. The look-ups
 * return pointers to constants with static storage, which callers must not free.
 */
#include "resources/CvtParsPages.h"

#include "platform/controls/Controls.h"
#include "platform/controls/Dialog.h"
#include "resources/ParameterPageTemplate.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace {

// The WORD form of the -1 that label and separator rows carry.
constexpr WORD kCvtParsNoControlId = 0xFFFF;

constexpr DWORD kCvtParsCheckboxStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
constexpr DWORD kCvtParsEditStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
constexpr DWORD kCvtParsSpinStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kCvtParsLabelStyle = WS_CHILD | WS_VISIBLE | SS_LEFT;
constexpr DWORD kCvtParsSeparatorStyle = WS_CHILD | WS_VISIBLE | SS_ETCHEDHORZ;

// The checks of the table's invariants, for one page.
constexpr bool CvtParsRowsAreSound(const CvtParsPageInfo& page) {
    // Adding or removing a row without changing the page's stated counts stops the build here.
    if (CountCvtParsRows(page, CvtParsControlKind::Checkbox) != page.checkboxes ||
        CountCvtParsRows(page, CvtParsControlKind::EditSpin) != page.pairs) {
        return false;
    }
    for (std::size_t i = 0; i < page.rows.size(); ++i) {
        const CvtParsPageRow& row = page.rows[i];
        const bool bound =
            row.kind == CvtParsControlKind::Checkbox || row.kind == CvtParsControlKind::EditSpin;
        const bool pair = row.kind == CvtParsControlKind::EditSpin;
        // Each != demands that two facts agree: a bound row has a positive id, a parameter and a
        // value type, an unbound row has none of them; a spinner id belongs to pairs alone, and
        // Flag to check boxes alone.
        if (bound != (row.id > 0) || pair != (row.spinId > 0) ||
            bound != !std::string_view(row.parameter).empty() ||
            bound != (row.type != CvtParsValueType::None) ||
            (row.kind == CvtParsControlKind::Checkbox) != (row.type == CvtParsValueType::Flag)) {
            return false;
        }
        // Looking only at earlier rows compares each two rows once and never a row with itself.
        for (std::size_t j = 0; j < i && bound; ++j) {
            const CvtParsPageRow& other = page.rows[j];
            if (other.id <= 0) {
                continue;
            }
            // An absent spinner id is -1 in every check box row, so other.spinId is tested for > 0
            // first; otherwise two check boxes would count as a clash.
            if (other.id == row.id || other.id == row.spinId ||
                (other.spinId > 0 && (other.spinId == row.id || other.spinId == row.spinId))) {
                return false;
            }
        }
    }
    return true;
}

// No parameter on two rows, on one page or on two.
constexpr bool CvtParsParametersAreUnique() {
    for (std::size_t p = 0; p < kCvtParsPages.size(); ++p) {
        const std::span<const CvtParsPageRow> rows = kCvtParsPages[p].rows;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // Labels and separators all have the empty name and would otherwise match each other.
            if (rows[i].type == CvtParsValueType::None) {
                continue;
            }
            for (std::size_t q = 0; q <= p; ++q) {
                const std::span<const CvtParsPageRow> others = kCvtParsPages[q].rows;
                // Earlier pages are searched whole, the row's own page only up to the row. For row
                // 2 of page 1 that means all seven rows of page 0, then rows 0 and 1 of page 1.
                const std::size_t end = q == p ? i : others.size();
                for (std::size_t j = 0; j < end; ++j) {
                    // The string_view makes this compare the text; two const char* would compare
                    // addresses.
                    if (std::string_view(others[j].parameter) == rows[i].parameter &&
                        others[j].type != CvtParsValueType::None) {
                        return false;
                    }
                }
            }
        }
    }
    return true;
}

constexpr bool CvtParsPagesAreSound() {
    for (const CvtParsPageInfo& page : kCvtParsPages) {
        if (!CvtParsRowsAreSound(page)) {
            return false;
        }
    }
    return CvtParsParametersAreUnique();
}
static_assert(CvtParsPagesAreSound(), "a page's rows break the table's invariants");

constexpr int CvtParsTotalBound() {
    int count = 0;
    for (const CvtParsPageInfo& page : kCvtParsPages) {
        count += CountCvtParsBoundControls(page);
    }
    return count;
}
// The tables hold 51 check boxes and 59 pairs, and a pair binds two controls: 51 + 2 * 59 = 169.
static_assert(CvtParsTotalBound() == 169, "the pages bind 169 controls");

// The template items of page `index`, in row order.
template <int Index>
constexpr auto MakeCvtParsItems() {
    // Index is a template argument so that the page is a constant and can size the array. Closed
    // Contours has 11 rows, 5 of them pairs, which gives 16 items.
    constexpr const CvtParsPageInfo& page = kCvtParsPages[Index];
    std::array<DialogItemResource, CountCvtParsTemplateItems(page)> items{};
    // Counts items, not rows, because a pair fills two places.
    std::size_t next = 0;
    for (const CvtParsPageRow& row : page.rows) {
        switch (row.kind) {
        case CvtParsControlKind::Checkbox:
            items[next++] = {"BUTTON",
                             row.text,
                             static_cast<WORD>(row.id),
                             kCvtParsCheckboxStyle,
                             0,
                             row.x,
                             row.y,
                             row.cx,
                             row.cy};
            break;
        case CvtParsControlKind::EditSpin:
            // A pair's size is fixed here; the row's cx and cy are not read.
            items[next++] = {
                "EDIT", "", static_cast<WORD>(row.id), kCvtParsEditStyle, 0, row.x, row.y, 40, 12};
            items[next++] = {"BUTTON",          "", static_cast<WORD>(row.spinId),
                             kCvtParsSpinStyle, 0,  row.spinX,
                             row.spinY,         8,  12};
            break;
        case CvtParsControlKind::Label:
            items[next++] = {"STATIC",
                             row.text,
                             kCvtParsNoControlId,
                             kCvtParsLabelStyle | (page.groupLabels ? WS_GROUP : 0u),
                             0,
                             row.x,
                             row.y,
                             row.cx,
                             row.cy};
            break;
        case CvtParsControlKind::Separator:
            items[next++] = {
                "STATIC", "", kCvtParsNoControlId, kCvtParsSeparatorStyle, 0, row.x, row.y,
                row.cx,   1};
            break;
        }
    }
    return items;
}

// The templates refer to these arrays by pointer, so the arrays need names and static storage; a
// temporary would be gone before its template is used.
constexpr auto kInteractiveRenderingItems = MakeCvtParsItems<kInteractiveRenderingPage>();
constexpr auto kGeneralItems = MakeCvtParsItems<kGeneralPage>();
constexpr auto kStereo3dItems = MakeCvtParsItems<kStereo3dPage>();
constexpr auto kPreserveZItems = MakeCvtParsItems<kPreserveZPage>();
constexpr auto kAnchorDetectionItems = MakeCvtParsItems<kAnchorDetectionPage>();
constexpr auto kAdvancedOptimizationItems = MakeCvtParsItems<kAdvancedOptimizationPage>();
constexpr auto kClosedContoursItems = MakeCvtParsItems<kClosedContoursPage>();
constexpr auto kSmartInterpolationItems = MakeCvtParsItems<kSmartInterpolationPage>();
constexpr auto kSoftblankItems = MakeCvtParsItems<kSoftblankPage>();
constexpr auto kDisplayParametersItems = MakeCvtParsItems<kDisplayParametersPage>();

// N is deduced, so the item count always fits the array. Index and items must name the same page,
// as the types do not tie them together.
template <int Index, std::size_t N>
constexpr DialogResource MakeCvtParsTemplate(const std::array<DialogItemResource, N>& items) {
    return MakeParameterPageTemplate(kCvtParsPages[Index].cx, kCvtParsPages[Index].cy, items.data(),
                                     static_cast<int>(N));
}

// The order must be that of kCvtParsPages, since FindCvtParsPageResource uses one index for both;
// two swapped entries could still compile and give a page the wrong controls.
constexpr std::array<DialogResource, kCvtParsPageCount> kCvtParsTemplates = {
    MakeCvtParsTemplate<kInteractiveRenderingPage>(kInteractiveRenderingItems),
    MakeCvtParsTemplate<kGeneralPage>(kGeneralItems),
    MakeCvtParsTemplate<kStereo3dPage>(kStereo3dItems),
    MakeCvtParsTemplate<kPreserveZPage>(kPreserveZItems),
    MakeCvtParsTemplate<kAnchorDetectionPage>(kAnchorDetectionItems),
    MakeCvtParsTemplate<kAdvancedOptimizationPage>(kAdvancedOptimizationItems),
    MakeCvtParsTemplate<kClosedContoursPage>(kClosedContoursItems),
    MakeCvtParsTemplate<kSmartInterpolationPage>(kSmartInterpolationItems),
    MakeCvtParsTemplate<kSoftblankPage>(kSoftblankItems),
    MakeCvtParsTemplate<kDisplayParametersPage>(kDisplayParametersItems),
};

} // namespace

// The result points into kCvtParsPages itself, which the index arithmetic in
// FindCvtParsPageResource relies on.
const CvtParsPageInfo* FindCvtParsPage(UINT templateId) noexcept {
    for (const CvtParsPageInfo& page : kCvtParsPages) {
        if (page.templateId == templateId) {
            return &page;
        }
    }
    return nullptr;
}

// Writes size only when a template is found; on null it keeps the caller's value.
const void* FindCvtParsPageResource(UINT type, UINT id, DWORD& size) noexcept {
    if (type != kParameterPageResourceType) {
        return nullptr;
    }
    const CvtParsPageInfo* page = FindCvtParsPage(id);
    if (page == nullptr) {
        return nullptr;
    }
    size = sizeof(DialogResource);
    // The pointer difference is the page's index: id 2199 is the third entry, so 2 selects the
    // Stereo 3D template.
    return &kCvtParsTemplates[static_cast<std::size_t>(page - kCvtParsPages.data())];
}
