// Fuzz target: a datagram of the controllers' discovery from anyone on the network, read
// (ParseZdvComDatagram) and applied by a discovery handler that is not started (HandleDatagram):
// its context's peer table, its request schedule and its time-code record.
//
// Input: the datagram's bytes as they came, of any length.
// Checked: a refusal carries an error that names the sender, an acceptance none; only datagrams
// of 16 to 272 bytes are accepted; the handler accepts exactly what the reader accepts and counts
// it; an announcement is listed; the time-code record holds no time (-1) or a time of at least 0,
// and a frame record of a known rate.

#include "controller/LZdvLinkContext.h"
#include "controller/NetZdvComDatagram.h"
#include "controller/NetZdvComHandler.h"
#include "system/archive/CError.h"
#include "tests/fuzz/ArchiveScript.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr uint32_t kSender = 0x7F000001;
    constexpr uint16_t kPort = 8201;
    const auto count = static_cast<int32_t>(size > INT_MAX ? INT_MAX : size);

    NetZdvComMessage message;
    CError error;
    const bool accepted = ParseZdvComDatagram(data, count, kSender, kPort, message, error);
    fuzz::Check(accepted != error.IsError());
    fuzz::Check(!accepted || (count >= kZdvComHeaderSize && count <= kZdvComDatagramMax));
    if (!accepted) {
        const std::string text = error.GetText().CStr();
        fuzz::Check(text.rfind("UDP datagram from 127.0.0.1:8201: ", 0) == 0);
    }

    LZdvLinkContext context;
    NetZdvComHandler& handler = context.GetComHandler();
    fuzz::Check(handler.HandleDatagram(data, count, kSender, kPort) == accepted);
    const NetZdvComHandler::Counts counts = handler.GetCounts();
    fuzz::Check(counts.accepted == (accepted ? 1 : 0) && counts.refused == (accepted ? 0 : 1));

    if (accepted && message.kind == NetZdvComMessage::Kind::Peer &&
        message.subType != NetZdvComMessage::kLeave && message.address != 0) {
        bool listed = false;
        for (const NetPeerEntry& entry : context.GetPeerTable().Snapshot()) {
            listed = listed || entry.address == message.address;
        }
        fuzz::Check(listed);
    }
    const NetZdvComTimeCode time = handler.GetTimeCode();
    fuzz::Check(time.timeUs >= -1);
    fuzz::Check(time.frameValue >= -1);
    switch (time.frameRate) {
    case 0:
    case 24:
    case 25:
    case 30:
    case 50:
    case 60:
    case 100:
        break;
    default:
        fuzz::Check(false);
    }
    return 0;
}
