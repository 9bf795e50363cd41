/*
 * Turns the rows of kSuperPreviewPages into dialog templates while compiling and hands those out
 * by resource type and id. A static_assert checks the rows first, so an inconsistent table stops
 * the build. Each page's rows then become an array of template items, and a template is made over
 * each array. At run time a look-up finds the page by its template id and returns the template at
 * the same index, so both arrays must keep the same page order.
 */
#include "resources/SuperPreviewPages.h"

#include "platform/controls/Controls.h"
#include "platform/controls/Dialog.h"
#include "resources/ParameterPageTemplate.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace {

// Equals the table's label id -1 cut down to a WORD.
constexpr WORD kSuperPreviewNoControlId = 0xFFFF;

constexpr DWORD kSuperPreviewCheckboxStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
constexpr DWORD kSuperPreviewButtonStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kSuperPreviewEditStyle =
    WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
constexpr DWORD kSuperPreviewLabelStyle = WS_CHILD | WS_VISIBLE | SS_LEFT;

// The checks of the table's invariants that need no parameter list, for one page.
constexpr bool SuperPreviewRowsAreSound(const SuperPreviewPageInfo& page) {
    using Kind = SuperPreviewControlKind;
    // File names count as edits: the background page states 6, made up of 5 Edit rows and 1
    // FileName row. Labels have no stated count, so adding one leaves the page's entry unchanged.
    if (CountSuperPreviewRows(page, Kind::Checkbox) != page.checkboxes ||
        CountSuperPreviewRows(page, Kind::Button) != page.buttons ||
        CountSuperPreviewRows(page, Kind::Edit) + CountSuperPreviewRows(page, Kind::FileName) !=
            page.edits ||
        CountSuperPreviewRows(page, Kind::Spin) != page.spins ||
        CountSuperPreviewRows(page, Kind::SpinXY) != page.spinXYs) {
        return false;
    }
    for (std::size_t i = 0; i < page.rows.size(); ++i) {
        const SuperPreviewPageRow& row = page.rows[i];
        const bool bound = row.kind != Kind::Label;
        const bool xy = row.kind == Kind::SpinXY;
        // Only the background mode binds the empty name (its prefix alone).
        const bool named =
            !std::string_view(row.name).empty() || (page.prefixed && row.kind == Kind::Checkbox);
        // Id, names and mode must agree with the kind: a label has neither a positive id nor a
        // name, every other row has both, and only a two-axis spinner may carry a second name or
        // mode 1.
        if (bound != (row.id > 0) || bound != named || xy != !std::string_view(row.name2).empty() ||
            (!xy && row.mode != 0) || row.mode < 0 || row.mode > 1) {
            return false;
        }
        // A spinner stands right of the field it steps and binds its name.
        if (row.kind == Kind::Spin && (i == 0 || page.rows[i - 1].kind != Kind::Edit ||
                                       std::string_view(page.rows[i - 1].name) != row.name)) {
            return false;
        }
        // Comparing a row with the ones before it covers each pair once. Labels skip this because
        // they all share -1.
        for (std::size_t j = 0; j < i && bound; ++j) {
            if (page.rows[j].id == row.id) {
                return false;
            }
        }
    }
    return true;
}

constexpr bool SuperPreviewPagesAreSound() {
    for (const SuperPreviewPageInfo& page : kSuperPreviewPages) {
        if (!SuperPreviewRowsAreSound(page)) {
            return false;
        }
    }
    return true;
}
static_assert(SuperPreviewPagesAreSound(), "a page's rows break the table's invariants");

// The template items of page kind `Index`, in row order.
template <int Index>
constexpr auto MakeSuperPreviewItems() {
    // The reference is constexpr so that the row count can size the array below.
    constexpr const SuperPreviewPageInfo& page = kSuperPreviewPages[Index];
    std::array<DialogItemResource, page.rows.size()> items{};
    std::size_t next = 0;
    for (const SuperPreviewPageRow& row : page.rows) {
        const char* itemClass = "BUTTON";
        DWORD style = kSuperPreviewButtonStyle;
        WORD id = static_cast<WORD>(row.id);
        switch (row.kind) {
        case SuperPreviewControlKind::Checkbox:
            style = kSuperPreviewCheckboxStyle;
            break;
        // Spinners keep the push button class and style set before the switch.
        case SuperPreviewControlKind::Button:
        case SuperPreviewControlKind::Spin:
        case SuperPreviewControlKind::SpinXY:
            break;
        case SuperPreviewControlKind::Edit:
            itemClass = "EDIT";
            style = kSuperPreviewEditStyle;
            break;
        case SuperPreviewControlKind::FileName:
            itemClass = "EDIT";
            style = kSuperPreviewEditStyle | ES_READONLY;
            break;
        case SuperPreviewControlKind::Label:
            itemClass = "STATIC";
            style = kSuperPreviewLabelStyle;
            id = kSuperPreviewNoControlId;
            break;
        }
        items[next++] = {itemClass, row.text, id, style, 0, row.x, row.y, row.cx, row.cy};
    }
    return items;
}

// The item arrays are named constants with static storage, so the pointers passed on to
// MakeParameterPageTemplate stay valid for as long as the templates exist.
constexpr auto kSuperPreviewMainItems = MakeSuperPreviewItems<kSuperPreviewMainPage>();
constexpr auto kSuperPreviewFogItems = MakeSuperPreviewItems<kSuperPreviewFogPage>();
constexpr auto kSuperPreviewOpenGlItems = MakeSuperPreviewItems<kSuperPreviewOpenGlPage>();
constexpr auto kSuperPreviewBackgroundItems = MakeSuperPreviewItems<kSuperPreviewBackgroundPage>();

template <int Index, std::size_t N>
constexpr DialogResource MakeSuperPreviewTemplate(const std::array<DialogItemResource, N>& items) {
    return MakeParameterPageTemplate(kSuperPreviewPages[Index].cx, kSuperPreviewPages[Index].cy,
                                     items.data(), static_cast<int>(N));
}

// The order must follow SuperPreviewPageIndex, because the resource look-up uses a page's position
// in kSuperPreviewPages as the index here.
constexpr std::array<DialogResource, kSuperPreviewPageCount> kSuperPreviewTemplates = {
    MakeSuperPreviewTemplate<kSuperPreviewMainPage>(kSuperPreviewMainItems),
    MakeSuperPreviewTemplate<kSuperPreviewFogPage>(kSuperPreviewFogItems),
    MakeSuperPreviewTemplate<kSuperPreviewOpenGlPage>(kSuperPreviewOpenGlItems),
    MakeSuperPreviewTemplate<kSuperPreviewBackgroundPage>(kSuperPreviewBackgroundItems),
};

} // namespace

const SuperPreviewPageInfo* FindSuperPreviewPage(UINT templateId) noexcept {
    for (const SuperPreviewPageInfo& page : kSuperPreviewPages) {
        if (page.templateId == templateId) {
            return &page;
        }
    }
    return nullptr;
}

// On a null result size is left as the caller had it.
const void* FindSuperPreviewPageResource(UINT type, UINT id, DWORD& size) noexcept {
    if (type != kParameterPageResourceType) {
        return nullptr;
    }
    const SuperPreviewPageInfo* page = FindSuperPreviewPage(id);
    if (page == nullptr) {
        return nullptr;
    }
    size = sizeof(DialogResource);
    // The page pointer points into kSuperPreviewPages, so the difference is its index: id 2193
    // finds the third entry, and template 2 is returned.
    return &kSuperPreviewTemplates[static_cast<std::size_t>(page - kSuperPreviewPages.data())];
}
