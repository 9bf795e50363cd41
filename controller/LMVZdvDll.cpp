/*
 * Turns calls on one facade into exchanges with a selected controller, and finds controllers in
 * the link context's peer table. The requests share one path: take the mutex, empty the last error
 * in CheckInit, refuse after a shut-down, convert text to OEM, let m_client do the exchange, and
 * file its outcome through RecordResult. The searches walk a snapshot of the peer table with a
 * cursor, both kept in the facade. Methods call one another while holding m_mutex, so it has to be
 * one that the same thread can lock again.
 */
#include "controller/LMVZdvDll.h"

#include "controller/LZdvLinkContext.h"
#include "modules/lsockwin/IPv4Text.h"
#include "platform/controls/MessageBox.h"
#include "system/base/FormatText.h"
#include "system/base/StrHelpers.h"

#include <cstring>

uint32_t DeviceNameAddress(const char* name) noexcept {
    if (name == nullptr) {
        return 0;
    }
    const uint32_t dotted = ParseIPv4(name);
    if (dotted != 0) {
        return dotted;
    }
    const char* open = std::strrchr(name, '(');
    const char* close = open != nullptr ? std::strchr(open + 1, ')') : nullptr;
    if (close == nullptr) {
        return 0;
    }
    const XAString<char> inner(open + 1, static_cast<int32_t>(close - open - 1));
    return ParseIPv4(inner.CStr());
}

LMVZdvDll::LMVZdvDll(bool ownsShutdown) noexcept
    : m_context(AcquireZdvLinkContext()), m_ownsShutdown(ownsShutdown) {}

// Shutdown still uses the context, so the release must come last.
LMVZdvDll::~LMVZdvDll() {
    if (m_ownsShutdown) {
        Shutdown();
    }
    m_context.Release();
}

bool LMVZdvDll::Init() noexcept {
    if (m_shutDown.load()) {
        return false;
    }
    if (m_initialised.load()) {
        return true;
    }
    LMutexGuard lock(&m_mutex);
    // Both flags are read again under the mutex, since another thread may have started or shut
    // down the facade after the unlocked checks.
    if (m_shutDown.load()) {
        return false;
    }
    if (!m_initialised.load()) {
        m_context.GetComHandler().Start(true);
        // Set only after Start returns, because the unlocked check above lets other callers
        // continue as soon as it reads true.
        m_initialised.store(true);
    }
    return true;
}

void LMVZdvDll::Shutdown() noexcept {
    if (m_shutDown.load()) {
        return;
    }
    LMutexGuard lock(&m_mutex);
    if (m_shutDown.load()) {
        return;
    }
    // Must precede Close: Close runs CheckInit, and on a facade never initialised that calls Init,
    // which would otherwise start the handler during the shut-down.
    m_shutDown.store(true);
    Close();
    m_context.StopServices();
}

// Runs at the start of the locked calls and empties the last error, so an error lasts only until
// the next such call. A missing Init is made up for here.
void LMVZdvDll::CheckInit() noexcept {
    if (!m_initialised.load()) {
        DebugBox("Function called without calling LMVZdvDll::Init () first!", nullptr);
        static_cast<void>(Init());
    }
    m_lastError = CError();
}

// Call it after CheckInit, which would wipe the error recorded here.
bool LMVZdvDll::RefuseShutDown() noexcept {
    if (!m_shutDown.load()) {
        return false;
    }
    m_lastError.SetError("Dll already shutdown!", 0);
    return true;
}

// Expects CheckInit to have emptied the last error, so that the merge leaves just this result.
// Success is judged by `result` itself, not by the merged error.
bool LMVZdvDll::RecordResult(const CError& result) noexcept {
    m_lastError.Merge(result);
    m_lastError.TextToAnsi();
    if (m_lastError.IsError()) {
        // The text may come from the controller: an argument, never the format.
        DebugBox("%s", m_lastError.GetErrorText().CStr());
    }
    return !result.IsError();
}

// Shows nothing unless debugging is on. Its callers hold the mutex, so other threads' calls on
// this facade wait until the box is answered.
void LMVZdvDll::DebugBox(const char* format, const char* text) noexcept {
    if (!m_debug || format == nullptr) {
        return;
    }
    char message[kFormatBufferSize] = {};
    FormatText(message, format, text != nullptr ? text : "");
    static_cast<void>(MessageBoxA(nullptr, message, kDebugCaption, MB_ICONERROR | MB_YESNOCANCEL));
}

