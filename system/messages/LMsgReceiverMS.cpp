#include "system/messages/LMsgReceiverMS.h"

#include "system/messages/LMsgSourceInterface.h"

LMsgReceiverMS::~LMsgReceiverMS() {
    DisconnectAll();
}

bool LMsgReceiverMS::OnConnect(LMsgSourceInterface* source) {
    if (source == nullptr) {
        return false;
    }
    if (FindSource(source) >= 0) {
        return true;
    }
    return m_sources.Append(source);
}

void LMsgReceiverMS::OnDisconnect(LMsgSourceInterface* source) {
    const int32_t index = FindSource(source);
    if (index >= 0) {
        static_cast<void>(m_sources.Remove(m_sources.ItorAt(index), 1));
    }
}

void LMsgReceiverMS::DisconnectAll() {
    // With the reserve at the count, removing the records one by one keeps the storage block.
    const int32_t reserve = m_sources.GetReserve();
    static_cast<void>(m_sources.SetReserve(m_sources.GetCount()));
    while (!m_sources.IsEmpty()) {
        LMsgSourceInterface* source = m_sources[m_sources.GetCount() - 1];
        static_cast<void>(source->Disconnect(this));
        // A source that did not report the disconnection through OnDisconnect loses its record
        // here, so the loop always ends.
        const int32_t index = FindSource(source);
        if (index >= 0) {
            static_cast<void>(m_sources.Remove(m_sources.ItorAt(index), 1));
        }
    }
    static_cast<void>(m_sources.SetReserve(reserve));
}

LMsgSourceInterface* LMsgReceiverMS::GetSource(int32_t index) const noexcept {
    return index >= 0 && index < m_sources.GetCount() ? m_sources[index] : nullptr;
}

int32_t LMsgReceiverMS::FindSource(const LMsgSourceInterface* source) const noexcept {
    for (int32_t i = m_sources.GetCount() - 1; i >= 0; --i) {
        if (m_sources[i] == source) {
            return i;
        }
    }
    return -1;
}
