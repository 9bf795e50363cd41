#pragma once

// The list of the laser controllers heard on the network, for the device dialog: a list box of
// the dialog's template, attached with DDX_Control, that polls the link's peer table
// (NetPeerTable::Snapshot of GetZdvLinkContext) ten times a second and rebuilds itself whenever
// the table changed.
//
//     StartPolling (once)   timer 1 every 100 ms, then Refresh
//     Refresh               snapshot -> Rebuild
//     OnTimer (timer 1)     snapshot; Rebuild when it differs from the last one
//     Rebuild               keep the snapshot; sort a copy by name (natural order), then address;
//                           empty the list; add "name (a.b.c.d)" for each; tell the parent
//
// Invariants:
// - `m_lastSnapshot` holds the entries of the last rebuild in table order; the list shows
//   exactly those entries, sorted, except the ones the list box refused to take.
// - A snapshot differs when its count differs or, position by position, a name (byte for byte),
//   an address or a number differs. An unchanged table leaves the list, its selection and its
//   scroll position alone.
// - Entry texts are built whole from the snapshot's own copy of each entry: the discovery task
//   may write the table meanwhile, but never a string the snapshot holds, so no entry is torn.
//
// Everything runs on the user-interface thread; the snapshot is taken under the table's own
// lock. The timer ends with the window.

#include "controller/NetPeerTable.h"
#include "platform/classlib/Wnd.h"
#include "system/base/XAString.h"
#include "system/base/XArray.h"

#include <cstdint>

class CZdvListBoxParentInterface;

class CZdvListBox : public CWnd {
public:
    /// The poll's timer and its period.
    static constexpr UINT_PTR kPollTimer = 1;
    static constexpr UINT kPollMilliseconds = 100;

    CZdvListBox() noexcept = default;

    /// The owner told after every rebuild (borrowed; null: none).
    void SetParent(CZdvListBoxParentInterface* parent) noexcept { m_parent = parent; }

    /// The text of the selected entry; empty when none is selected.
    [[nodiscard]] XAString<char> GetSelectedText() const;
    /// Selects entry 0 and returns its text (empty for an empty list).
    XAString<char> SelectFirst();
    /// Selects the first entry that begins with `text`, without regard to case, and returns its
    /// text. When none does, and for an empty text, nothing is selected and the result is empty.
    XAString<char> SelectText(const char* text);

    /// Once only: starts timer 1 with 100 ms, marks the list polling and refreshes it.
    void StartPolling();
    /// Takes a snapshot of the peer table and rebuilds the list from it.
    void Refresh();
    /// How many times the list was rebuilt (for tests: an unchanged table does not rebuild).
    [[nodiscard]] int GetRebuildCount() const noexcept { return m_rebuilds; }

    /// The text of an entry: "name (a.b.c.d)", the name converted from the controller's code
    /// page to the Windows code page. Built without a length limit, so a long name never cuts
    /// the address off.
    [[nodiscard]] static XAString<char> EntryText(const NetPeerEntry& entry);
    /// The list's order: by name in natural order (StrCompareNatural), equal names by address
    /// as an unsigned number. Negative, 0 or positive.
    [[nodiscard]] static int CompareControllerEntries(const NetPeerEntry& a,
                                                      const NetPeerEntry& b) noexcept;
    /// Whether `snapshot` differs from `last` by the poll's rule.
    [[nodiscard]] static bool SnapshotChanged(const XArray<NetPeerEntry>& last,
                                              const XArray<NetPeerEntry>& snapshot) noexcept;

protected:
    /// Timer 1: snapshot and, when it changed, Rebuild. Every timer then goes to the default
    /// handling.
    void OnTimer(UINT_PTR id);

    DECLARE_MESSAGE_MAP()

private:
    // Keeps the snapshot, sorts its entries, fills the list and tells the parent.
    void Rebuild(const XArray<NetPeerEntry>& snapshot);
    // The text of entry `index`; empty for none.
    [[nodiscard]] XAString<char> TextAt(LRESULT index) const;

    CZdvListBoxParentInterface* m_parent = nullptr;
    bool m_polling = false;
    XArray<NetPeerEntry> m_lastSnapshot;
    int m_rebuilds = 0;
};
