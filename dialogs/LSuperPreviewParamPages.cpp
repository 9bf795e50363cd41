/*
 * Runs dialog pages whose controls come from a table: each row gives a control id, a kind and the
 * name of the preview value it shows. The constructor makes the members by kind, the base
 * initialisation attaches them to the template's controls through DoDataExchange, and OnInitDialog
 * then binds each one to its value's path. ForEachMember pairs rows with members for all of these
 * steps and for the Find methods, so row order and the per-kind counts must agree. A build-time
 * check holds the table against the published parameters. The background page differs only in the
 * prefix it puts before its names.
 */
#include "dialogs/LSuperPreviewParamPages.h"

#include "preview/SuperPreviewParPath.h"
#include "preview/SuperPreviewParsTable.h"
#include "system/tasks/Diagnostics.h"

#include <cstddef>
#include <string_view>
#include <type_traits>

namespace {

using SppKind = SuperPreviewParKind;

// The kind of the preview parameter `name`; false when there is none.
constexpr bool FindSuperPreviewParKind(std::string_view name, SppKind& kind) {
    for (const SuperPreviewParInfo& par : SuperPreviewParsTable) {
        if (par.name == name) {
            kind = par.kind;
            return true;
        }
    }
    // On a miss `kind` keeps the caller's value, so the answer must be tested before it is used.
    return false;
}

// True when `name` (after `prefix`: "o_bgN_" with an empty name is "o_bgN") is a parameter a
// control of `control` can show.
constexpr bool SuperPreviewNameFits(std::string_view prefix, std::string_view name,
                                    SuperPreviewControlKind control) {
    // The check runs during compilation, where a write past these 64 characters is an error; a
    // name that is too long stops the build.
    char full[64] = {};
    std::size_t length = 0;
    const std::string_view stem =
        name.empty() && !prefix.empty() ? prefix.substr(0, prefix.size() - 1) : prefix;
    for (const char c : stem) {
        full[length++] = c;
    }
    for (const char c : name) {
        full[length++] = c;
    }
    SppKind kind = SppKind::Bool;
    if (!FindSuperPreviewParKind(std::string_view(full, length), kind)) {
        return false;
    }
    switch (control) {
    case SuperPreviewControlKind::Checkbox:
        return kind == SppKind::Bool || kind == SppKind::Int;
    case SuperPreviewControlKind::Button:
        return kind == SppKind::Bool;
    case SuperPreviewControlKind::FileName:
        return kind == SppKind::String;
    case SuperPreviewControlKind::Edit:
    case SuperPreviewControlKind::Spin:
    case SuperPreviewControlKind::SpinXY:
        return kind == SppKind::Int || kind == SppKind::Float;
    // A label shows no value, so no parameter fits it and the answer is false.
    case SuperPreviewControlKind::Label:
        break;
    }
    return false;
}

// Every bound row names a published preview parameter its control can show, on the background
// page with each of the four prefixes.
constexpr bool SuperPreviewRowsNameParameters() {
    constexpr std::string_view kPrefixes[] = {"o_bg0_", "o_bg1_", "o_bg2_", "o_bg3_"};
    for (const SuperPreviewPageInfo& page : kSuperPreviewPages) {
        // A page without prefixes is checked once, with an empty prefix; a background page has its
        // rows checked four times, once for each name set.
        for (std::size_t p = 0; p < (page.prefixed ? std::size(kPrefixes) : 1); ++p) {
            const std::string_view prefix = page.prefixed ? kPrefixes[p] : std::string_view();
            for (const SuperPreviewPageRow& row : page.rows) {
                if (row.kind == SuperPreviewControlKind::Label) {
                    // Labels must be skipped here, since SuperPreviewNameFits answers false for
                    // them and would fail the whole table.
                    continue;
                }
                if (!SuperPreviewNameFits(prefix, row.name, row.kind) ||
                    (row.kind == SuperPreviewControlKind::SpinXY &&
                     !SuperPreviewNameFits(prefix, row.name2, row.kind))) {
                    return false;
                }
            }
        }
    }
    return true;
}
static_assert(SuperPreviewRowsNameParameters(),
              "a page binds a name that is no preview parameter its control can show");

// The entry of a page index out of range: no rows, no template.
constexpr SuperPreviewPageInfo kNoSuperPreviewPage = {0, "", "", 0, 0, false, 0, 0, 0, 0, 0, {}};

// The answer is a reference that the page keeps for its lifetime, so both outcomes refer to
// constants with static storage. The lower bound is tested before the cast, because -1 would turn
// into a huge unsigned index.
const SuperPreviewPageInfo& SuperPreviewPageAt(int index) noexcept {
    return index >= 0 && index < kSuperPreviewPageCount
               ? kSuperPreviewPages[static_cast<std::size_t>(index)]
               : kNoSuperPreviewPage;
}

// The member kinds: an edit field and a file name are both LEditString members.
bool SuperPreviewSameMemberKind(SuperPreviewControlKind a, SuperPreviewControlKind b) noexcept {
    const auto edit = [](SuperPreviewControlKind k) {
        return k == SuperPreviewControlKind::Edit || k == SuperPreviewControlKind::FileName;
    };
    return a == b || (edit(a) && edit(b));
}

} // namespace

