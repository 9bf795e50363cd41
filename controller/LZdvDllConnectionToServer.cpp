#include "controller/LZdvDllConnectionToServer.h"

#include "controller/LZdvLinkContext.h"
#include "conversion/picture/PicRecord.h"
#include "modules/lsockwin/LSocket.h"

#include <algorithm>

namespace {

// The longest wait the archive is given: tick differences compare as signed 32-bit numbers, so a
// deadline must stay well within half their range.
constexpr int32_t kLongestWait = INT32_MAX / 4;

// `a` + `b` ticks of non-negative waits, at most kLongestWait.
int32_t AddWaits(int32_t a, int32_t b) noexcept {
    const int64_t sum = static_cast<int64_t>(std::max(a, 0)) + std::max(b, 0);
    return static_cast<int32_t>(std::min<int64_t>(sum, kLongestWait));
}

} // namespace

XRef<LZdvDllConnectionToServer>
LZdvDllConnectionToServer::Create(uint32_t address, const LZdvDeadline& limit) noexcept {
    XRef<LZdvDllConnectionToServer> connection;
    if (connection.New() != nullptr) {
        connection->SetLimit(limit);
        static_cast<void>(connection->Connect(address));
    }
    return connection;
}

bool LZdvDllConnectionToServer::Connect(uint32_t address) noexcept {
    if (!Open()) {
        return false;
    }
    m_replyCut = false;
    m_endsAtRecord = false;
    m_peerAddress = address;
    const LZdvLinkContext::Settings& settings = m_context.GetSettings();

    // The control connection.
    LSocket control;
    if (address == 0 || !control.Open(LSocket::kProtocolTcp, 0) ||
        !control.Connect(address, settings.controlPort, m_limit.Cap(settings.connectTimeout))) {
        m_archive.SetError("Cannot connect to ZDV!");
        return false;
    }
    if (!Attach(control)) {
        return FailHandshake(control);
    }

    // The exchange of version pairs and the data port, bounded as a whole.
    m_archive.SetDeadlineIn(m_limit.Cap(settings.timeout));
    int32_t version = 0;
    if (!m_archive.ReadVersionGet(kOwnVersion, kOldestVersion, version)) {
        return FailHandshake(control);
    }
    m_serverVersion = version;
    m_archive.WriteVersion(kOwnVersion, kOldestVersion);
    m_archive.FlushNow();
    const int32_t dataPort = m_archive.ReadCount();
    m_archive.ClearDeadline();
    if (m_archive.HasError()) {
        return FailHandshake(control);
    }

    // The data connection, which carries every request; the control connection ends.
    LSocket data;
    if (dataPort <= 0 || dataPort > LSocket::kHighestPort || !data.Open(LSocket::kProtocolTcp, 0) ||
        !data.Connect(address, static_cast<uint16_t>(dataPort),
                      m_limit.Cap(settings.connectTimeout))) {
        m_archive.SetError("Cannot connect to ZDV! (2)");
        return FailHandshake(control);
    }
    SetSocket(data);
    static_cast<void>(control.Close(true));
    return true;
}

bool LZdvDllConnectionToServer::FailHandshake(LSocket& control) noexcept {
    m_archive.ClearDeadline();
    Abort();
    static_cast<void>(control.Close(true));
    return false;
}

void LZdvDllConnectionToServer::BeginRequest(int32_t opcode, int32_t timeout) noexcept {
    if (m_replyCut) {
        // What the controller sent after the error record that ended the last reply.
        m_replyCut = false;
        static_cast<void>(m_archive.DropWaiting());
    }
    m_archive.SetDeadlineIn(m_limit.Cap(m_context.GetSettings().timeout));
    m_archive.WriteCount(opcode);
    m_archive.WriteCount(timeout);
}

void LZdvDllConnectionToServer::EndRequest() noexcept {
    m_archive.ClearDeadline();
    m_archive.SetTimeout(m_context.GetSettings().timeout);
    m_archive.SetReadCeiling(LArchiveBase::kDefaultReadCeiling);
}

void LZdvDllConnectionToServer::WriteStringList(const XArray<XAString<char>>* list) noexcept {
    const int32_t n = list != nullptr ? list->GetCount() : 0;
    m_archive.WriteCount(n);
    for (int32_t i = 0; i < n; ++i) {
        const XAString<char>& text = (*list)[i];
        m_archive.WriteBytes(text.CStr(), text.GetLength());
    }
}

CError LZdvDllConnectionToServer::ReadReply(int32_t timeout, bool noWait) noexcept {
    CError result;
    if (noWait) {
        m_archive.FlushLazy();
    } else {
        m_archive.FlushNow();
        const LZdvLinkContext::Settings& settings = m_context.GetSettings();
        // The controller may take its time-out before it answers; once the error record is in,
        // the rest of the reply follows within the link's time-out.
        const int32_t wait = m_limit.Cap(AddWaits(timeout, settings.timeout));
        m_archive.SetTimeout(wait);
        m_archive.SetDeadlineIn(wait);
        result.Read(m_archive, settings.errorTextMax);
        m_archive.SetTimeout(settings.timeout);
        m_archive.SetDeadlineIn(m_limit.Cap(settings.timeout));
    }
    if (m_archive.HasError()) {
        result = m_archive.GetError();
        Abort();
    }
    return result;
}

