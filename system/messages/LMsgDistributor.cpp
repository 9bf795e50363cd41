#include "system/messages/LMsgDistributor.h"

#include <algorithm>

namespace {

// Position of a delivery that has passed its last entry.
constexpr int32_t kFinished = -1;

// The record of one call of Deliver, on that call's stack and linked into the distributor's live
// deliveries while the call runs.
struct LiveDelivery : TSafeNode<LiveDelivery> {
    // Index of the next entry to visit in the current entries, or kFinished.
    int32_t next = kFinished;
    // Cleared when the distributor disconnects everything or is destroyed.
    bool alive = true;
};

LiveDelivery* DeliveryOf(LNode* node) noexcept {
    return TSafeNode<LiveDelivery>::FromNode(node);
}

uint64_t HashOf(const LMsgReceiverInterface* receiver) noexcept {
    return XPointerTable<LMsgReceiverInterface>::HashPointer(receiver);
}

} // namespace

LMsgDistributor::~LMsgDistributor() {
    DisconnectAll();
}

bool LMsgDistributor::Connect(LMsgReceiverInterface* receiver, int32_t priority) {
    if (receiver == nullptr) {
        return false;
    }
    const int32_t existing = IndexOf(receiver);
    if (existing >= 0) {
        if (EntryAt(existing).priority == priority) {
            return true;
        }
        static_cast<void>(Disconnect(receiver));
    }
    // After every entry of equal or higher priority. The entries are in descending order, so
    // the place is found from the end: connecting with the priority of the last entry (every
    // connection of the system uses 0) costs one comparison.
    int32_t index = GetReceiverCount();
    while (index > 0 && EntryAt(index - 1).priority < priority) {
        --index;
    }
    if (!InsertAt(index, LMsgDistributorEntry{receiver, priority})) {
        return false;
    }
    for (LNode* node = m_deliveries.First(); node != nullptr; node = LList::NextOf(node)) {
        LiveDelivery* delivery = DeliveryOf(node);
        if (delivery->next != kFinished && delivery->next >= index) {
            ++delivery->next;
        }
    }
    if (!receiver->OnConnect(this)) {
        static_cast<void>(Disconnect(receiver));
        return false;
    }
    return true;
}

bool LMsgDistributor::InsertAt(int32_t index, const LMsgDistributorEntry& entry) {
    if (m_entries.GetCount() == m_entries.GetCapacity()) {
        // A full block grows by half its count (at least by the reserve's rule), so that a long
        // list costs no copy of all its entries every few connections.
        static_cast<void>(m_entries.SetSizeAndReserve(
            m_entries.GetCount(), std::max(m_reserve, m_entries.GetCount() / 2)));
    }
    if (!m_entries.Insert(m_entries.ItorAt(m_first + index), 1, &entry)) {
        return false;
    }
    const int32_t count = GetReceiverCount();
    if (m_index.GetCount() == 0 && count < kIndexedFrom) {
        return true;
    }
    bool indexed = true;
    if (m_index.GetCount() == 0) {
        // The list has just grown long enough: every receiver enters the index.
        for (int32_t i = 0; i < count && indexed; ++i) {
            indexed = m_index.Insert(EntryAt(i).receiver, HashOf(EntryAt(i).receiver));
        }
        if (!indexed) {
            m_index.Clear();
        }
    } else {
        indexed = m_index.Insert(entry.receiver, HashOf(entry.receiver));
    }
    if (!indexed) {
        static_cast<void>(m_entries.Remove(m_entries.ItorAt(m_first + index), 1));
    }
    return indexed;
}

bool LMsgDistributor::Disconnect(LMsgReceiverInterface* receiver) {
    const int32_t index = IndexOf(receiver);
    if (index < 0) {
        return false;
    }
    RemoveAt(index);
    receiver->OnDisconnect(this);
    return true;
}

