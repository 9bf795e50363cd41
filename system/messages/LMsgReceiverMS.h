#pragma once

// A receiver that may hang on many sources.
//
// Invariants:
// - Every source that connected this receiver and has not disconnected it is recorded exactly
//   once; OnConnect records a source once, OnDisconnect removes it.
// - The destructor asks every recorded source, newest first, to disconnect this receiver, so no
//   source keeps a pointer to it. A derived class whose OnDisconnect must run calls
//   DisconnectAll in its own destructor, before its part is gone.
// - Used on the user-interface thread only; nothing is locked.

#include "system/base/XArray.h"
#include "system/messages/LMsgReceiverInterface.h"

#include <cstdint>

class LMsgReceiverMS : public LMsgReceiverInterface {
public:
    LMsgReceiverMS() noexcept = default;
    LMsgReceiverMS(const LMsgReceiverMS&) = delete;
    LMsgReceiverMS& operator=(const LMsgReceiverMS&) = delete;

    /// Disconnects from every recorded source (DisconnectAll).
    ~LMsgReceiverMS() override;

    /// Records the source unless it is recorded already; false only when the record cannot grow
    /// (the source then removes the connection again).
    bool OnConnect(LMsgSourceInterface* source) override;

    /// Removes the newest record of the source, if any.
    void OnDisconnect(LMsgSourceInterface* source) override;

    /// Asks every recorded source, newest first, to disconnect this receiver; a record the source
    /// did not remove through OnDisconnect is removed here. No record is left afterwards.
    void DisconnectAll();

    /// True when `source` is recorded: it has connected this receiver and not disconnected it.
    [[nodiscard]] bool IsRecordedSource(const LMsgSourceInterface* source) const noexcept {
        return FindSource(source) >= 0;
    }

    /// Number of recorded sources.
    [[nodiscard]] int32_t GetSourceCount() const noexcept { return m_sources.GetCount(); }

    /// Recorded source `index` (0 is the oldest); null outside 0 .. count - 1.
    [[nodiscard]] LMsgSourceInterface* GetSource(int32_t index) const noexcept;

private:
    // Index of the newest record of `source`, or -1.
    int32_t FindSource(const LMsgSourceInterface* source) const noexcept;

    // The sources this receiver is connected to, oldest first, each once.
    XArray<LMsgSourceInterface*> m_sources;
};
