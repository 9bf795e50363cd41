/*
 * Connects to laser controllers, sends frames to them and keeps idle connections for reuse.
 * GetCvtConnection takes a matching connection from the pool or makes one, and wraps it in a
 * handle whose destructor gives it back. Connect turns the device name into an address, requires
 * the discovery to list it, selects it and asks it a few questions; SendFrame relies on the
 * address, deadline and start time that Connect left behind. The pool, the last stall and the last
 * successful check live in the link context, each under its own mutex.
 */
#include "controller/LCvtConnection.h"

#include "controller/LZdvLinkContext.h"
#include "conversion/LCvtPars.h"
#include "conversion/binding/LCvtParManager.h"
#include "modules/lsockwin/IPv4Text.h"
#include "platform/net/Winsock.h"
#include "system/base/FormatText.h"
#include "system/base/StrHelpers.h"
#include "system/tasks/LMutex.h"
#include "system/tasks/SysTime.h"

#include <cstring>
#include <utility>

namespace {

// A listed controller, as NextController gives it.
struct Listed {
    uint32_t address = 0;
    XAString<char> name;
};

// The controllers the facade lists after the discovery window; empty when memory is short.
XArray<Listed> ListAll(LMVZdvDll& dll) {
    // The list is copied whole first, so a caller can select and question controllers on the same
    // facade without doing so in the middle of the NextController walk. A step that fails ends the
    // walk, and the entries copied so far are returned.
    XArray<Listed> listed;
    const int32_t count = dll.ListControllers(true);
    for (int32_t i = 0; i < count; ++i) {
        Listed entry;
        if (!dll.NextController(entry.address, entry.name) || !listed.Append(entry)) {
            break;
        }
    }
    return listed;
}

// A handle on `connection`; null when there is no connection or memory is short.
XRef<LCvtConnectionRef> MakeHandle(const XRef<LCvtConnection>& connection,
                                   LCvtConnectionRef::Return whenDropped) {
    XRef<LCvtConnectionRef> handle;
    // The storage comes first and the handle is built in it below, because its constructor takes
    // arguments. If this fails, no handle destructor will run, so the connection is just released
    // and does not go to the pool.
    if (!connection || handle.NewUnconstructed(&DestroyElements<LCvtConnectionRef>) == nullptr) {
        return XRef<LCvtConnectionRef>();
    }
    ::new (handle.Get()) LCvtConnectionRef(connection, whenDropped);
    return handle;
}

} // namespace

LCvtConnection::~LCvtConnection() {
    Disconnect();
}

XRef<LCvtConnection> LCvtConnection::New(const char* deviceName) noexcept {
    XRef<LCvtConnection> connection;
    if (connection.New() != nullptr) {
        connection->m_deviceName = deviceName;
    }
    return connection;
}

// The comparison is exact, so a change from "Laser" to "LASER" already disconnects, although
// ConnectSteps would accept the two as equal. Null counts as the empty name.
void LCvtConnection::SetDeviceName(const char* name) noexcept {
    const char* text = name != nullptr ? name : "";
    if (!StrEqual(m_deviceName.CStr(), text)) {
        Disconnect();
    }
    m_deviceName = text;
}

XAString<char> LCvtConnection::GetDisplayName() const noexcept {
    XAString<char> name = m_controllerName;
    if (m_address != 0) {
        const XAString<char> dotted = FormatIPv4(m_address);
        name = name.IsEmpty() ? dotted : name + " (" + dotted + ")";
    }
    if (name.IsEmpty() && !m_connectedName.IsEmpty() && !(m_connectedName == kAnyAddress)) {
        name = m_connectedName;
    }
    return name;
}

// The result is false in every case, so callers can return it directly or put it after ||. The
// connection is dropped even when r_error is null.
bool LCvtConnection::MakeConnectError(int32_t code, CError* r_error) noexcept {
    const XAString<char> name = GetDisplayName();
    char text[kFormatBufferSize] = {};
    if (name.IsEmpty()) {
        FormatText(text, "Cannot connect to ZDV!\nError code: %d\n", code);
    } else {
        FormatText(text, "Cannot connect to ZDV \"%s\"!\nError code: %d\n", name.CStr(), code);
    }
    if (r_error != nullptr) {
        r_error->SetError(text, 0);
    }
    Disconnect();
    return false;
}

