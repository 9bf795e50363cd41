#include "system/defines/LMsgDistributor.h"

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
        if (m_entries[existing].priority == priority) {
            return true;
        }
        (void)Disconnect(receiver);
    }
    // After every entry of equal or higher priority. The entries are in descending order, so
    // the place is found from the end: connecting with the priority of the last entry (every
    // connection of the system uses 0) costs one comparison.
    int32_t index = m_entries.GetCount();
    while (index > 0 && m_entries[index - 1].priority < priority) {
        --index;
    }
    const LMsgDistributorEntry entry{receiver, priority};
    if (!m_entries.Insert(m_entries.ItorAt(index), 1, &entry)) {
        return false;
    }
    for (LNode* node = m_deliveries.First(); node != nullptr; node = LList::NextOf(node)) {
        LiveDelivery* delivery = DeliveryOf(node);
        if (delivery->next != kFinished && delivery->next >= index) {
            ++delivery->next;
        }
    }
    if (!receiver->OnConnect(this)) {
        (void)Disconnect(receiver);
        return false;
    }
    return true;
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
    delivery.next = m_entries.IsEmpty() ? kFinished : 0;
    m_deliveries.AddTail(&delivery);
    while (delivery.next != kFinished && !message.IsHandled()) {
        // The entry is read from the current entries at every step: a receiver may have
        // connected or disconnected others (the positions were adjusted) and the entries may
        // live in another block by now.
        LMsgReceiverInterface* receiver = m_entries[delivery.next].receiver;
        delivery.next = delivery.next + 1 < m_entries.GetCount() ? delivery.next + 1 : kFinished;
        (void)receiver->Receive(message);
        if (!delivery.alive) {
            // The distributor disconnected everything or is gone; its record was unlinked.
            return;
        }
    }
    delivery.Remove();
}

void LMsgDistributor::DisconnectAll() {
    // With the reserve at the count, removing the entries one by one keeps the storage block.
    const int32_t reserve = m_entries.GetReserve();
    (void)m_entries.SetReserve(m_entries.GetCount());
    while (!m_entries.IsEmpty()) {
        const int32_t last = m_entries.GetCount() - 1;
        LMsgReceiverInterface* receiver = m_entries[last].receiver;
        RemoveAt(last);
        receiver->OnDisconnect(this);
    }
    (void)m_entries.SetReserve(reserve);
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
    return index >= 0 && index < m_entries.GetCount() ? m_entries[index].receiver : nullptr;
}

bool LMsgDistributor::SetReserve(int32_t reserve) {
    return m_entries.SetReserve(reserve);
}

int32_t LMsgDistributor::IndexOf(const LMsgReceiverInterface* receiver) const noexcept {
    if (receiver == nullptr) {
        return -1;
    }
    for (int32_t i = 0; i < m_entries.GetCount(); ++i) {
        if (m_entries[i].receiver == receiver) {
            return i;
        }
    }
    return -1;
}

void LMsgDistributor::RemoveAt(int32_t index) {
    (void)m_entries.Remove(m_entries.ItorAt(index), 1);
    const int32_t count = m_entries.GetCount();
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