LSuperPreviewParamPage::LSuperPreviewParamPage(int index) noexcept
    : m_info(SuperPreviewPageAt(index)) {
    // NewArray of zero elements answers null; a kind the page lacks is no shortage.
    const auto made = [](auto& members, int count) {
        return count == 0 || members.NewArray(count) != nullptr;
    };
    // Each result goes into its own variable, so all five kinds are attempted even after one
    // fails; joining the calls with && would stop at the first failure. The counts must cover the
    // rows of each kind, and the edit count must include the file name rows, because ForEachMember
    // indexes the arrays without a bounds check.
    const bool checkboxes = made(m_checkboxes, m_info.checkboxes);
    const bool buttons = made(m_buttons, m_info.buttons);
    const bool edits = made(m_edits, m_info.edits);
    const bool spins = made(m_spins, m_info.spins);
    const bool spinXYs = made(m_spinXYs, m_info.spinXYs);
    m_complete = checkboxes && buttons && edits && spins && spinXYs;
}

// Two-axis spinners, spinners, edit fields, push buttons, check boxes: the reverse of their
// construction.
LSuperPreviewParamPage::~LSuperPreviewParamPage() {
    // The window has to go while the members still exist, since its child windows are attached to
    // them. The base destructor runs only after this body and would be too late.
    if (m_hWnd != nullptr) {
        DestroyWindow();
    }
    m_spinXYs.Reset();
    m_spins.Reset();
    m_edits.Reset();
    m_buttons.Reset();
    m_checkboxes.Reset();
}

// Gives the n-th row of a kind the n-th element of that kind's array, with one counter per kind.
// Rows check box, edit, file name, check box visit m_checkboxes[0], m_edits[0], m_edits[1],
// m_checkboxes[1]. The arrays are not tested for null, so callers check m_complete first. The
// visitor is compiled for each of the five member classes and must accept them all.
template <class Visit>
void LSuperPreviewParamPage::ForEachMember(Visit&& visit) {
    int checkbox = 0;
    int button = 0;
    int edit = 0;
    int spin = 0;
    int spinXY = 0;
    for (const SuperPreviewPageRow& row : m_info.rows) {
        switch (row.kind) {
        case SuperPreviewControlKind::Checkbox:
            visit(row, m_checkboxes.Get()[checkbox++]);
            break;
        case SuperPreviewControlKind::Button:
            visit(row, m_buttons.Get()[button++]);
            break;
        case SuperPreviewControlKind::Edit:
        case SuperPreviewControlKind::FileName:
            visit(row, m_edits.Get()[edit++]);
            break;
        case SuperPreviewControlKind::Spin:
            visit(row, m_spins.Get()[spin++]);
            break;
        case SuperPreviewControlKind::SpinXY:
            visit(row, m_spinXYs.Get()[spinXY++]);
            break;
        case SuperPreviewControlKind::Label:
            break;
        }
    }
}

void LSuperPreviewParamPage::DoDataExchange(CDataExchange* exchange) {
    // An incomplete page may have null arrays, so no control is attached; OnInitDialog and
    // FindMember make the same test before their walk.
    if (!m_complete) {
        return;
    }
    ForEachMember([exchange](const SuperPreviewPageRow& row, auto& member) {
        DDX_Control(exchange, row.id, member);
    });
}

XAString<char> LSuperPreviewParamPage::GetParameterName(const SuperPreviewPageRow& row,
                                                        bool second) const {
    if (row.kind == SuperPreviewControlKind::Label ||
        (second && row.kind != SuperPreviewControlKind::SpinXY)) {
        return XAString<char>();
    }
    // With prefix "o_bg2_", an empty row name gives "o_bg2_" with the final underscore, which the
    // build-time check drops before its lookup.
    const char* name = second ? row.name2 : row.name;
    return m_info.prefixed ? m_prefix + name : XAString<char>(name);
}

