#pragma once

// The device selection dialog: a modal dialog (template 2191, "Select Merovantis ZDV") that
// lists the controllers heard on the network (CZdvListBox) and lets the user pick one or type a
// name or address; "&Remember" tells the caller whether to store the choice.
//
//     SelectLaserDevice      construct, Run, destroy
//     Run                    Setup (name, remember) -> modal run -> GetResult
//     OnInitDialog           controls bound; discovery started with reset; the check box and
//                            the edit box set; focus to the list; the list polls
//     OnListChanged          empty name: first entry selected and copied into the edit box;
//                            otherwise the entry that begins with the name selected
//     edit box changed       name := its text; the entry that begins with it selected
//     list selection changed the selected entry's text into the edit box
//     OK, Enter, double click the selected entry's text into the edit box, then IDOK
//
// The chosen name is the edit box's text, typically "name (a.b.c.d)"; the controller facade
// takes the address from its last parentheses. Everything runs on the user-interface thread; the
// discovery the dialog starts keeps running after it closes.

#include "controller/CZdvListBox.h"
#include "controller/CZdvListBoxParentInterface.h"
#include "conversion/binding/LLaserDeviceSelectorInterface.h"
#include "platform/classlib/Dlg.h"
#include "system/base/XAString.h"

class LSelectZdvDialog : public CDialog, public CZdvListBoxParentInterface {
public:
    /// The dialog's template and controls.
    static constexpr UINT kTemplate = 2191;
    static constexpr int kListId = 2192;
    static constexpr int kNameId = 2193;
    static constexpr int kRememberId = 2195;

    /// A dialog over `parent` (null: the application's main window, or none).
    explicit LSelectZdvDialog(CWnd* parent = nullptr) noexcept;

    /// Setup, the modal run, GetResult with the run's result: true when the user confirmed,
    /// with `name` and `remember` holding the choice; otherwise both stay as they were (also when
    /// the dialog could not be made).
    bool Run(XAString<char>& name, bool& remember);

    /// The dialog starts with `name` in the edit box and the check box per `remember`.
    void Setup(const XAString<char>& name, bool remember);
    /// False unless `result` is IDOK; else the name and the remember flag go out: true.
    bool GetResult(INT_PTR result, XAString<char>& name, bool& remember) const;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* exchange) override;
    /// The selected entry's text into the edit box, then the dialog ends with IDOK.
    void OnOK() override;
    void OnListChanged() override;

    /// The controls, for tests and the X11 case.
    [[nodiscard]] CZdvListBox& GetListBox() noexcept { return m_listBox; }
    [[nodiscard]] CWnd& GetNameEdit() noexcept { return m_nameEdit; }
    [[nodiscard]] const XAString<char>& GetName() const noexcept { return m_name; }

protected:
    void OnEditChange();
    void OnListSelChange();
    void OnListDoubleClick();
    void OnRememberClicked();

    DECLARE_MESSAGE_MAP()

private:
    CZdvListBox m_listBox;
    CWnd m_nameEdit;
    XAString<char> m_name;
    bool m_remember = false;
};

/// Runs the device selection dialog modally over `parent` (null: no owner) with `name` and
/// `remember` as it starts; true when the user confirmed, with the choice in both, else both
/// unchanged.
bool SelectLaserDevice(HWND parent, XAString<char>& name, bool& remember);

/// The parameter manager's device choice over the dialog (LCvtParManager::SetDeviceSelector).
/// The dialog offers no LD2000 output: the option is ignored.
class LZdvDeviceSelector final : public LLaserDeviceSelectorInterface {
public:
    bool SelectLaserDevice(HWND parent, XAString<char>& name, bool& remember,
                           bool ld2000Option) override;
};

/// The program's selector, built on first use and never destroyed.
[[nodiscard]] LZdvDeviceSelector& GetZdvDeviceSelector() noexcept;
