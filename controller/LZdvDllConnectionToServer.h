#pragma once

// One TCP connection to a networked laser controller: the connect handshake that yields the data
// connection, the four requests the system sends and the reading of their replies.
//
// Handshake (Connect), every number a compact count:
//
//     client                                  controller, control port (8204)
//     connect ------------------------------>
//             <------------------------------ version pair (data version, oldest reader)
//     version pair (1, 0) ------------------>
//             <------------------------------ data port
//     connect to the data port ------------>  (then the control connection is closed)
//
// Requests, on the data connection: a count opcode, a count time-out (the ticks the controller
// may take), then the request's fields; every reply starts with an error record (a count state;
// for states 1 to 3 a count code and a string text).
//
//     11 value query   string name, counts a b c d          reply: record, u32, double
//     13 text query    count 1, string name, counts a b c d reply: record, u32, double, string
//     12 laser frame   see SendFrame                        reply: record [, string answer]
//     17 load files    see LoadFiles                        reply: record
//
// After an error record (state 2 or 3) the fields the reply announces are read too, and passed
// by: however late they come within the rest of the reply's bound, they are never taken for the
// next reply. A controller that sends nothing in that whole wait ends its replies at the record:
// the connection remembers it, and from then on reads nothing after such a record and drops what
// it sent anyway (what has arrived then, and what waits when the next request goes out), so only
// its first error costs the wait.
//
// Bounds on what a controller can make the sender do:
// - The handshake's exchange, and the writing of a request, take at most the context's time-out
//   in all. A reply's error record must arrive within the request's time-out plus the context's
//   time-out of the flush, the rest of the reply within the context's time-out in all (the
//   archive's deadline), however the controller paces its bytes. Past it the reply fails with
//   "UnbufferedReadRaw: Timeout!" and the connection is aborted.
// - An error text keeps at most the context's errorTextMax bytes and the rest of it is skipped (its
//   count says how much): a long text is still the controller's error, which keeps the link. A
//   text query's text longer than its queryTextMax fails the reply with the archive's limit
//   error; the answer of a frame keeps at most answerMax bytes and skips the rest (the archive's
//   read ceiling still bounds what it allocates).
// - Every wait is also cut at the limit the owner sets (SetLimit): the deadline of the exchange
//   the request belongs to. A wait cut there fails as its own time-out would.
//
// Invariants:
// - A request is written completely and flushed before its reply is read, and its reply is read
//   completely (an error record included, unless the controller ends its replies there; see
//   above), so the next request starts on a clean stream; a reply that cannot be read completely
//   aborts the connection, whatever its error record said.
// - Between requests the archive's time-out word is the context's time-out, its read ceiling
//   the archive's default and no deadline is set.
//
// The object lives in a shared block (Create) and is linked into the client's lists through its
// GNode part, which is its first base. It takes no lock: the client serialises its requests.

#include "controller/LZdvDeadline.h"
#include "controller/LZdvDllBase.h"
#include "controller/LZdvDllConnection.h"
#include "system/archive/CError.h"
#include "system/base/XAString.h"
#include "system/base/XArray.h"
#include "system/base/XList.h"
#include "system/base/XRef.h"

#include <cstdint>

struct PicRecord;
struct PicColorValue;