bool LCvtConnection::Connect(CError& r_error) noexcept {
    // 1. Nothing after the shut-down.
    if (GetContext().GetCvtPool().shutDown.load()) {
        // r_error stays untouched here, so the caller sees a failure without a text.
        return false;
    }
    // An exchange begins: the connect and the request after it share one deadline.
    m_exchangeStart = GetSysTicks();
    m_dll.SetDeadline(LZdvDeadline::In(GetContext().GetSettings().exchangeDeadline));
    // Collected apart from r_error, so that NoteFailedExchange stores this attempt's error without
    // whatever the caller had gathered before.
    CError error;
    if (ConnectSteps(error)) {
        return true;
    }
    NoteFailedExchange(error);
    r_error.Merge(error);
    return false;
}

bool LCvtConnection::ConnectSteps(CError& r_error) noexcept {
    if (!m_dll.IsInitialised()) {
        static_cast<void>(m_dll.Init());
    }
    // 2. Still connected under the same name (without regard to case): done.
    if (m_connected && !StrEqualNoCase(m_deviceName.CStr(), m_connectedName.CStr())) {
        Disconnect();
    }
    // Nothing is sent in this case: a controller that has gone away since shows up at the next
    // real exchange.
    if (m_connected) {
        return true;
    }
    // 3. A fresh start under the current name.
    m_address = 0;
    m_controllerName = XAString<char>();
    // Set before Resolve, because GetDisplayName falls back on it for the error text while the
    // address and controller name are still unknown.
    m_connectedName = m_deviceName;
    if (!Resolve(r_error)) {
        return false;
    }
    // A controller that stalled an exchange a moment ago is left alone: its error comes back.
    if (HeldOff(r_error)) {
        Disconnect();
        return false;
    }
    // 4. The controller must be listed by the discovery; its listed name when none is known. The
    //    search ends as soon as it is listed (a controller asked at its address answers at once),
    //    at the latest with the discovery window.
    uint32_t listed = 0;
    XAString<char> listedName;
    // Asked by address even if a name led here, so an address typed in or found through the host
    // name lookup must be listed as well.
    if (!m_dll.FindController(FormatIPv4(m_address).CStr(), listed, listedName)) {
        return MakeConnectError(kNotListed, &r_error);
    }
    if (m_controllerName.IsEmpty()) {
        m_controllerName = listedName;
    }
    // 5. Selected, with the time-out of every later request.
    if (!m_dll.Select(m_address, kSelectTimeout)) {
        return MakeConnectError(kSelectFailed, &r_error);
    }
    // Set before the questions below; if one fails, MakeConnectError disconnects again.
    m_connected = true;
    // 6. The controller answers: only success counts, the contents are dropped.
    XAString<char> text;
    uint32_t value = 0;
    double number = 0;
    if (!m_dll.GetText(kInfoItem, 1, 0, 0, 0, text) ||
        !m_dll.GetValue(kInfoItem, 0, 0, 0, 0, value, number) ||
        !m_dll.GetValue(kInfoItem, 2, 0, 0, 0, value, number)) {
        return MakeConnectError(kInfoFailed, &r_error);
    }
    // The controller has answered, so an earlier stall must not hold off the next connect.
    ClearStall();
    return true;
}

// Needs a successful Connect first, and starts no clock of its own: a failure here is measured
// from the start of that Connect. The error is only peeked at, so the caller can still fetch it.
bool LCvtConnection::SendFrame(const LCvtFrame& frame) noexcept {
    if (m_dll.SendFrame(m_address, frame.records, frame.colors, frame.count, frame.pointEstimate,
                        nullptr, 0, 0, frame.display, frame.editor, frame.memory,
                        frame.catalogueName, frame.pictureName, nullptr, frame.noWait)) {
        return true;
    }
    NoteFailedExchange(m_dll.PeekLastError());
    return false;
}

void LCvtConnection::NoteFailedExchange(const CError& error) noexcept {
    LZdvLinkContext& context = GetContext();
    if (m_address == 0 ||
        TickDiff(GetSysTicks(), m_exchangeStart) < context.GetSettings().timeout) {
        // A failure that cost no wait: a refused connection, an unknown controller, an error
        // the controller sent at once. The next exchange tries again.
        return;
    }
    // There is one record per context, so a new stall replaces the one before, even that of
    // another controller.
    LCvtStall& stall = context.GetStall();
    LMutexGuard lock(&stall.mutex);
    stall.known = true;
    stall.address = m_address;
    // Taken from the context's clock, which HeldOff compares it with, not from GetSysTicks, which
    // measures the exchange above.
    stall.tick = context.GetTicks();
    stall.error = error;
}

// Holds for the length of one exchange deadline after the stall. With a deadline of, say, 3000
// ticks and a stall at tick 5000, connects are refused up to 7999 and tried again from 8000. A
// quick refusal does not renew the record, since NoteFailedExchange skips failures shorter than
// the time-out.
bool LCvtConnection::HeldOff(CError& r_error) noexcept {
    LZdvLinkContext& context = GetContext();
    LCvtStall& stall = context.GetStall();
    LMutexGuard lock(&stall.mutex);
    if (!stall.known || stall.address != m_address ||
        TickDiff(context.GetTicks(), stall.tick) >= context.GetSettings().exchangeDeadline) {
        return false;
    }
    r_error.Merge(stall.error);
    return true;
}

