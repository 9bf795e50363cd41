/*
 * Turns an entry of the page table into a working dialog page. The constructor sizes three control
 * arrays from the entry's counts, DoDataExchange attaches their elements to the template's
 * controls, and OnInitDialog binds them to parameters. These steps and the Find methods walk the
 * rows in the same order, so the nth row of a kind belongs to the nth element of its array;
 * reordering one walk alone would mix up the controls. m_complete records whether the arrays were
 * allocated and guards their use.
 */
#include "dialogs/LCvtParsPages.h"

#include "conversion/CvtParsTable.h"
#include "conversion/binding/CvtParPath.h"
#include "system/base/XAString.h"
#include "system/tasks/Diagnostics.h"

#include <cstddef>
#include <string_view>

namespace {

// Every bound row names a conversion parameter whose kind its control can show: a check box a
// flag, an edit field an integer or a decimal as the row says.
constexpr bool CvtParsRowsNamePublishedParameters() {
    for (const CvtParsPageInfo& page : kCvtParsPages) {
        for (const CvtParsPageRow& row : page.rows) {
            if (row.type == CvtParsValueType::None) {
                continue;
            }
            const std::int32_t index = FindCvtParByName(row.parameter);
            // Tested before the cast below, which would turn a negative index into a huge one.
            if (index < 0) {
                return false;
            }
            const CvtParKind kind = CvtParsTable[static_cast<std::size_t>(index)].kind;
            // A Flag row naming a Bool parameter passes; the same row naming an Int parameter
            // matches none of the three pairs and fails.
            const bool matches =
                (row.type == CvtParsValueType::Flag && kind == CvtParKind::Bool) ||
                (row.type == CvtParsValueType::Integer && kind == CvtParKind::Int) ||
                (row.type == CvtParsValueType::Decimal && kind == CvtParKind::Double);
            if (!matches) {
                return false;
            }
        }
    }
    return true;
}
// Evaluated while compiling, so a mistyped parameter name or a wrong kind stops the build instead
// of leaving a dead control at run time.
static_assert(CvtParsRowsNamePublishedParameters(),
              "a page binds a name that is no conversion parameter of its kind");

// The entry of a page index out of range: no rows, no template.
constexpr CvtParsPageInfo kNoCvtParsPage = {0, "", "", 0, 0, false, 0, 0, {}};

const CvtParsPageInfo& CvtParsPageAt(int index) noexcept {
    // The range is checked before the cast, so -1 gives the empty entry. Both results have static
    // storage, so the reference stays valid.
    return index >= 0 && index < kCvtParsPageCount ? kCvtParsPages[static_cast<std::size_t>(index)]
                                                   : kNoCvtParsPage;
}

// Binds `control` to `parameter`'s path; false when no published value answers there.
bool BindCvtParsControl(LBoundControl& control, const char* parameter) {
    const XAString<char> path = GetCvtParPath(XAString<char>(parameter), XAString<char>());
    return control.Bind(path.CStr(), nullptr);
}

// The place among the rows of `kind` of the row whose id (its spinner's id with `spinner`) is
// `id`, which is the index of its member; -1 when there is none.
int CvtParsMemberIndex(const CvtParsPageInfo& info, CvtParsControlKind kind, int id,
                       bool spinner) noexcept {
    int at = 0;
    for (const CvtParsPageRow& row : info.rows) {
        // Rows of another kind do not advance the count. With rows check box, edit, check box, the
        // id of the third row gives 1, the second element of the check box array.
        if (row.kind != kind) {
            continue;
        }
        if ((spinner ? row.spinId : row.id) == id) {
            return at;
        }
        ++at;
    }
    return -1;
}

} // namespace

// A constructor cannot return a failure, so the outcome of the three allocations is kept in
// m_complete, which NewCvtParsPageOf reads to discard the page.
LCvtParsPage::LCvtParsPage(int index) noexcept : m_info(CvtParsPageAt(index)) {
    const bool checkboxes = m_checkboxes.NewArray(m_info.checkboxes) != nullptr;
    const bool edits = m_edits.NewArray(m_info.pairs) != nullptr;
    const bool spins = m_spins.NewArray(m_info.pairs) != nullptr;
    m_complete = checkboxes && edits && spins;
}

// Spinners, then edit fields, then check boxes: the reverse of their construction.
LCvtParsPage::~LCvtParsPage() {
    // The window goes while the array elements attached to its controls still exist; a base
    // destructor would come to it only after they were freed.
    if (m_hWnd != nullptr) {
        DestroyWindow();
    }
    m_spins.Reset();
    m_edits.Reset();
    m_checkboxes.Reset();
}

void LCvtParsPage::DoDataExchange(CDataExchange* exchange) {
    if (!m_complete) {
        return;
    }
    int checkbox = 0;
    int pair = 0;
    for (const CvtParsPageRow& row : m_info.rows) {
        if (row.kind == CvtParsControlKind::Checkbox) {
            // DDX_Control attaches a control only while the member has no window, so a repeated
            // exchange leaves the attached ones alone.
            DDX_Control(exchange, row.id, m_checkboxes.Get()[checkbox++]);
        } else if (row.kind == CvtParsControlKind::EditSpin) {
            DDX_Control(exchange, row.id, m_edits.Get()[pair]);
            // The pair index advances only here, after the edit field and its spinner have both
            // used it.
            DDX_Control(exchange, row.spinId, m_spins.Get()[pair++]);
        }
    }
}

