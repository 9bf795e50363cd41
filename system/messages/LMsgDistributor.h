#pragma once

// A source with many receivers, walked so that receivers may connect, disconnect and destroy
// things while a message is being delivered.
//
// Entries, in delivery order:
//
//     index:     0          1          2          3
//               {R1, 5}    {R2, 0}    {R3, 0}    {R4, -1}
//                                      ^ a live delivery's next position
//
// Invariants:
// - entries are in descending order of priority and, among equal priorities, in order of
//   connection; a receiver is in the entries at most once.
// - Every call of Deliver on the stack has a live delivery record in the list of live
//   deliveries. Its position is the index of the next entry to visit in the current entries, or
//   none once it has passed the last entry. Connect and Disconnect adjust every live position
//   once: an insertion at or before a position moves it one further, a removal before it moves
//   it back one, and a position left at or past the end finishes the delivery. A delivery reads
//   the entry at its position afresh at each step, so it never calls a receiver that was
//   disconnected meanwhile, whatever happened to the storage of the entries.
// - DisconnectAll (and so the destructor) clears the alive flag of every live delivery and
//   unlinks it; such a delivery returns right after the receiver that is running, without
//   touching the distributor again.
// - Storage: entry i is slot `m_first` + i of `m_entries`; the slots before `m_first` are free.
//   Removing the first entry only moves `m_first` on (a list used as a queue, such as the
//   pending handlers of a change transaction, costs no move per removal); the free slots are
//   given back once they are at least as many as the entries.
// - From kIndexedFrom entries on, `m_index` holds exactly the connected receivers, so that
//   Connect and IsConnected find out whether a receiver is connected without scanning; it is
//   dropped when the last entry goes.
// - Used on the user-interface thread only; nothing is locked.

#include "system/base/LList.h"
#include "system/base/XArray.h"
#include "system/base/XPointerTable.h"
#include "system/messages/LMsgSourceInterface.h"

#include <cstdint>

/// One connected receiver and its priority.
struct LMsgDistributorEntry {
    LMsgReceiverInterface* receiver = nullptr;
    int32_t priority = 0;
};

class LMsgDistributor : public LMsgSourceInterface {
public:
    /// A distributor without receivers.
    LMsgDistributor() noexcept = default;
    LMsgDistributor(const LMsgDistributor&) = delete;
    LMsgDistributor& operator=(const LMsgDistributor&) = delete;

    /// Disconnects every receiver and ends the deliveries in progress (DisconnectAll).
    ~LMsgDistributor() override;

    /// Connects `receiver` after every entry of equal or higher priority. A receiver connected
    /// already with the same priority changes nothing (true); with another priority it is
    /// disconnected first (it sees OnDisconnect) and connected anew. Live deliveries whose next
    /// position is at or after the insertion move one further, so a receiver connected during a
    /// delivery is reached by it only when it lands behind the delivery's next position. When the
    /// receiver refuses in OnConnect it is disconnected again. False for a null receiver, a
    /// refusal, or when the entries cannot grow.
    bool Connect(LMsgReceiverInterface* receiver, int32_t priority) override;

    /// Removes `receiver`, adjusts the live deliveries and tells the receiver through
    /// OnDisconnect; false when it was not connected.
    bool Disconnect(LMsgReceiverInterface* receiver) override;

    /// Offers the message to every receiver in order, ignoring what each returns, until the
    /// message is handled, the entries are exhausted, or the distributor is disconnected or
    /// destroyed by one of its receivers.
    void Deliver(LMsg& message) override;

    /// Removes the entries from the last to the first, telling each receiver through
    /// OnDisconnect, then ends every live delivery.
    void DisconnectAll();

    /// True when `receiver` is in the entries.
    [[nodiscard]] bool IsConnected(const LMsgReceiverInterface* receiver) const noexcept;

    /// The receiver of the first entry, or null when there is none.
    [[nodiscard]] LMsgReceiverInterface* FirstReceiver() const noexcept;

    /// The receiver of entry `index` in delivery order; null outside 0 .. count - 1.
    [[nodiscard]] LMsgReceiverInterface* GetReceiver(int32_t index) const noexcept;

    /// Number of connected receivers.
    [[nodiscard]] int32_t GetReceiverCount() const noexcept {
        return m_entries.GetCount() - m_first;
    }

    /// Sets the spare room the entries keep when they shrink (lists that fill and empty often
    /// keep their storage); false when memory is short, nothing changed then.
    [[nodiscard]] bool SetReserve(int32_t reserve);

    /// The number of entries from which the receivers are kept in an index.
    static constexpr int32_t kIndexedFrom = 16;

private:
    // Index of `receiver` in the entries, or -1.
    int32_t IndexOf(const LMsgReceiverInterface* receiver) const noexcept;

    // Entry `index` in delivery order.
    LMsgDistributorEntry& EntryAt(int32_t index) noexcept { return m_entries[m_first + index]; }
    const LMsgDistributorEntry& EntryAt(int32_t index) const noexcept {
        return m_entries[m_first + index];
    }

    // Inserts the entry at `index` and records it in the index; false when memory is short
    // (nothing changed then).
    bool InsertAt(int32_t index, const LMsgDistributorEntry& entry);

    // Removes entry `index` and adjusts the live deliveries; tells nobody.
    void RemoveAt(int32_t index);

    XArray<LMsgDistributorEntry> m_entries;
    int32_t m_first = 0;
    // The reserve SetReserve asked for; a long list grows with more.
    int32_t m_reserve = 0;
    XPointerTable<LMsgReceiverInterface> m_index;
    // The delivery records of the calls of Deliver now on the stack.
    LList m_deliveries;
};