void LMVZdvDll::SetDebug(bool debug) noexcept {
    LMutexGuard lock(&m_mutex);
    m_debug = debug;
}

CError LMVZdvDll::GetLastError(bool stripMarkup) noexcept {
    LMutexGuard lock(&m_mutex);
    // Copied before CheckInit empties the original; stripping the markup touches only the copy.
    CError copy = m_lastError;
    if (stripMarkup) {
        copy.StripMarkup();
    }
    CheckInit();
    return copy;
}

CError LMVZdvDll::PeekLastError() const noexcept {
    LMutexGuard lock(&m_mutex);
    return m_lastError;
}

int32_t LMVZdvDll::ListControllers(bool wait) noexcept {
    if (wait) {
        // Waits before the mutex is taken, so that other threads can use the facade during the
        // discovery.
        m_context.GetComHandler().WaitDiscovery();
    }
    LMutexGuard lock(&m_mutex);
    CheckInit();
    // The snapshot keeps indexes steady while the cursor walks it, even if the discovery changes
    // the table meanwhile. A new listing restarts the walk.
    m_controllers = m_context.GetPeerTable().Snapshot();
    m_cursor = 0;
    return m_lastError.IsError() ? -1 : m_controllers.GetCount();
}

bool LMVZdvDll::NextController(uint32_t& r_address, XAString<char>& r_name) noexcept {
    LMutexGuard lock(&m_mutex);
    CheckInit();
    if (m_cursor >= 0 && m_cursor < m_controllers.GetCount()) {
        const NetPeerEntry& entry = m_controllers[m_cursor];
        r_address = entry.address;
        r_name = entry.name.ToAnsi();
        ++m_cursor;
        return true;
    }
    r_address = 0;
    r_name = XAString<char>();
    m_lastError.SetError("No more zdvs in current list!", 0);
    return false;
}

// An address outranks a name, and a name outranks "any". With neither address nor name and
// `anyNow` false nothing matches, which keeps FindController waiting.
bool LMVZdvDll::FindInList(const char* wanted, uint32_t address, bool anyNow, uint32_t& r_address,
                           XAString<char>& r_foundName) noexcept {
    const int32_t count = ListControllers(false);
    bool found = false;
    for (int32_t i = 0; i < count; ++i) {
        uint32_t listed = 0;
        XAString<char> listedName;
        if (!NextController(listed, listedName)) {
            break;
        }
        bool take = false;
        if (address != 0) {
            take = listed == address;
        } else if (wanted[0] != '\0') {
            take = StrEqualNoCase(listedName.CStr(), wanted);
        } else if (anyNow) {
            // The first controller, unless a later one is preferred (the last such wins).
            take = !found || listedName.Find(kPreferredName) >= 0;
            if (take) {
                r_address = listed;
                r_foundName = listedName;
                found = true;
            }
            continue;
        }
        if (take) {
            r_address = listed;
            r_foundName = listedName;
            return true;
        }
    }
    return found;
}

bool LMVZdvDll::FindController(const char* name, uint32_t& r_address,
                               XAString<char>& r_foundName) noexcept {
    r_address = 0;
    r_foundName = XAString<char>();
    const char* wanted = name != nullptr ? name : "";
    const uint32_t address = DeviceNameAddress(wanted);
    for (;;) {
        // Read before the search, so that one full search still follows the end of the window and
        // a controller listed at the last moment is found. An empty name matches only in that last
        // pass, when preferred names have had time to appear.
        const bool windowOver = m_context.GetComHandler().DiscoveryWaitLeft() == 0;
        if (FindInList(wanted, address, windowOver, r_address, r_foundName)) {
            return true;
        }
        if (windowOver) {
            return false;
        }
        static_cast<void>(m_context.Sleep(1, 0));
    }
}

bool LMVZdvDll::FindListedController(const char* name, uint32_t& r_address,
                                     XAString<char>& r_foundName) noexcept {
    r_address = 0;
    r_foundName = XAString<char>();
    const char* wanted = name != nullptr ? name : "";
    // Passing true for `anyNow` lets an empty name match at once, in a single pass without
    // waiting.
    return FindInList(wanted, DeviceNameAddress(wanted), true, r_address, r_foundName);
}

