/*
 * Translates between the link's UDP datagrams and plain values, and turns time codes into
 * microseconds and frames. A datagram is a header of four big-endian words, the last being the
 * payload length, followed by the payload. The parser checks the sizes before it reads the
 * payload, then checks what each type requires, and reports a refusal through one helper that
 * names the sender. GetZdvComRate is the single list of accepted rates, used both to refuse a time
 * code and to apply one. Nothing here keeps state between calls.
 */
#include "controller/NetZdvComDatagram.h"

#include "modules/lsockwin/IPv4Text.h"
#include "system/base/BigEndian.h"
#include "system/base/FormatText.h"
#include "system/files/Crc32.h"

#include <cstring>

namespace {

// Records "UDP datagram from <address>:<port>: <fault>" in `error` and returns false. The fault
// is the program's own format; its arguments are numbers only.
template <class... Args>
bool Refuse(CError& error, uint32_t sender, uint16_t port, const char* fault, const Args&... args) {
    char text[kFormatBufferSize];
    // The prefix goes in first and the fault is appended to the same buffer, so every refusal
    // names its origin in the same way.
    FormatText(text, "UDP datagram from %s:%d: ", FormatIPv4(sender).CStr(),
               static_cast<int32_t>(port));
    FormatAppend(fault, text, args...);
    error.SetError(text, 0);
    return false;
}

// A word of the datagram that came as a count: decimal while it fits a signed word, else in
// hexadecimal, so that the text never shows a huge count as negative.
struct CountText {
    // Either form needs at most ten characters and the terminating zero: 2147483647 or 0xFFFFFFFF.
    char text[16] = {};
    explicit CountText(uint32_t value) {
        if (value <= 0x7FFFFFFFu) {
            FormatText(text, "%d", static_cast<int32_t>(value));
        } else {
            FormatText(text, "0x%H", value);
        }
    }
};

} // namespace

int32_t BuildZdvComDatagram(uint8_t* out, uint32_t type, const void* payload,
                            int32_t length) noexcept {
    // The limit is reduced by the header size instead of adding the header to `length`, so a huge
    // length cannot overflow the test. A refusal returns 0 and leaves `out` unwritten.
    if (out == nullptr || length < 0 || length > kZdvComDatagramMax - kZdvComHeaderSize ||
        (payload == nullptr && length > 0)) {
        return 0;
    }
    uint8_t* cursor = out;
    PutBE32(cursor, type);
    // The parser skips this word; of the next one it accepts 0 or 1.
    PutBE32(cursor, 1);
    PutBE32(cursor, 0);
    PutBE32(cursor, static_cast<uint32_t>(length));
    if (length > 0) {
        std::memcpy(cursor, payload, static_cast<size_t>(length));
    }
    // The size to send, header included: a payload of 8 bytes gives 24.
    return kZdvComHeaderSize + length;
}

void BuildZdvComPeerPayload(uint8_t* out, uint32_t subType, uint32_t number, uint32_t address,
                            const char* name) noexcept {
    // Clearing the whole payload first leaves zeros behind a short name and for a null one, so no
    // old bytes of the buffer are sent. `out` must have room for kZdvComPeerPayload bytes.
    std::memset(out, 0, kZdvComPeerPayload);
    uint8_t* cursor = out;
    PutBE32(cursor, subType);
    PutBE32(cursor, number);
    PutBE32(cursor, address);
    if (name != nullptr) {
        // A name longer than the field is cut. One that fills it is copied without a terminating
        // zero.
        const size_t length = strnlen(name, NetZdvComMessage::kNameSize);
        std::memcpy(cursor, name, length);
    }
}