BOOL LCvtParsPage::OnInitDialog() {
    // The base call comes first because MFC's OnInitDialog runs DoDataExchange, which gives the
    // controls their windows before they are bound.
    LDialog::OnInitDialog();
    m_unpublished = 0;
    if (!m_complete) {
        DebugOutputF("Conversion Parameters: page \"%s\" has no controls (out of memory)\n",
                     m_info.title);
        return TRUE;
    }
    const char* firstUnpublished = nullptr;
    int checkbox = 0;
    int pair = 0;
    for (const CvtParsPageRow& row : m_info.rows) {
        // Starts true so that rows with no control to bind are not counted as unpublished.
        bool published = true;
        if (row.kind == CvtParsControlKind::Checkbox) {
            published = BindCvtParsControl(m_checkboxes.Get()[checkbox++], row.parameter);
        } else if (row.kind == CvtParsControlKind::EditSpin) {
            published = BindCvtParsControl(m_edits.Get()[pair], row.parameter);
            // The bind call stands to the left of the && so that the spinner is bound even when
            // the edit field failed. If either fails the row counts once: m_unpublished counts
            // rows, not controls.
            published = BindCvtParsControl(m_spins.Get()[pair++], row.parameter) && published;
        }
        if (!published) {
            ++m_unpublished;
            firstUnpublished = firstUnpublished != nullptr ? firstUnpublished : row.parameter;
        }
    }
    if (firstUnpublished != nullptr) {
        DebugOutputF("Conversion Parameters: page \"%s\" binds %d parameters that are not "
                     "published, the first %s\n",
                     m_info.title, m_unpublished, firstUnpublished);
    }
    return TRUE;
}

LCheckbox* LCvtParsPage::FindCheckbox(int id) noexcept {
    const int at = CvtParsMemberIndex(m_info, CvtParsControlKind::Checkbox, id, false);
    // Both tests come before the element's address is taken; an unknown id gives -1 and so null.
    return m_complete && at >= 0 ? &m_checkboxes.Get()[at] : nullptr;
}

LEditString* LCvtParsPage::FindEdit(int id) noexcept {
    const int at = CvtParsMemberIndex(m_info, CvtParsControlKind::EditSpin, id, false);
    return m_complete && at >= 0 ? &m_edits.Get()[at] : nullptr;
}

LSpin* LCvtParsPage::FindSpin(int id) noexcept {
    const int at = CvtParsMemberIndex(m_info, CvtParsControlKind::EditSpin, id, true);
    return m_complete && at >= 0 ? &m_spins.Get()[at] : nullptr;
}

LBoundControl* LCvtParsPage::FindBound(int id) noexcept {
    // The kinds are tried in turn and the first match wins; an id that none of them knows ends as
    // the null from FindSpin.
    if (LCheckbox* checkbox = FindCheckbox(id)) {
        return checkbox;
    }
    if (LEditString* edit = FindEdit(id)) {
        return edit;
    }
    return FindSpin(id);
}

namespace {

// Two failures give an empty reference: no memory for the page itself, or a page whose control
// arrays could not all be allocated. In the second case the local reference lets go of the page on
// return.
template <class Page>
XRef<LCvtParsPage> NewCvtParsPageOf() {
    XRef<Page> page;
    if (page.New() == nullptr || !page.Get()->IsComplete()) {
        return {};
    }
    return page;
}

} // namespace

// BuildPages takes template and title from the table entry at the same index, so the cases must
// agree with the table's order. An entry without a case here yields an empty reference, which
// makes Create fail as a whole.
XRef<LCvtParsPage> NewCvtParsPage(int index) {
    switch (index) {
    case kInteractiveRenderingPage:
        return NewCvtParsPageOf<LInteractiveRenderingDialog>();
    case kGeneralPage:
        return NewCvtParsPageOf<LGeneralDialogMax>();
    case kStereo3dPage:
        return NewCvtParsPageOf<LStereo3dDialogMax>();
    case kPreserveZPage:
        return NewCvtParsPageOf<LPreserveZDialog>();
    case kAnchorDetectionPage:
        return NewCvtParsPageOf<LAnchorDetectionDialog>();
    case kAdvancedOptimizationPage:
        return NewCvtParsPageOf<LOptimizationDialogMax>();
    case kClosedContoursPage:
        return NewCvtParsPageOf<LClosedContoursDialog>();
    case kSmartInterpolationPage:
        return NewCvtParsPageOf<LSmartInterpolationDialog>();
    case kSoftblankPage:
        return NewCvtParsPageOf<LSoftblankDialog>();
    case kDisplayParametersPage:
        return NewCvtParsPageOf<LDisplayEstimationDialog>();
    default:
        return {};
    }
}
