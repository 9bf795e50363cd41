#pragma once

// The TCP connections of one controller-library facade: one current connection that every
// request goes to, and a cache of idle connections to other controllers, so that switching
// between controllers does not repeat the connect handshake.
//
//     SelectServer (B), with A current:
//
//       cache (oldest first)            current
//       [ C  D  B  E ]                  A           B is taken from the cache (or made anew),
//       [ C  D  E  A ]                  B           A, if sound, goes to the tail; beyond 10
//                                                   connections the oldest falls out
//
// A request runs on the current connection and is sent at most twice: when the link broke
// during the first attempt (the connection is no longer connected), a fresh connection to the
// same address replaces the current one and, once its handshake succeeded, carries the request
// again. An error the controller sends keeps the link and is returned as it came.
//
// The owner may bound an exchange of several selections and requests by one deadline
// (SetDeadline): every wait of the handshakes and requests is cut there, and no repair starts
// once it has passed, so a controller that stops answering costs the exchange at most that.
//
// Invariants:
// - Every field is guarded by `m_mutex`, which every operation holds for its whole run, so the
//   requests of all threads go out strictly one after the other.
// - `m_cache` holds at most kCacheMax connections, oldest first, each with an archive free of
//   errors when it went in, none of them the current one, no two to one address.
// - `m_lastError` is the outcome of the last operation; every operation starts it afresh.
//
// Lock order: the facade's mutex, then `m_mutex`, then the system lock (inside each socket call).

#include "controller/LZdvDeadline.h"
#include "controller/LZdvDllBase.h"
#include "controller/LZdvDllConnectionToServer.h"
#include "system/archive/CError.h"
#include "system/base/XAString.h"
#include "system/base/XArray.h"
#include "system/base/XList.h"
#include "system/base/XRef.h"
#include "system/tasks/LMutex.h"

#include <cstdint>

struct PicRecord;
struct PicColorValue;

class LZdvDllClient final : public LZdvDllBase {
public:
    /// The most idle connections the cache keeps.
    static constexpr int32_t kCacheMax = 10;
    /// The time-out of the requests until SelectServer sets one (ticks).
    static constexpr int32_t kDefaultTimeout = LZdvDllConnectionToServer::kDefaultRequestTimeout;

    /// A client without connections, with the time-out kDefaultTimeout.
    LZdvDllClient() noexcept = default;

    /// Releases the cache and the current connection (whose sockets are aborted).
    ~LZdvDllClient() override;

    /// Makes the connection to `address` (IPv4, most significant byte first) current and sets
    /// the time-out of later requests to `timeout` ticks. A sound current connection to the
    /// address stays; otherwise a cached one is taken, or a new one made (the handshake), and
    /// the previous current connection goes to the cache when its archive holds no error. Returns
    /// the new connection's error (the failed handshake's), "Out of memory!" when no connection
    /// could be made, or an empty record.
    [[nodiscard]] CError SelectServer(uint32_t address, int32_t timeout) noexcept;

    /// Bounds the handshakes and requests from now on by `deadline` (unset: no bound beyond
    /// their own time-outs), until the next call.
    void SetDeadline(const LZdvDeadline& deadline) noexcept;

    /// Forgets the current connection, empties the cache and clears the last error.
    void DropAll() noexcept;

    /// Request 11 (`r_text` null) or 13 on the current connection, as
    /// LZdvDllConnectionToServer::Query, sent at most twice. "No current connection" before any
    /// selection.
    [[nodiscard]] CError Query(const char* name, int32_t a, int32_t b, int32_t c, int32_t d,
                               uint32_t& r_value, double& r_number,
                               XAString<char>* r_text) noexcept;

    /// Request 12 on the current connection, as LZdvDllConnectionToServer::SendFrame, sent at
    /// most twice.
    [[nodiscard]] CError SendFrame(uint32_t tag, const PicRecord* points,
                                   const PicColorValue* colors, int32_t count,
                                   int32_t pointEstimate, XAString<char>* r_answer,
                                   int32_t answerMax, uint32_t word, bool flag1, bool flag2,
                                   bool flag3, const char* text1, const char* text2,
                                   const char* text3, bool noWait) noexcept;

    /// Request 17 on the current connection, as LZdvDllConnectionToServer::LoadFiles, sent at
    /// most twice.
    [[nodiscard]] CError LoadFiles(const char* name1, const char* name2,
                                   const XArray<XAString<char>>* secondList,
                                   const XArray<XAString<char>>* fileList) noexcept;

    /// The outcome of the last operation.
    [[nodiscard]] CError GetLastError() const noexcept;

    /// The time-out of the requests (ticks).
    [[nodiscard]] int32_t GetTimeout() const noexcept;

    /// The current connection; null when there is none.
    [[nodiscard]] XRef<LZdvDllConnectionToServer> GetCurrent() const noexcept;

    /// The addresses of the cached connections, oldest first.
    [[nodiscard]] XArray<uint32_t> GetCachedAddresses() const noexcept;

private:
    using Connection = XRef<LZdvDllConnectionToServer>;

    // Runs a request under `m_mutex`: `send` (connection, time-out) -> CError sends it on the
    // current connection; a link that broke during the first attempt is replaced by a fresh
    // connection and the request sent once more.
    template <class Send>
    CError Run(const Send& send) noexcept;

    // Unlinks and returns the oldest cached connection to `address`; null when none is cached.
    Connection TakeCached(uint32_t address) noexcept;

    // Puts the previous current connection at the tail of the cache, dropping the oldest beyond
    // kCacheMax; a connection whose archive holds an error is dropped instead.
    void Retire(Connection& previous) noexcept;

    mutable LMutex m_mutex;
    CError m_lastError;
    int32_t m_retriesLeft = 0;
    Connection m_current;
    int32_t m_timeout = kDefaultTimeout;
    LZdvDeadline m_deadline;
    XList<LZdvDllConnectionToServer> m_cache;
};
