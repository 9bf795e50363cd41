#pragma once

// The pages of the "Super Preview Parameters" window: one page class driven by the table of
// resources/SuperPreviewPages.h, and the four page classes as thin names over it.
//
//     construction     one member per bound row of the page's kind (check boxes, push
//                      buttons, edit fields, spinners, two-axis spinners in mode 0), in row
//                      order; no windows yet
//     OnInitDialog     CDialog's initialisation runs DoDataExchange, which subclasses each
//                      template control into its member (DDX_Control by id); then every member
//                      binds to GetSuperPreviewParPath(name) below the registry root: size
//                      pairs linked (mode 1), position pairs plain (mode 0)
//     afterwards       each control follows its own value; the page adds no rule and handles
//                      no message of its own
//
// A page keeps no values. Ranges, steps, text formats, enabled states, the reference look and
// the reactions to a change (the OpenGL buttons, the background "Load") live in the published
// values and in the preview window. A name that no published value answers leaves its control
// as it stands (its value, its reference look, enabled); the page logs that once per
// initialisation and still returns true.
//
// The background page's names are its prefix "o_bgN_" and the row's suffix; the mode check box
// binds the prefix alone, "SuperPreview.bgN." (the registry's walk ignores the final point).
//
// Invariants:
// - Every member's id exists in the page's template, and every template control with an id has
//   exactly one member (both come from the same rows).
// - Members are destroyed with the page object, in reverse order of kind, after the window
//   (LDialog's destructor) when it still exists.
// User-interface thread only.

#include "dialogs/LButton.h"
#include "dialogs/LCheckbox.h"
#include "dialogs/LDialog.h"
#include "dialogs/LEdit.h"
#include "dialogs/LSpin.h"
#include "dialogs/LSpinXY.h"
#include "resources/SuperPreviewPages.h"
#include "system/base/XAString.h"
#include "system/base/XRef.h"

class LSuperPreviewParamPage : public LDialog {
public:
    /// The page kind `index` of kSuperPreviewPages (an index out of range gives a page without
    /// rows and without a template id). The members are made here; when memory is short the
    /// page is not complete (IsComplete) and binds nothing.
    explicit LSuperPreviewParamPage(int index) noexcept;
    ~LSuperPreviewParamPage() override;

    /// The base initialisation (which attaches the members), then every member bound; true.
    BOOL OnInitDialog() override;
    /// DDX_Control of every member with its template id; no values, no base exchange.
    void DoDataExchange(CDataExchange* exchange) override;

    /// The page kind's table entry (a page without rows when the index was out of range).
    [[nodiscard]] const SuperPreviewPageInfo& GetInfo() const noexcept { return m_info; }
    /// Every member was made.
    [[nodiscard]] bool IsComplete() const noexcept { return m_complete; }
    /// The bound members whose path named no published value at the last initialisation.
    [[nodiscard]] int GetUnpublishedCount() const noexcept { return m_unpublished; }

    /// The parameter name row `row` binds on this page (the Y name of a two-axis spinner with
    /// `second`): the row's name, after the prefix on a background page; "" for a label and for
    /// the second name of any other row.
    [[nodiscard]] XAString<char> GetParameterName(const SuperPreviewPageRow& row,
                                                  bool second = false) const;

    /// The member of template id `id`, or null when the page has no such control of that kind.
    [[nodiscard]] LCheckbox* FindCheckbox(int id) noexcept;
    [[nodiscard]] LButton* FindButton(int id) noexcept;
    [[nodiscard]] LEditString* FindEdit(int id) noexcept;
    [[nodiscard]] LSpin* FindSpin(int id) noexcept;
    [[nodiscard]] LSpinXY* FindSpinXY(int id) noexcept;
    /// The bound control of template id `id` of any kind but the two-axis spinner, or null.
    [[nodiscard]] LBoundControl* FindBound(int id) noexcept;

protected:
    /// The prefix of a background page's names ("" on the other pages).
    XAString<char> m_prefix;

private:
    // Calls visit(row, member) for every member in row order, with the member as its own class.
    template <class Visit>
    void ForEachMember(Visit&& visit);
    // The member window of the row of `kind` (an edit field's kind finds file names too) with
    // template id `id`, or null.
    CWnd* FindMember(SuperPreviewControlKind kind, int id) noexcept;

    const SuperPreviewPageInfo& m_info;
    XRef<LCheckbox> m_checkboxes;
    XRef<LButton> m_buttons;
    XRef<LEditString> m_edits;
    XRef<LSpin> m_spins;
    XRef<LSpinXY> m_spinXYs;
    bool m_complete = false;
    int m_unpublished = 0;
};

/// "Main", template 2196.
class LSuperPreviewParamMainDialog : public LSuperPreviewParamPage {
public:
    LSuperPreviewParamMainDialog() noexcept : LSuperPreviewParamPage(kSuperPreviewMainPage) {}
};

/// "Fog", template 2197.
class LSuperPreviewParamFogDialog : public LSuperPreviewParamPage {
public:
    LSuperPreviewParamFogDialog() noexcept : LSuperPreviewParamPage(kSuperPreviewFogPage) {}
};

/// "OpenGL Setup", template 2193.
class LSuperPreviewParamOpenGlDialog : public LSuperPreviewParamPage {
public:
    LSuperPreviewParamOpenGlDialog() noexcept : LSuperPreviewParamPage(kSuperPreviewOpenGlPage) {}
};

/// "Background 1" to "Background 4", template 2198: one page per background image.
class LSuperPreviewParamBgBitmapDialog : public LSuperPreviewParamPage {
public:
    /// Background `index` (0 when the window's page factory makes the page).
    explicit LSuperPreviewParamBgBitmapDialog(int index = 0) noexcept;

    /// Stores `index` and makes the prefix "o_bg%d_" of it. An index outside 0 to 3 names no
    /// background: the page keeps its index and prefix and the answer is false. Takes effect
    /// at the next initialisation.
    bool SetBackgroundIndex(int index) noexcept;
    [[nodiscard]] int GetBackgroundIndex() const noexcept { return m_index; }
    [[nodiscard]] const XAString<char>& GetPrefix() const noexcept { return m_prefix; }

private:
    int m_index = 0;
};
