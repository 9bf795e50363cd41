/*
 * Shows the controllers of the link's peer table as sorted text lines, and selects or reads one of
 * them. A timer message takes a fresh snapshot; a changed one goes through Rebuild, which keeps it
 * for the next comparison, refills the window and then tells the parent. The selection methods
 * talk to the window by list box messages and read the result back through TextAt, so a missing
 * window or selection comes out as an empty text. StartPolling has an effect once the window is
 * attached.
 */
#include "controller/CZdvListBox.h"

#include "controller/CZdvListBoxParentInterface.h"
#include "controller/LZdvLinkContext.h"
#include "modules/lsockwin/IPv4Text.h"
#include "platform/controls/Controls.h"
#include "system/base/StrHelpers.h"

#include <string>

BEGIN_MESSAGE_MAP(CZdvListBox, CWnd)
ON_WM_TIMER()
END_MESSAGE_MAP()

XAString<char> CZdvListBox::TextAt(LRESULT index) const {
    // A negative index is LB_ERR, which LB_GETCURSEL gives when nothing is selected.
    if (m_hWnd == nullptr || index < 0) {
        return {};
    }
    const LRESULT length = SendMessage(LB_GETTEXTLEN, static_cast<WPARAM>(index));
    if (length <= 0) {
        return {};
    }
    // LB_GETTEXTLEN leaves out the terminating zero that LB_GETTEXT writes: a text of 8 characters
    // needs 9 bytes.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    if (SendMessage(LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data())) <
        0) {
        return {};
    }
    return XAString<char>(text.c_str());
}

XAString<char> CZdvListBox::GetSelectedText() const {
    return m_hWnd != nullptr ? TextAt(SendMessage(LB_GETCURSEL)) : XAString<char>();
}

// In an empty list LB_SETCURSEL fails, LB_GETCURSEL then gives LB_ERR, and TextAt turns that into
// the empty text.
XAString<char> CZdvListBox::SelectFirst() {
    if (m_hWnd == nullptr) {
        return {};
    }
    SendMessage(LB_SETCURSEL, 0);
    return GetSelectedText();
}

XAString<char> CZdvListBox::SelectText(const char* text) {
    if (m_hWnd == nullptr) {
        return {};
    }
    // The list box's prefix search starts after the given entry and wraps: from -1 it finds the
    // first match. An empty prefix would match every entry; it selects nothing, so that clearing
    // the typed name clears the selection.
    const LRESULT found =
        text != nullptr && text[0] != '\0'
            ? SendMessage(LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text))
            : LB_ERR;
    if (found < 0) {
        SendMessage(LB_SETCURSEL, static_cast<WPARAM>(-1));
        return {};
    }
    return GetSelectedText();
}

void CZdvListBox::StartPolling() {
    // Without a window the flag stays false, so a call made too early can be repeated.
    if (m_polling || m_hWnd == nullptr) {
        return;
    }
    m_polling = true;
    static_cast<void>(SetTimer(kPollTimer, kPollMilliseconds, nullptr));
    Refresh();
}

void CZdvListBox::Refresh() {
    Rebuild(GetZdvLinkContext().GetPeerTable().Snapshot());
}

void CZdvListBox::OnTimer(UINT_PTR id) {
    if (id == kPollTimer) {
        const XArray<NetPeerEntry> snapshot = GetZdvLinkContext().GetPeerTable().Snapshot();
        if (SnapshotChanged(m_lastSnapshot, snapshot)) {
            Rebuild(snapshot);
        }
    }
    CWnd::OnTimer(id);
}

bool CZdvListBox::SnapshotChanged(const XArray<NetPeerEntry>& last,
                                  const XArray<NetPeerEntry>& snapshot) noexcept {
    if (last.GetCount() != snapshot.GetCount()) {
        return true;
    }
    // The counts are equal here, so one index fits both arrays. The same entries in another order
    // count as a change.
    for (int32_t i = 0; i < snapshot.GetCount(); ++i) {
        const NetPeerEntry& a = last[i];
        const NetPeerEntry& b = snapshot[i];
        if (!(a.name == b.name) || a.address != b.address || a.number != b.number) {
            return true;
        }
    }
    return false;
}

int CZdvListBox::CompareControllerEntries(const NetPeerEntry& a, const NetPeerEntry& b) noexcept {
    const int32_t byName = StrCompareNatural(a.name.CStr(), b.name.CStr());
    if (byName != 0) {
        return byName;
    }
    return a.address < b.address ? -1 : (a.address > b.address ? 1 : 0);
}

XAString<char> CZdvListBox::EntryText(const NetPeerEntry& entry) {
    return entry.name.OemToAnsi() + " (" + FormatIPv4(entry.address) + ")";
}

void CZdvListBox::Rebuild(const XArray<NetPeerEntry>& snapshot) {
    ++m_rebuilds;
    m_lastSnapshot = snapshot;
    // The entries are sorted through their positions, so the kept snapshot stays in table order.
    XArray<int32_t> order;
    if (order.SetSize(snapshot.GetCount())) {
        for (int32_t i = 0; i < order.GetCount(); ++i) {
            order[i] = i;
        }
        // Taking the address of order[0] needs an element, and a single entry needs no sorting.
        // Names C, A, B give the order 1, 2, 0.
        if (order.GetCount() > 1) {
            int32_t swap = 0;
            QuickSort(&order[0], swap, 0, order.GetCount() - 1, [&snapshot](int32_t a, int32_t b) {
                return CompareControllerEntries(snapshot[a], snapshot[b]) < 0;
            });
        }
    }
    if (m_hWnd != nullptr) {
        SendMessage(LB_RESETCONTENT);
        for (int32_t i = 0; i < order.GetCount(); ++i) {
            // A list that refuses an entry (LB_ERRSPACE) leaves it out; the rest still go in.
            const XAString<char> text = EntryText(snapshot[order[i]]);
            static_cast<void>(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.CStr())));
        }
    }
    // Told last, when the list is filled, so the parent can select an entry from within the call.
    if (m_parent != nullptr) {
        m_parent->OnListChanged();
    }
}
