#pragma once

// The datagrams of the controllers' discovery and time code on UDP port 8201: their layout, the
// writing of the datagrams this system sends, and the reading of what arrives. Every word is
// 32-bit big-endian; a datagram holds at most 272 bytes.
//
//     offset  size  field
//          0     4  type: 1 time code, 2 peer message, 3 checked (CRC) message
//          4     4  header word 1: 1 when sent, ignored on receipt
//          8     4  header word 2: 0 when sent; above 1 (unsigned) the datagram is dropped
//         12     4  payload length n (unsigned)
//         16     n  payload, by type:
//
//     peer message (n >= 48)    0 sub-type (0 announce, 1 leave, 2 and 3 requests to announce)
//                               4 number   8 address (0: none)   12 name, 36 bytes, zero-padded
//     time code (n >= 12)       0 rate code   4 (not read)   8 value (signed; negative: none)
//     checked message (n >= 28) 0 magic 0x23DF1A4B   4 CRC-32   8 length L (28 <= L <= n)
//                               12 sub-type ...; the CRC covers the L - 8 bytes from offset 8
//
// Reading is a pure function of the bytes and their sender. Datagrams come from anyone on the
// network, so nothing in them is trusted: every length is checked against the bytes that came
// (unsigned, without overflow) before a field is read, a name without a zero byte ends at its
// field's end, and a datagram that is refused gets an error that names its sender and its fault.

#include "system/archive/CError.h"

#include <cstdint>

/// What one datagram carries, once read.
struct NetZdvComMessage {
    enum class Kind { TimeCode, Peer, Checked };

    /// Peer-message sub-types.
    static constexpr uint32_t kAnnounce = 0;
    static constexpr uint32_t kLeave = 1;
    static constexpr uint32_t kRequest = 2;
    static constexpr uint32_t kQuickRequest = 3;
    /// The bytes of a peer message's name field.
    static constexpr int32_t kNameSize = 36;

    Kind kind = Kind::Checked;
    /// Time code: the rate code and the signed value.
    uint32_t rate = 0;
    int32_t value = 0;
    /// Peer message: sub-type, number, address and the name field as it came (the name is the
    /// text up to its first zero byte, or the whole field).
    uint32_t subType = 0;
    uint32_t number = 0;
    uint32_t address = 0;
    char name[kNameSize] = {};
};

/// The time code a controller broadcast last, as the discovery handler records it.
struct NetZdvComTimeCode {
    /// The time in microseconds; -1 for none.
    int64_t timeUs = -1;
    /// The value and the rate code (25 for code 0) of the last valid frame time; -1 and 0 for
    /// none.
    int32_t frameValue = -1;
    uint32_t frameRate = 0;
    /// The low 32 bits of GetSysTimeUs when the last time code of a known rate arrived; 0 before
    /// any.
    uint32_t arrivalUs = 0;
};

/// Datagram types.
inline constexpr uint32_t kZdvComTimeCode = 1;
inline constexpr uint32_t kZdvComPeer = 2;
inline constexpr uint32_t kZdvComChecked = 3;

/// The header's bytes, and the most a datagram holds.
inline constexpr int32_t kZdvComHeaderSize = 16;
inline constexpr int32_t kZdvComDatagramMax = 272;
/// The payload bytes each type needs at least.
inline constexpr int32_t kZdvComPeerPayload = 48;
inline constexpr int32_t kZdvComTimeCodePayload = 12;
inline constexpr int32_t kZdvComCheckedPayload = 28;
/// The checked message's magic word and the longest length L it may give.
inline constexpr uint32_t kZdvComCheckedMagic = 0x23DF1A4B;
inline constexpr int32_t kZdvComCheckedLengthMax = 1024;

/// Writes the datagram of `type` with `length` payload bytes (header type, 1, 0, length, then the
/// payload) into `out`, which has room for kZdvComDatagramMax bytes. Returns the datagram's
/// bytes, or 0 (nothing written) for a negative length, one beyond the room, or null payload
/// with a length.
[[nodiscard]] int32_t BuildZdvComDatagram(uint8_t* out, uint32_t type, const void* payload,
                                          int32_t length) noexcept;

/// Writes the 48 bytes of a peer message into `out`: `subType`, `number`, `address`, and the
/// name's first 36 bytes zero-padded (null: empty).
void BuildZdvComPeerPayload(uint8_t* out, uint32_t subType, uint32_t number, uint32_t address,
                            const char* name) noexcept;

/// Reads the `count` bytes at `bytes` that came from `sender` (IPv4, most significant byte
/// first) port `port`. True with `message` filled for a datagram that has an effect or is
/// sound (a checked message with a correct CRC, which has none). False, with an error in
/// `error` naming the sender and the fault, for a datagram that is shorter than its header or
/// longer than 272 bytes, has header word 2 above 1, a payload length beyond the bytes that
/// came or below what its type reads, an unknown type, a peer message of an unknown sub-type,
/// an announcement or leave without an address, a time code of an unknown rate, or a checked
/// message whose magic, length or CRC is wrong. Never reads beyond `count` bytes.
[[nodiscard]] bool ParseZdvComDatagram(const uint8_t* bytes, int32_t count, uint32_t sender,
                                       uint16_t port, NetZdvComMessage& message,
                                       CError& error) noexcept;

/// The microseconds one unit of a time code's value counts at `rate`, as a fraction
/// (numerator / denominator), and the largest valid frame value (-1: no frame record). False
/// for a rate code the format does not know.
struct NetZdvComRate {
    int64_t numerator = 0;
    int64_t denominator = 1;
    int32_t largestFrame = -1;
};
[[nodiscard]] bool GetZdvComRate(uint32_t rate, NetZdvComRate& r_rate) noexcept;

/// Applies a time code of `rate` and `value` that arrived at `arrivalUs` to `record`: for a
/// known rate the arrival and the microsecond time (value x units, or -1 for a negative value)
/// are set, and, for every rate but 1, the frame record when the value is -1 or valid (rate 0
/// recorded as 25). An unknown rate changes nothing. Returns whether the rate is known.
bool ApplyZdvComTimeCode(NetZdvComTimeCode& record, uint32_t rate, int32_t value,
                         uint32_t arrivalUs) noexcept;