BOOL LSuperPreviewParamPage::OnInitDialog() {
    // This call must come first: the members receive their windows in it, and the steps below then
    // work on attached controls.
    LDialog::OnInitDialog();
    // A page can be initialised again, so the count starts anew each time.
    m_unpublished = 0;
    if (!m_complete) {
        DebugOutputF("Super Preview Parameters: page \"%s\" has no controls (out of memory)\n",
                     m_info.title);
        return TRUE;
    }
    const auto path = [this](const SuperPreviewPageRow& row, bool second) {
        return GetSuperPreviewParPath(GetParameterName(row, second));
    };
    XAString<char> firstUnpublished;
    ForEachMember([&](const SuperPreviewPageRow& row, auto& member) {
        bool published = false;
        // The test is made at compile time because the lambda is instantiated for every member
        // class, and only those derived from LEdit are asked for a text form.
        if constexpr (std::is_base_of_v<LEdit, std::remove_cvref_t<decltype(member)>>) {
            // A file's name reads and is typed as a Linux path.
            member.SetTextForm(row.kind == SuperPreviewControlKind::FileName
                                   ? LEditTextForm::kPath
                                   : LEditTextForm::kText);
        }
        // A two-axis spinner needs two paths, so it cannot share the one-path Bind call of the
        // other branch.
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(member)>, LSpinXY>) {
            const XAString<char> x = path(row, false);
            const XAString<char> y = path(row, true);
            // Plain Bind leaves the mode alone, which is still 0 from construction; a row with
            // another mode has it stored before the binding.
            published = row.mode != 0 ? member.BindLinked(row.mode, x.CStr(), y.CStr(), nullptr)
                                      : member.Bind(x.CStr(), y.CStr(), nullptr);
        } else {
            published = member.Bind(path(row, false).CStr(), nullptr);
        }
        // A two-axis spinner counts once, whether one or both of its paths failed, and is reported
        // under its x name.
        if (!published) {
            ++m_unpublished;
            if (firstUnpublished.IsEmpty()) {
                firstUnpublished = GetParameterName(row);
            }
        }
    });
    if (m_unpublished > 0) {
        DebugOutputF("Super Preview Parameters: page \"%s\" binds %d controls to values that "
                     "are not published, the first %s\n",
                     m_info.title, m_unpublished, firstUnpublished.CStr());
    }
    return TRUE;
}

CWnd* LSuperPreviewParamPage::FindMember(SuperPreviewControlKind kind, int id) noexcept {
    CWnd* found = nullptr;
    if (m_complete) {
        // The walk has no early exit, so if two rows matched, the later one would win. Taking the
        // member as CWnd& lets one visitor serve all the classes.
        ForEachMember([&](const SuperPreviewPageRow& row, CWnd& member) {
            if (row.id == id && SuperPreviewSameMemberKind(row.kind, kind)) {
                found = &member;
            }
        });
    }
    return found;
}

LCheckbox* LSuperPreviewParamPage::FindCheckbox(int id) noexcept {
    // The cast down from CWnd is valid because FindMember matched the row's kind as well as its
    // id; the other Find methods rely on the same rule.
    return static_cast<LCheckbox*>(FindMember(SuperPreviewControlKind::Checkbox, id));
}

LButton* LSuperPreviewParamPage::FindButton(int id) noexcept {
    return static_cast<LButton*>(FindMember(SuperPreviewControlKind::Button, id));
}

LEditString* LSuperPreviewParamPage::FindEdit(int id) noexcept {
    return static_cast<LEditString*>(FindMember(SuperPreviewControlKind::Edit, id));
}

LSpin* LSuperPreviewParamPage::FindSpin(int id) noexcept {
    return static_cast<LSpin*>(FindMember(SuperPreviewControlKind::Spin, id));
}

LSpinXY* LSuperPreviewParamPage::FindSpinXY(int id) noexcept {
    return static_cast<LSpinXY*>(FindMember(SuperPreviewControlKind::SpinXY, id));
}

LBoundControl* LSuperPreviewParamPage::FindBound(int id) noexcept {
    if (LCheckbox* checkbox = FindCheckbox(id)) {
        return checkbox;
    }
    if (LButton* button = FindButton(id)) {
        return button;
    }
    if (LEditString* edit = FindEdit(id)) {
        return edit;
    }
    // The last attempt also supplies the null for an unknown id and for the id of a two-axis
    // spinner.
    return FindSpin(id);
}

LSuperPreviewParamBgBitmapDialog::LSuperPreviewParamBgBitmapDialog(int index) noexcept
    : LSuperPreviewParamPage(kSuperPreviewBackgroundPage) {
    // A refused index falls back to background 0, so the prefix is set in either case: 7 is logged
    // and gives "o_bg0_".
    if (!SetBackgroundIndex(index)) {
        SetBackgroundIndex(0);
    }
}

bool LSuperPreviewParamBgBitmapDialog::SetBackgroundIndex(int index) noexcept {
    // The test stands before both assignments, so index and prefix change together or not at all.
    if (index < 0 || index >= kSuperPreviewBackgroundCount) {
        DebugOutputF("Super Preview Parameters: no background %d\n", index);
        return false;
    }
    m_index = index;
    // Only GetParameterName reads the prefix, and binding happens in OnInitDialog; controls
    // already bound keep their paths until then.
    m_prefix = XAString<char>::Format("o_bg%d_", index);
    return true;
}