bool LZdvDllConnectionToServer::ReadsTrailer(const CError& result) noexcept {
    if (m_archive.HasError()) {
        return false;
    }
    if (!result.IsError()) {
        return true;
    }
    if (m_endsAtRecord) {
        // This controller ends its replies at an error record: whatever it sends after one is
        // dropped before the next request.
        static_cast<void>(m_archive.DropWaiting());
        m_replyCut = true;
        return false;
    }
    // The fields follow the record within the rest of the reply's bound, however late they come:
    // read now, they cannot be taken for the next reply.
    const int32_t wait = m_context.GetSettings().timeout;
    const bool whole = m_limit.Cap(wait) >= wait;
    if (m_archive.WaitForBytes(wait)) {
        return true;
    }
    if (m_archive.HasError()) {
        return false;
    }
    if (whole) {
        // Nothing in the whole wait: the controller ended the reply at the record, and will end
        // the next ones there too.
        m_endsAtRecord = true;
        m_replyCut = true;
    } else {
        // The exchange's limit ran out first: the fields may still come, so the link is out of
        // step (CheckError ends it).
        m_archive.SetError(LArchiveSocket::kReadTimeoutText);
    }
    return false;
}

bool LZdvDllConnectionToServer::CheckError(CError& result) noexcept {
    if (m_archive.HasError()) {
        // The reply was cut short: the stream is out of step, so the connection goes. A
        // controller's error stays the result.
        if (!result.IsError()) {
            result = m_archive.GetError();
        }
        Abort();
        return true;
    }
    return result.IsError();
}

CError LZdvDllConnectionToServer::Query(const char* name, int32_t a, int32_t b, int32_t c,
                                        int32_t d, uint32_t& r_value, double& r_number,
                                        XAString<char>* r_text, int32_t timeout) noexcept {
    const bool withText = r_text != nullptr;
    BeginRequest(withText ? kTextQuery : kValueQuery, timeout);
    if (withText) {
        m_archive.WriteCount(1);
    }
    m_archive.WriteCString(name);
    m_archive.WriteCount(a);
    m_archive.WriteCount(b);
    m_archive.WriteCount(c);
    m_archive.WriteCount(d);

    CError result = ReadReply(timeout, false);
    r_value = 0;
    r_number = 0;
    if (ReadsTrailer(result)) {
        r_value = m_archive.ReadU32();
        r_number = m_archive.ReadDouble();
        if (withText) {
            m_archive.SetReadCeiling(m_context.GetSettings().queryTextMax);
            static_cast<void>(m_archive.ReadString(*r_text, INT32_MAX));
        }
    }
    if (CheckError(result)) {
        r_value = 0;
        r_number = 0;
        if (withText) {
            *r_text = XAString<char>();
        }
    }
    EndRequest();
    return result;
}

CError LZdvDllConnectionToServer::SendFrame(uint32_t tag, const PicRecord* points,
                                            const PicColorValue* colors, int32_t count,
                                            int32_t pointEstimate, XAString<char>* r_answer,
                                            int32_t answerMax, uint32_t word, bool flag1,
                                            bool flag2, bool flag3, const char* text1,
                                            const char* text2, const char* text3, bool noWait,
                                            int32_t timeout) noexcept {
    int32_t kind = colors != nullptr ? kKindColors : kKindPoints;
    if (m_serverVersion >= 1 && kind < kKindEstimate && pointEstimate != 0) {
        kind = kKindEstimate;
    }
    if (answerMax > 0) {
        noWait = false;
    }
    const int32_t n = points != nullptr ? std::max(count, 0) : 0;
    if (r_answer != nullptr) {
        *r_answer = XAString<char>();
    }

    BeginRequest(kFrame, timeout);
    m_archive.WriteCount(kind);
    if (kind >= kKindColors) {
        m_archive.WriteCount(0);
    }
    m_archive.WriteU32(tag);
    m_archive.WriteCount(n);
    WritePicRecords(m_archive, points, n);
    if (kind >= kKindColors) {
        if (colors != nullptr) {
            m_archive.WriteCount(n);
            for (int32_t i = 0; i < n; ++i) {
                // Bytes 1 to 3 of the colour value, as they stand.
                m_archive.WriteU8(colors[i].hue);
                m_archive.WriteU8(colors[i].saturation);
                m_archive.WriteU8(colors[i].value);
            }
        } else {
            m_archive.WriteCount(0);
        }
    }
    if (kind >= kKindEstimate) {
        m_archive.WriteU32(static_cast<uint32_t>(pointEstimate));
    }
    m_archive.WriteU32(static_cast<uint32_t>(answerMax));
    m_archive.WriteU32(word);
    m_archive.WriteBool(flag1);
    m_archive.WriteBool(flag2);
    m_archive.WriteBool(flag3);
    m_archive.WriteCString(text1);
    m_archive.WriteCString(text2);
    m_archive.WriteCString(text3);
    m_archive.WriteBool(noWait);

    CError result = ReadReply(timeout, noWait);
    if (!noWait && answerMax > 0 && ReadsTrailer(result)) {
        if (r_answer != nullptr) {
            static_cast<void>(m_archive.ReadString(*r_answer, answerMax));
        } else {
            m_archive.SkipString();
        }
    }
    if (CheckError(result) && r_answer != nullptr) {
        *r_answer = XAString<char>();
    }
    EndRequest();
    return result;
}

CError LZdvDllConnectionToServer::LoadFiles(const char* name1, const char* name2,
                                            const XArray<XAString<char>>* secondList,
                                            const XArray<XAString<char>>* fileList,
                                            int32_t timeout) noexcept {
    const bool hasSecond = secondList != nullptr && secondList->GetCount() > 0;
    BeginRequest(kLoadFiles, timeout);
    m_archive.WriteCount(hasSecond ? 1 : 0);
    m_archive.WriteCString(name1);
    m_archive.WriteCString(name2);
    WriteStringList(fileList);
    if (hasSecond) {
        WriteStringList(secondList);
    }
    m_archive.WriteBool(false);
    m_archive.WriteBool(false);

    CError result = ReadReply(timeout, false);
    static_cast<void>(CheckError(result));
    EndRequest();
    return result;
}