bool ParseZdvComDatagram(const uint8_t* bytes, int32_t count, uint32_t sender, uint16_t port,
                         NetZdvComMessage& message, CError& error) noexcept {
    // The message is reset first, but a later refusal can leave it partly filled, so its fields
    // count only when the result is true.
    message = NetZdvComMessage{};
    if (bytes == nullptr || count < kZdvComHeaderSize) {
        return Refuse(error, sender, port, "%d bytes, fewer than the %d of a header",
                      bytes == nullptr ? 0 : count, kZdvComHeaderSize);
    }
    if (count > kZdvComDatagramMax) {
        return Refuse(error, sender, port, "%d bytes, more than the %d a datagram holds", count,
                      kZdvComDatagramMax);
    }
    const uint32_t type = LoadBigEndian32(bytes);
    const uint32_t word2 = LoadBigEndian32(bytes + 8);
    const uint32_t length = LoadBigEndian32(bytes + 12);
    if (word2 > 1) {
        return Refuse(error, sender, port, "header word 2 is %s, above 1", CountText(word2).text);
    }
    // count - 16 is at least 0 and at most 256 here, so the comparison cannot overflow.
    const uint32_t room = static_cast<uint32_t>(count - kZdvComHeaderSize);
    // A length below the bytes that came is accepted and the surplus ignored: of 40 bytes, 24
    // follow the header, so lengths up to 24 pass and 25 is refused. From here on the checks use
    // the declared length, not the received one.
    if (length > room) {
        return Refuse(error, sender, port, "payload length %s beyond the %d bytes that came",
                      CountText(length).text, static_cast<int32_t>(room));
    }
    const uint8_t* payload = bytes + kZdvComHeaderSize;
    const auto n = static_cast<int32_t>(length);
    switch (type) {
    case kZdvComTimeCode:
        if (n < kZdvComTimeCodePayload) {
            return Refuse(error, sender, port, "time code of %d bytes, fewer than its %d", n,
                          kZdvComTimeCodePayload);
        }
        message.kind = NetZdvComMessage::Kind::TimeCode;
        message.rate = LoadBigEndian32(payload);
        // The payload word at offset 4 is not read. The value is signed because negative values
        // mean that there is no time (see ApplyZdvComTimeCode).
        message.value = static_cast<int32_t>(LoadBigEndian32(payload + 8));
        // Only the existence of the rate matters here; the looked-up unit is dropped and fetched
        // again when the time code is applied.
        if (NetZdvComRate rate; !GetZdvComRate(message.rate, rate)) {
            return Refuse(error, sender, port, "time code of the unknown rate %s",
                          CountText(message.rate).text);
        }
        return true;
    case kZdvComPeer:
        if (n < kZdvComPeerPayload) {
            return Refuse(error, sender, port, "peer message of %d bytes, fewer than its %d", n,
                          kZdvComPeerPayload);
        }
        message.kind = NetZdvComMessage::Kind::Peer;
        message.subType = LoadBigEndian32(payload);
        message.number = LoadBigEndian32(payload + 4);
        message.address = LoadBigEndian32(payload + 8);
        std::memcpy(message.name, payload + 12, NetZdvComMessage::kNameSize);
        if (message.subType > NetZdvComMessage::kQuickRequest) {
            return Refuse(error, sender, port, "peer message of the unknown sub-type %s",
                          CountText(message.subType).text);
        }
        // An announcement or leave message is about one particular controller, so it needs an
        // address; the other sub-types pass with 0.
        if (message.address == 0 && (message.subType == NetZdvComMessage::kAnnounce ||
                                     message.subType == NetZdvComMessage::kLeave)) {
            return Refuse(error, sender, port, "%s without an address",
                          message.subType == NetZdvComMessage::kAnnounce ? "announcement"
                                                                         : "leave message");
        }
        return true;
    case kZdvComChecked: {
        if (n < kZdvComCheckedPayload) {
            return Refuse(error, sender, port, "checked message of %d bytes, fewer than its %d", n,
                          kZdvComCheckedPayload);
        }
        message.kind = NetZdvComMessage::Kind::Checked;
        const uint32_t magic = LoadBigEndian32(payload);
        const uint32_t crc = LoadBigEndian32(payload + 4);
        const uint32_t checked = LoadBigEndian32(payload + 8);
        if (magic != kZdvComCheckedMagic) {
            return Refuse(error, sender, port, "checked message without its magic word");
        }
        // L is the checked message's own length: at least its fixed words, at most what came
        // (which also keeps it within 1024), so the CRC reads only bytes of this datagram.
        if (checked < static_cast<uint32_t>(kZdvComCheckedPayload) || checked > length) {
            return Refuse(error, sender, port, "checked length %s outside %d to %d",
                          CountText(checked).text, kZdvComCheckedPayload, n);
        }
        // The sum starts at the length word itself, so a changed length is caught too. With a
        // checked length of 20 it covers 12 bytes: that word and the 8 bytes after it. The lower
        // bound tested above keeps the subtraction from going negative.
        if (Crc32(payload + 8, static_cast<int32_t>(checked) - 8) != crc) {
            return Refuse(error, sender, port, "checked message with a wrong CRC");
        }
        return true;
    }
    default:
        return Refuse(error, sender, port, "type %s is not a type of the link",
                      CountText(type).text);
    }
}

bool GetZdvComRate(uint32_t rate, NetZdvComRate& r_rate) noexcept {
    // Each unit is the microseconds of one count as a fraction, then the last frame before 100
    // hours: at 25 frames per second 1000000 / 25 = 40000, and 25 * 360000 - 1 = 8999999. Rates
    // 24, 30 and 60 do not divide a second into whole microseconds, so their fraction is kept and
    // rounded only once, after multiplying.
    switch (rate) {
    case 0:
    case 25:
        r_rate = {40000, 1, 8999999};
        return true;
    case 24:
        r_rate = {1000000, 24, 8639999};
        return true;
    case 30:
        r_rate = {1000000, 30, 10799999};
        return true;
    case 50:
        r_rate = {1000000, 50, 17999999};
        return true;
    case 60:
        r_rate = {1000000, 60, 21599999};
        return true;
    case 100:
        r_rate = {10000, 1, 35999999};
        return true;
    case 1:
        // This rate counts milliseconds, not frames; the -1 marks that it has no frame range.
        r_rate = {1000, 1, -1};
        return true;
    default:
        return false;
    }
}

bool ApplyZdvComTimeCode(NetZdvComTimeCode& record, uint32_t rate, int32_t value,
                         uint32_t arrivalUs) noexcept {
    NetZdvComRate unit;
    // An unknown rate leaves the record as it was, the arrival time included.
    if (!GetZdvComRate(rate, unit)) {
        return false;
    }
    record.arrivalUs = arrivalUs;
    // The product needs 64 bits: frame 8999999 at 25 is already about 360 thousand million
    // microseconds. Multiplying before dividing keeps the precision, so frame 100 at rate 24 gives
    // 100000000 / 24 = 4166666.
    record.timeUs = value < 0 ? -1 : int64_t{value} * unit.numerator / unit.denominator;
    // The time is set for every known rate, the frame only when it is usable: -1 is stored as it
    // is, while other negative values, frames past the largest and millisecond codes leave the
    // previous frame and its rate standing.
    if (unit.largestFrame >= 0 && (value == -1 || (value >= 0 && value <= unit.largestFrame))) {
        record.frameValue = value;
        // Rate 0 shares the unit of 25 and is stored as 25, so a reader of the record never gets a
        // frame rate of 0 from here.
        record.frameRate = rate == 0 ? 25 : rate;
    }
    return true;
}