void LCvtConnection::ClearStall() noexcept {
    LCvtStall& stall = GetContext().GetStall();
    LMutexGuard lock(&stall.mutex);
    // Success with one controller says nothing about another, whose record stays.
    if (stall.known && stall.address == m_address) {
        stall.known = false;
        stall.error = CError();
    }
}

// Tries the cheapest reading first: an empty or wildcard name searches the listed controllers, a
// dotted address is taken as it stands, then the discovery is asked for the name, and the host
// name lookup comes last. Address 0 means "not found" throughout.
bool LCvtConnection::Resolve(CError& r_error) noexcept {
    if (m_deviceName.IsEmpty() || StrEqualNoCase(m_deviceName.CStr(), kAnyAddress)) {
        return FindAnyController() || MakeConnectError(kNotListed, &r_error);
    }
    m_address = ParseIPv4(m_deviceName.CStr());
    if (m_address == 0) {
        uint32_t found = 0;
        XAString<char> foundName;
        if (m_dll.FindController(m_deviceName.CStr(), found, foundName)) {
            m_address = found;
            m_controllerName = foundName;
        }
    }
    if (m_address == 0) {
        m_address = ResolveHostName();
        if (m_address != 0) {
            m_controllerName = m_deviceName;
        }
    }
    return m_address != 0 || MakeConnectError(kNotListed, &r_error);
}

// Picks the lowest address that answers, not the first one listed. With .30, .10 and .20 listed
// and .10 silent, .30 is taken first and .20 then replaces it. The controller selected last need
// not be the winner, so ConnectSteps selects m_address again.
bool LCvtConnection::FindAnyController() noexcept {
    bool found = false;
    for (const Listed& entry : ListAll(m_dll)) {
        uint32_t value = 0;
        double number = 0;
        // Before the first hit m_address is 0 and no address is lower, hence the test of found.
        // Entries that could not win are not asked, which saves their probe time-out.
        if ((!found || entry.address < m_address) && m_dll.Select(entry.address, kProbeTimeout) &&
            m_dll.GetValue(kInfoItem, 0, 0, 0, 0, value, number)) {
            m_address = entry.address;
            m_controllerName = entry.name;
            found = true;
        }
    }
    return found;
}

uint32_t LCvtConnection::ResolveHostName() const noexcept {
    // The lookup can block for long; without the system lock other tasks can run meanwhile.
    SystemLockReleased unlocked;
    const hostent* host = gethostbyname(m_deviceName.CStr());
    if (host == nullptr || host->h_addr_list == nullptr || host->h_addr_list[0] == nullptr) {
        return 0;
    }
    uint32_t networkOrder = 0;
    std::memcpy(&networkOrder, host->h_addr_list[0], sizeof networkOrder);
    return ntohl(networkOrder);
}

void LCvtConnection::Shutdown() noexcept {
    LCvtConnectionPool& pool = GetContext().GetCvtPool();
    if (pool.shutDown.load()) {
        return;
    }
    LMutexGuard lock(&pool.mutex);
    // Checked again under the mutex, since another caller may have shut down between the first
    // check and the lock.
    if (pool.shutDown.load()) {
        return;
    }
    // Set before the pool is emptied: a handle dropped later sees it under the same mutex and puts
    // nothing back. The library is shut down last, after the pool has let go of its connections.
    pool.shutDown.store(true);
    Disconnect();
    pool.idle.Clear();
    m_dll.Shutdown();
}

LCvtConnectionRef::LCvtConnectionRef(XRef<LCvtConnection> connection, Return whenDropped) noexcept
    : m_connection(std::move(connection)), m_return(whenDropped) {}

// Gives the connection back while still connected, so the next handle for the same name can skip
// the connect steps. After the shut-down, or for Return::Drop, the reference simply goes.
LCvtConnectionRef::~LCvtConnectionRef() {
    if (m_return == Return::Drop || !m_connection) {
        return;
    }
    LCvtConnectionPool& pool = m_connection->GetContext().GetCvtPool();
    // Connections that fall out of the pool close their links after the pool's mutex is left.
    XList<LCvtConnection> fallen;
    {
        LMutexGuard lock(&pool.mutex);
        if (pool.shutDown.load()) {
            return;
        }
        // A pool without room for its sentinel drops the connection: it only costs a connect.
        static_cast<void>(pool.idle.PushTail(m_connection));
        // Returned connections join at the tail, so the head has been idle longest. With a limit
        // of 2, returning C to A, B leaves B, C.
        while (pool.idle.GetCount() > LCvtConnectionPool::kIdleMax) {
            static_cast<void>(fallen.PushTail(pool.idle.PopHead()));
        }
    }
    // Done outside the mutex too: if the push failed, this may be the last reference, and its end
    // closes the link.
    m_connection.Reset();
}