class LZdvDllConnectionToServer final : public GNode<LZdvDllConnectionToServer>,
                                        public LZdvDllConnection,
                                        public LZdvDllBase {
public:
    /// The version pair the client announces: it reads data of version 1 and needs a reader of
    /// version 0 or later.
    static constexpr int32_t kOwnVersion = 1;
    static constexpr int32_t kOldestVersion = 0;

    /// Opcodes of the requests.
    static constexpr int32_t kValueQuery = 11;
    static constexpr int32_t kFrame = 12;
    static constexpr int32_t kTextQuery = 13;
    static constexpr int32_t kLoadFiles = 17;

    /// The time-out a request gives the controller unless the caller says otherwise (ticks).
    static constexpr int32_t kDefaultRequestTimeout = 1000;
    /// An answerMax asking for the whole answer of a frame.
    static constexpr int32_t kAnswerUnlimited = 2147483647;

    /// Frame kinds: points only; points and colours; points, colours (or an empty colour array)
    /// and the point estimate.
    static constexpr int32_t kKindPoints = 0;
    static constexpr int32_t kKindColors = 1;
    static constexpr int32_t kKindEstimate = 2;

    /// Use Create; public for the shared block's construction only.
    LZdvDllConnectionToServer() noexcept = default;
    ~LZdvDllConnectionToServer() override = default;

    /// A new connection in a shared block with the limit `limit` (SetLimit), connected to
    /// `address` (Connect). The holder is returned whether or not the handshake succeeded (its
    /// error record tells); it is null only when memory is short.
    [[nodiscard]] static XRef<LZdvDllConnectionToServer>
    Create(uint32_t address, const LZdvDeadline& limit = LZdvDeadline()) noexcept;

    /// Cuts every later wait of the connection (connects, the handshake's exchange, writing a
    /// request, reading a reply) at `limit`, besides its own time-out; an unset limit cuts
    /// nothing.
    void SetLimit(const LZdvDeadline& limit) noexcept { m_limit = limit; }

    /// The handshake with the controller at `address` (IPv4, most significant byte first) on the
    /// context's control port. False with the error recorded:
    /// - "Cannot connect to ZDV!" for address 0 or a control connection that fails or takes
    ///   longer than the connect time-out;
    /// - the archive's texts when the exchange fails or takes longer than the time-out in all
    ///   ("UnbufferedReadRaw: Timeout!", "Cannot handle incompatible (newer) format!" when the
    ///   controller needs a reader newer than version 1, a socket's status text);
    /// - "Cannot connect to ZDV! (2)" for a data port outside 1 .. 65535 (nothing is connected)
    ///   or a data connection that fails.
    /// On failure the connection is aborted and the control socket closed. On success the
    /// archive has only the data connection, and the server version is the controller's.
    [[nodiscard]] bool Connect(uint32_t address) noexcept;

    /// Request 11 (`r_text` null) or 13 (text wanted): the item `name` (a C string; null counts
    /// as empty) with the selectors a to d, giving the controller `timeout` ticks. Returns the
    /// reply's error record, or the connection's failure (the connection is then aborted). On an
    /// error, value and number are 0 and the text empty; a notice keeps them.
    [[nodiscard]] CError Query(const char* name, int32_t a, int32_t b, int32_t c, int32_t d,
                               uint32_t& r_value, double& r_number, XAString<char>* r_text,
                               int32_t timeout = kDefaultRequestTimeout) noexcept;

    /// Request 12: a laser frame of `count` records at `points` (a negative count, or null
    /// points, sends none) with, when `colors` is given, bytes 1 to 3 of each colour value as
    /// they stand. The kind is kKindColors with colours, else kKindPoints, raised to
    /// kKindEstimate for a controller of version 1 or later when `pointEstimate` is not 0. The
    /// tag, the word, the three flags and the three texts (null as empty) go as they are. An
    /// `answerMax` above 0 asks for the controller's answer, of which `r_answer` (when given)
    /// keeps at most answerMax bytes; it forces `noWait` off. With `noWait` the request is left
    /// to the socket layer's 10 ms poll task and no reply is read: the result is then only the
    /// connection's failure. Results as Query.
    [[nodiscard]] CError
    SendFrame(uint32_t tag, const PicRecord* points, const PicColorValue* colors, int32_t count,
              int32_t pointEstimate, XAString<char>* r_answer, int32_t answerMax, uint32_t word,
              bool flag1, bool flag2, bool flag3, const char* text1, const char* text2,
              const char* text3, bool noWait, int32_t timeout = kDefaultRequestTimeout) noexcept;

    /// Request 17: load the files of `fileList` into the controller as the catalogue `name1`
    /// and the animation catalogue `name2`; `secondList` is sent only when it has entries. A
    /// null list is sent as an empty one. Results as Query.
    [[nodiscard]] CError LoadFiles(const char* name1, const char* name2,
                                   const XArray<XAString<char>>* secondList,
                                   const XArray<XAString<char>>* fileList,
                                   int32_t timeout = kDefaultRequestTimeout) noexcept;

    /// Ends a written request: with `noWait` hands it to the 10 ms poll task and reads nothing;
    /// otherwise sends it now and reads the reply's error record (its text cut at the context's
    /// errorTextMax), waiting at most `timeout` plus the context's time-out from now, then bounds
    /// the rest of the reply by the context's time-out in all. When the archive has recorded an
    /// error (also one from writing the request) that error is the result and the connection is
    /// aborted.
    [[nodiscard]] CError ReadReply(int32_t timeout, bool noWait) noexcept;

    /// After a reply's fields are read: true when the archive recorded an error while they were
    /// read (`result` takes it unless it holds the controller's error, and the connection is
    /// aborted: its stream is out of step), or when `result` holds an error (the connection
    /// stays); false when the reply is sound.
    [[nodiscard]] bool CheckError(CError& result) noexcept;

private:
    // Drops what is left of a reply that an error record ended, sets the writing bound of a
    // request and writes its opcode and time-out.
    void BeginRequest(int32_t opcode, int32_t timeout) noexcept;

    // Restores the state between requests: the time-out word, no deadline, the default ceiling.
    void EndRequest() noexcept;

    // Whether the caller reads the fields that follow the error record `result` (ReadReply's) in
    // the reply: true for a sound record or a notice, and for an error once its fields begin to
    // arrive within the rest of the reply's bound. False when the archive has an error, and for
    // an error of a controller that ends its replies at the record (the wait ran out with
    // nothing, now or at an earlier error): what it sends after the record is dropped before the
    // next request. When the exchange's limit cut the wait short, the reply counts as timed out.
    [[nodiscard]] bool ReadsTrailer(const CError& result) noexcept;

    // Writes a string list: a count, then each string (an absent list as the count 0).
    void WriteStringList(const XArray<XAString<char>>* list) noexcept;

    // The failure of the handshake after the control socket was attached: aborts the connection
    // and closes `control`.
    bool FailHandshake(LSocket& control) noexcept;

    LZdvDeadline m_limit;
    // An error record ended the last reply: bytes that follow it may still arrive, and are
    // dropped before the next request.
    bool m_replyCut = false;
    // The controller sent nothing after an error record for the whole rest of a reply's bound:
    // it ends its replies there.
    bool m_endsAtRecord = false;
};