bool LMVZdvDll::Select(uint32_t address, int32_t timeout) noexcept {
    LMutexGuard lock(&m_mutex);
    CheckInit();
    if (RefuseShutDown()) {
        return false;
    }
    return RecordResult(m_client.SelectServer(address, timeout));
}

// Also empties the last error, through CheckInit, so read an error before closing.
void LMVZdvDll::Close() noexcept {
    LMutexGuard lock(&m_mutex);
    CheckInit();
    static_cast<void>(m_controllers.Reset(0, 0)); // Frees the block: cannot fail.
    m_cursor = 0;
    m_client.DropAll();
}

bool LMVZdvDll::GetValue(const char* name, int32_t a, int32_t b, int32_t c, int32_t d,
                         uint32_t& r_value, double& r_number) noexcept {
    LMutexGuard lock(&m_mutex);
    CheckInit();
    // Cleared before the refusal, so a call after the shut-down still leaves defined outputs.
    r_value = 0;
    r_number = 0;
    if (RefuseShutDown()) {
        return false;
    }
    const XAString<char> oem = XAString<char>(name).ToOem();
    return RecordResult(m_client.Query(oem.CStr(), a, b, c, d, r_value, r_number, nullptr));
}

bool LMVZdvDll::GetText(const char* name, int32_t a, int32_t b, int32_t c, int32_t d,
                        XAString<char>& r_text) noexcept {
    LMutexGuard lock(&m_mutex);
    CheckInit();
    r_text = XAString<char>();
    if (RefuseShutDown()) {
        return false;
    }
    const XAString<char> oem = XAString<char>(name).ToOem();
    uint32_t value = 0;
    double number = 0;
    XAString<char> text;
    if (!RecordResult(m_client.Query(oem.CStr(), a, b, c, d, value, number, &text))) {
        return false;
    }
    // Reached only on success; after a failure the caller's text stays empty.
    r_text = text.ToAnsi();
    return true;
}

bool LMVZdvDll::SendFrame(uint32_t tag, const PicRecord* points, const PicColorValue* colors,
                          int32_t count, int32_t pointEstimate, XAString<char>* r_answer,
                          int32_t answerMax, uint32_t word, bool flag1, bool flag2, bool flag3,
                          const char* text1, const char* text2, const char* text3,
                          bool noWait) noexcept {
    LMutexGuard lock(&m_mutex);
    CheckInit();
    if (RefuseShutDown()) {
        return false;
    }
    // These locals own the converted texts and must outlive the call below, which gets only
    // pointers into them.
    const XAString<char> oem1 = XAString<char>(text1).ToOem();
    const XAString<char> oem2 = XAString<char>(text2).ToOem();
    const XAString<char> oem3 = XAString<char>(text3).ToOem();
    return RecordResult(m_client.SendFrame(tag, points, colors, count, pointEstimate, r_answer,
                                           answerMax, word, flag1, flag2, flag3, oem1.CStr(),
                                           oem2.CStr(), oem3.CStr(), noWait));
}

bool LMVZdvDll::LoadFiles(const char* name1, const char* name2,
                          const XArray<XAString<char>>& fileList) noexcept {
    LMutexGuard lock(&m_mutex);
    CheckInit();
    if (RefuseShutDown()) {
        return false;
    }
    XArray<XAString<char>> converted;
    if (!converted.SetSize(fileList.GetCount())) {
        m_lastError.SetError("Client: Out of memory!", 0);
        return false;
    }
    for (int32_t i = 0; i < fileList.GetCount(); ++i) {
        // An empty entry stays empty at its own index, so the converted list lines up with
        // `fileList`. Skipping it also lets the check below read an empty conversion as lack of
        // memory.
        if (fileList[i].IsEmpty()) {
            continue;
        }
        converted[i] = fileList[i].ToOem();
        if (converted[i].IsEmpty()) {
            m_lastError.SetError("Client: Out of memory!", 0);
            return false;
        }
    }
    const XAString<char> oem1 = XAString<char>(name1).ToOem();
    const XAString<char> oem2 = XAString<char>(name2).ToOem();
    return RecordResult(m_client.LoadFiles(oem1.CStr(), oem2.CStr(), nullptr, &converted));
}
