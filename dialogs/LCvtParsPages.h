#pragma once

// The pages of the "Conversion Parameters" window: one page class driven by the page table of
// resources/CvtParsPages.h, and the ten page classes as thin names over it.
//
//     construction     one LCheckbox per check box row, one LEditString and one LSpin per
//                      edit + spinner row, in row order; no windows yet
//     OnInitDialog     CDialog's initialisation runs DoDataExchange, which subclasses each
//                      template control into its member (DDX_Control by id); then every member
//                      binds to GetCvtParPath(parameter, "") below the registry root
//     afterwards       each control follows its own value; the page adds no rule, enables or
//                      disables nothing and handles no message of its own
//
// A page keeps no values. Whether a control is enabled, its reference look, its steps and the
// rules between parameters (masters, the exclusive stereo modes) all come from the published
// values and the controls. A parameter path that names no published value leaves its controls
// bound but inert (they follow a handler published later); the page logs that once per
// initialisation and still returns true.
//
// Invariants:
// - Every member's id exists in the page's template, and every template control with an id
//   has exactly one member (both come from the same rows).
// - An edit field and the spinner after it bind to the same parameter.
// - Members are destroyed with the page object, in reverse order of kind (spinners, edit
//   fields, check boxes), after the window (LDialog's destructor) when it still exists.
// User-interface thread only.

#include "dialogs/LCheckbox.h"
#include "dialogs/LDialog.h"
#include "dialogs/LEdit.h"
#include "dialogs/LSpin.h"
#include "resources/CvtParsPages.h"
#include "system/base/XRef.h"

class LCvtParsPage : public LDialog {
public:
    /// The page `index` of kCvtParsPages (an index out of range gives a page without rows and
    /// without a template id). The members are made here; when memory is short the page is
    /// not complete (IsComplete) and binds nothing.
    explicit LCvtParsPage(int index) noexcept;
    ~LCvtParsPage() override;

    /// The base initialisation (which attaches the members), then every member bound; true.
    BOOL OnInitDialog() override;
    /// DDX_Control of every member with its template id; no values, no base exchange.
    void DoDataExchange(CDataExchange* exchange) override;

    /// The page's table entry (a page without rows when the index was out of range).
    [[nodiscard]] const CvtParsPageInfo& GetInfo() const noexcept { return m_info; }
    /// Every member was made.
    [[nodiscard]] bool IsComplete() const noexcept { return m_complete; }
    /// The paths bound at the last initialisation that named no published value.
    [[nodiscard]] int GetUnpublishedCount() const noexcept { return m_unpublished; }

    /// The member of template id `id`, or null when the page has no such control of that kind.
    [[nodiscard]] LCheckbox* FindCheckbox(int id) noexcept;
    [[nodiscard]] LEditString* FindEdit(int id) noexcept;
    [[nodiscard]] LSpin* FindSpin(int id) noexcept;
    /// The bound control of template id `id` of any kind, or null.
    [[nodiscard]] LBoundControl* FindBound(int id) noexcept;

private:
    const CvtParsPageInfo& m_info;
    XRef<LCheckbox> m_checkboxes;
    XRef<LEditString> m_edits;
    XRef<LSpin> m_spins;
    bool m_complete = false;
    int m_unpublished = 0;
};

/// "Interactive Rendering", template 2176.
class LInteractiveRenderingDialog : public LCvtParsPage {
public:
    LInteractiveRenderingDialog() noexcept : LCvtParsPage(kInteractiveRenderingPage) {}
};

/// "General", template 2148.
class LGeneralDialogMax : public LCvtParsPage {
public:
    LGeneralDialogMax() noexcept : LCvtParsPage(kGeneralPage) {}
};

/// "Stereo 3D", template 2199.
class LStereo3dDialogMax : public LCvtParsPage {
public:
    LStereo3dDialogMax() noexcept : LCvtParsPage(kStereo3dPage) {}
};

/// "Preserve Z", template 2280.
class LPreserveZDialog : public LCvtParsPage {
public:
    LPreserveZDialog() noexcept : LCvtParsPage(kPreserveZPage) {}
};

/// "Anchor Detection", template 2004.
class LAnchorDetectionDialog : public LCvtParsPage {
public:
    LAnchorDetectionDialog() noexcept : LCvtParsPage(kAnchorDetectionPage) {}
};

/// "Advanced Optimization", template 2179.
class LOptimizationDialogMax : public LCvtParsPage {
public:
    LOptimizationDialogMax() noexcept : LCvtParsPage(kAdvancedOptimizationPage) {}
};

/// "Overlap Closed Contours", template 2005.
class LClosedContoursDialog : public LCvtParsPage {
public:
    LClosedContoursDialog() noexcept : LCvtParsPage(kClosedContoursPage) {}
};

/// "Smart Interpolation", template 2181.
class LSmartInterpolationDialog : public LCvtParsPage {
public:
    LSmartInterpolationDialog() noexcept : LCvtParsPage(kSmartInterpolationPage) {}
};

/// "Softblank", template 2281.
class LSoftblankDialog : public LCvtParsPage {
public:
    LSoftblankDialog() noexcept : LCvtParsPage(kSoftblankPage) {}
};

/// "Display Parameters", template 2155.
class LDisplayEstimationDialog : public LCvtParsPage {
public:
    LDisplayEstimationDialog() noexcept : LCvtParsPage(kDisplayParametersPage) {}
};

/// A new page object of class `index` (the window's order, 0 to 9) in a shared block, with no
/// window yet; its template id and title are kCvtParsPages[index]'s. Null for an index out of
/// range or when memory is short.
[[nodiscard]] XRef<LCvtParsPage> NewCvtParsPage(int index);