void LMsgDistributor::Deliver(LMsg& message) {
    LiveDelivery delivery;
    delivery.next = GetReceiverCount() == 0 ? kFinished : 0;
    m_deliveries.AddTail(&delivery);
    while (delivery.next != kFinished && !message.IsHandled()) {
        // The entry is read from the current entries at every step: a receiver may have
        // connected or disconnected others (the positions were adjusted) and the entries may
        // live in another block by now.
        LMsgReceiverInterface* receiver = EntryAt(delivery.next).receiver;
        delivery.next = delivery.next + 1 < GetReceiverCount() ? delivery.next + 1 : kFinished;
        static_cast<void>(receiver->Receive(message));
        if (!delivery.alive) {
            // The distributor disconnected everything or is gone; its record was unlinked.
            return;
        }
    }
    delivery.Remove();
}

void LMsgDistributor::DisconnectAll() {
    // With the reserve at the count, removing the entries one by one keeps the storage block.
    static_cast<void>(m_entries.SetReserve(m_entries.GetCount()));
    while (GetReceiverCount() > 0) {
        const int32_t last = GetReceiverCount() - 1;
        LMsgReceiverInterface* receiver = EntryAt(last).receiver;
        RemoveAt(last);
        receiver->OnDisconnect(this);
    }
    static_cast<void>(m_entries.SetReserve(m_reserve));
    for (LNode* node = m_deliveries.First(); node != nullptr; node = LList::NextOf(node)) {
        DeliveryOf(node)->alive = false;
    }
    m_deliveries.DetachAll();
}

bool LMsgDistributor::IsConnected(const LMsgReceiverInterface* receiver) const noexcept {
    return IndexOf(receiver) >= 0;
}

LMsgReceiverInterface* LMsgDistributor::FirstReceiver() const noexcept {
    return GetReceiver(0);
}

LMsgReceiverInterface* LMsgDistributor::GetReceiver(int32_t index) const noexcept {
    return index >= 0 && index < GetReceiverCount() ? EntryAt(index).receiver : nullptr;
}

bool LMsgDistributor::SetReserve(int32_t reserve) {
    if (!m_entries.SetReserve(reserve)) {
        return false;
    }
    m_reserve = reserve;
    return true;
}

int32_t LMsgDistributor::IndexOf(const LMsgReceiverInterface* receiver) const noexcept {
    if (receiver == nullptr) {
        return -1;
    }
    if (m_index.GetCount() > 0 &&
        m_index.Find(HashOf(receiver), [receiver](const LMsgReceiverInterface* candidate) {
            return candidate == receiver;
        }) == nullptr) {
        return -1;
    }
    // Connected: its place is looked for from the front, where a list used as a queue has it.
    for (int32_t i = 0; i < GetReceiverCount(); ++i) {
        if (EntryAt(i).receiver == receiver) {
            return i;
        }
    }
    return -1;
}

void LMsgDistributor::RemoveAt(int32_t index) {
    if (m_index.GetCount() > 0) {
        m_index.Erase(EntryAt(index).receiver, HashOf(EntryAt(index).receiver));
    }
    if (index == 0) {
        EntryAt(0) = LMsgDistributorEntry{};
        ++m_first;
    } else {
        static_cast<void>(m_entries.Remove(m_entries.ItorAt(m_first + index), 1));
    }
    const int32_t count = GetReceiverCount();
    if (count == 0) {
        m_index.Clear();
    }
    if (m_first > 0 && m_first >= count) {
        // As many free slots as entries (or the last entry gone): they are given back.
        static_cast<void>(m_entries.Remove(m_entries.ItorAt(0), m_first));
        m_first = 0;
    }
    if (count == 0) {
        static_cast<void>(m_entries.SetReserve(m_reserve));
    }
    for (LNode* node = m_deliveries.First(); node != nullptr; node = LList::NextOf(node)) {
        LiveDelivery* delivery = DeliveryOf(node);
        if (delivery->next == kFinished) {
            continue;
        }
        if (delivery->next > index) {
            --delivery->next;
        }
        if (delivery->next >= count) {
            delivery->next = kFinished;
        }
    }
}