void LCvtConnectionRef::SetDeviceName(const char* name) {
    m_connection->SetDeviceName(name);
}

bool LCvtConnectionRef::Connect(CError& r_error) {
    return m_connection->Connect(r_error);
}

bool LCvtConnectionRef::SendFrame(const LCvtFrame& frame) {
    return m_connection->SendFrame(frame);
}

CError LCvtConnectionRef::GetLastError(bool clear) {
    LMVZdvDll& dll = m_connection->GetDll();
    return clear ? dll.GetLastError(false) : dll.PeekLastError();
}

void LCvtConnectionRef::Disconnect() {
    m_connection->Disconnect();
}

XRef<LCvtConnectionRef> GetCvtConnection(const char* deviceName) noexcept {
    const char* name = deviceName != nullptr ? deviceName : "";
    LCvtConnectionPool& pool = GetZdvLinkContext().GetCvtPool();
    XRef<LCvtConnection> found;
    {
        LMutexGuard lock(&pool.mutex);
        // Walked from the newest to the oldest, keeping the last match: the oldest one.
        for (XRef<LCvtConnection> node = pool.idle.Last(); node; pool.idle.Prev(node)) {
            if (StrEqualNoCase(node->GetDeviceName().CStr(), name)) {
                found = node;
            }
        }
        // Taken out of the pool while in use, so that two handles do not share one connection. If
        // the removal fails, a new connection is made instead.
        if (found && !pool.idle.Remove(found)) {
            found.Reset();
        }
    }
    if (!found) {
        found = LCvtConnection::New(name);
    }
    return MakeHandle(found, LCvtConnectionRef::Return::ToPool);
}

XRef<LCvtConnectionRef> NewCvtConnection() noexcept {
    return MakeHandle(LCvtConnection::New(nullptr), LCvtConnectionRef::Return::Drop);
}

// A success is remembered, and calls shortly after it return true without touching the network.
// With a hold-off of, say, 500 ticks and a success at tick 1000, ticks 1001 to 1499 are answered
// at once; 1000 itself and 1500 connect again.
bool EnsureLaserDeviceConnected(CError* r_error) noexcept {
    LZdvLinkContext& context = GetZdvLinkContext();
    LCvtHoldOff& holdOff = context.GetHoldOff();
    {
        LMutexGuard lock(&holdOff.mutex);
        if (holdOff.known) {
            const int32_t since = TickDiff(context.GetTicks(), holdOff.tick);
            if (since > 0 && since < kLaserDeviceHoldOff) {
                return true;
            }
        }
        // Forgotten before the attempt, so a failed connect leaves no old success behind. The
        // mutex is free during the connect, which may take long.
        holdOff.known = false;
    }
    // Without a manager the name is empty, which Resolve takes as any controller.
    const LCvtParManager* manager = GetCvtParManager();
    const XAString<char> device =
        manager != nullptr ? manager->GetWorkingRecord().o_zdv_addr_or_name : XAString<char>();
    // The handle goes at the end either way: the connection returns to the pool, connected.
    const XRef<LCvtConnectionRef> connection = GetCvtConnection(device.CStr());
    CError local;
    if (!connection || !connection->Connect(r_error != nullptr ? *r_error : local)) {
        return false;
    }
    LMutexGuard lock(&holdOff.mutex);
    holdOff.known = true;
    holdOff.tick = context.GetTicks();
    return true;
}

// Looks only at what the discovery has listed and does not call Connect. The wildcard is passed on
// as an empty name. r_name is emptied first, so it holds no old text after a failure.
bool FindListedLaserDevice(const char* deviceName, XAString<char>& r_name) noexcept {
    r_name = XAString<char>();
    const char* name = deviceName != nullptr ? deviceName : "";
    const XRef<LCvtConnectionRef> connection = GetCvtConnection(name);
    if (!connection) {
        return false;
    }
    const char* wanted = StrEqualNoCase(name, LCvtConnection::kAnyAddress) ? "" : name;
    uint32_t address = 0;
    XAString<char> found;
    if (!connection->Get().GetDll().FindListedController(wanted, address, found)) {
        return false;
    }
    const XAString<char> dotted = FormatIPv4(address);
    r_name = found.IsEmpty() ? dotted : found + " (" + dotted + ")";
    return true;
}
