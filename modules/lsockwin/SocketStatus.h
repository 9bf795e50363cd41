#pragma once

// The status codes of the socket layer and their texts. Every socket implementation keeps the
// code of its last failure (an LSocket without implementation keeps its own); operations return
// false or -1 and leave the details here.

namespace SocketStatus {

inline constexpr int kNoError = 0;
inline constexpr int kInvalidSocket = 1;
inline constexpr int kInvalidType = 2;
inline constexpr int kInvalidProtocol = 3;
inline constexpr int kOutOfMemory = 4;
inline constexpr int kTimeout = 5;
inline constexpr int kInvalid = 6;
inline constexpr int kGeneralError = 7;
inline constexpr int kAddressInUse = 8;
inline constexpr int kDestinationUnreachable = 9;
inline constexpr int kNotSupported = 10;
inline constexpr int kBrokenPipe = 11;
inline constexpr int kNotConnected = 12;
inline constexpr int kConnectionReset = 13;
inline constexpr int kConnectionRefused = 14;
inline constexpr int kConnectionAborted = 15;
inline constexpr int kShutdown = 16;
inline constexpr int kReceiveTimeout = 17;
inline constexpr int kBusy = 18;
inline constexpr int kUnknown = 19;
/// Every slot of the live table is taken, so the socket could not be opened: its buffered bytes
/// would never be flushed by the poll tasks.
inline constexpr int kTooManySockets = 20;

} // namespace SocketStatus

/// The text of a status code ("Socket status: no error.", "Socket error: Timeout!", ...);
/// "Socket error: <unknown>?!" for a code without one. Never null.
const char* GetSocketStatusText(int code);
