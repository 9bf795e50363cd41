#include "controller/LZdvLinkContext.h"

#include "controller/LMVZdvDll.h"
#include "conversion/binding/LCvtParManager.h"
#include "conversion/binding/LEnvironmentSourceInterface.h"
#include "modules/lsockwin/IPv4Text.h"
#include "modules/lsockwin/LSockWin.h"
#include "modules/lsockwin/LSocket.h"
#include "system/files/LRegKey.h"
#include "system/files/Random.h"
#include "system/tasks/LMutex.h"
#include "system/tasks/LTask.h"
#include "system/tasks/SysTime.h"

#include <algorithm>
#include <new>

namespace {

// The context new connections take, when not the program's own. Guarded by the SystemLock.
LZdvLinkContext* g_current = nullptr;

// The registry values and environment variables of the discovery's settings.
constexpr const char* kAddressValue = "DiscoveryAddress";
constexpr const char* kPortValue = "DiscoveryPort";
constexpr const char* kWindowValue = "DiscoveryWindow";
constexpr const char* kAddressVariable = "vorPaneMaxDiscoveryAddress";
constexpr const char* kPortVariable = "vorPaneMaxDiscoveryPort";
constexpr const char* kWindowVariable = "vorPaneMaxDiscoveryWindow";
// The longest discovery window a user may set, seconds.
constexpr double kMaxWindowSeconds = 60.0;

// One setting as the user gave it: the environment variable when it is set and not empty, else
// the registry value; `from` names where it came from. False when neither gives one.
bool ReadSetting(LRegKey& key, const char* value, LEnvironmentSourceInterface* environment,
                 const char* variable, XAString<char>& r_text, const char*& r_from) {
    if (ReadEnvironmentVariable(environment, variable, r_text) && !r_text.IsEmpty()) {
        r_from = variable;
        return true;
    }
    r_from = value;
    return key.IsOpen() && key.ReadString(value, &r_text) && !r_text.IsEmpty();
}

// `text` as a port, 1 to 65535 in decimal digits; 0 for anything else.
uint16_t ParsePort(const char* text) {
    int32_t port = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9' || port > LSocket::kHighestPort) {
            return 0;
        }
        port = port * 10 + (*c - '0');
    }
    return port <= LSocket::kHighestPort ? static_cast<uint16_t>(port) : 0;
}

// `text` as a window in seconds, 0 to kMaxWindowSeconds in decimal ("1.5"), in ticks; -1 for
// anything else.
int32_t ParseWindow(const char* text) {
    double seconds = 0.0;
    bool digits = false;
    bool point = false;
    double scale = 1.0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == '.' && !point) {
            point = true;
        } else if (*c >= '0' && *c <= '9') {
            digits = true;
            if (point) {
                scale /= 10.0;
                seconds += (*c - '0') * scale;
            } else {
                seconds = seconds * 10.0 + (*c - '0');
            }
            if (seconds > kMaxWindowSeconds) {
                return -1;
            }
        } else {
            return -1;
        }
    }
    return digits ? static_cast<int32_t>(seconds * 100.0 + 0.5) : -1;
}

// The program's settings: the defaults with the user's discovery settings. A bad value keeps
// the default; the plug-in tells the user of it as it starts (ReadZdvDiscoverySettings).
LZdvLinkContext::Settings ProgramSettings() noexcept {
    LZdvLinkContext::Settings settings;
    static_cast<void>(ReadZdvDiscoverySettings(settings, nullptr));
    return settings;
}

LZdvLinkContext& ProgramContext() noexcept {
    // Built in static storage on first use and never destroyed: connections held in static
    // objects may outlive every static destructor. The callers below make it before they take
    // the SystemLock, so that the settings are read outside it.
    alignas(LZdvLinkContext) static unsigned char storage[sizeof(LZdvLinkContext)];
    static LZdvLinkContext* const context = new (storage) LZdvLinkContext(ProgramSettings());
    return *context;
}

LZdvLinkContext::Settings Sanitised(LZdvLinkContext::Settings settings) noexcept {
    settings.connectTimeout = std::max(settings.connectTimeout, 0);
    settings.timeout = std::max(settings.timeout, 0);
    settings.errorTextMax = std::max(settings.errorTextMax, 0);
    settings.queryTextMax = std::max(settings.queryTextMax, 0);
    settings.peerTableMax = std::max(settings.peerTableMax, 0);
    settings.discoveryWindow = std::max(settings.discoveryWindow, 0);
    settings.exchangeDeadline = std::max(settings.exchangeDeadline, 0);
    if (settings.randomBelow == nullptr) {
        settings.randomBelow = &RandomBelow;
    }
    return settings;
}

// The sleep of the tick clock: a wait for the calling task's signals of `mask`, or a plain
// sleep without a mask (or when the thread has no task record).
uint32_t SleepOnSysTicks(int32_t ticks, uint32_t mask) noexcept {
    LTask* self = mask != 0 ? GetTask() : nullptr;
    if (self == nullptr) {
        SysSleep(ticks);
        return 0;
    }
    return LTask::WaitSignals(self, mask, ticks);
}

// The services of the program: the defaults of the interface.
class ProgramServices final : public LZdvLinkServicesInterface {};

} // namespace

LZdvLinkContext::LZdvLinkContext(const Settings& settings) noexcept
    : m_settings(Sanitised(settings)) {}

uint32_t LZdvTickSourceInterface::Sleep(int32_t ticks, uint32_t mask) const noexcept {
    return SleepOnSysTicks(ticks, mask);
}

LZdvLinkContext::LZdvLinkContext() noexcept : m_settings(Sanitised(Settings{})) {}

int32_t LZdvLinkContext::GetTicks() const noexcept {
    return m_settings.tickSource != nullptr ? m_settings.tickSource->GetTicks() : GetSysTicks();
}

uint32_t LZdvLinkContext::Sleep(int32_t ticks, uint32_t mask) const noexcept {
    return m_settings.tickSource != nullptr ? m_settings.tickSource->Sleep(ticks, mask)
                                            : SleepOnSysTicks(ticks, mask);
}

void LZdvLinkServicesInterface::StopSocketPollTasks() const noexcept {
    ::StopSocketPollTasks();
}

void LZdvLinkServicesInterface::StopSysTimeResync() const noexcept {
    ::StopSysTimeResync();
}

void LZdvLinkContext::StopServices() noexcept {
    static_cast<void>(m_comHandler.Stop());
    // The program's services: an object without state, so one serves every context.
    static const ProgramServices programServices{};
    const LZdvLinkServicesInterface& services =
        m_settings.services != nullptr ? *m_settings.services : programServices;
    services.StopSocketPollTasks();
    services.StopSysTimeResync();
}

CError ReadZdvDiscoverySettings(LZdvLinkContext::Settings& r_settings,
                                LEnvironmentSourceInterface* environment) noexcept {
    CError error;
    LRegKey key(LCvtParManager::kDeviceKey, false);
    XAString<char> text;
    const char* from = nullptr;
    if (ReadSetting(key, kAddressValue, environment, kAddressVariable, text, from)) {
        const uint32_t address = ParseIPv4(text.CStr());
        if (address != 0) {
            r_settings.requestAddress = address;
        } else {
            error.SetError(XAString<char>::Format("%s: '%s' is no IPv4 address; the discovery "
                                                  "asks %s",
                                                  from, text.CStr(),
                                                  FormatIPv4(r_settings.requestAddress).CStr())
                               .CStr(),
                           0);
        }
    } else if (XAString<char> device;
               key.IsOpen() && key.ReadString(LCvtParManager::kDeviceValue, &device)) {
        const uint32_t address = DeviceNameAddress(device.CStr());
        if (address != 0) {
            r_settings.requestAddress = address;
        }
    }
    if (ReadSetting(key, kPortValue, environment, kPortVariable, text, from)) {
        const uint16_t port = ParsePort(text.CStr());
        if (port != 0) {
            r_settings.requestPort = port;
            r_settings.discoveryPort = port;
        } else {
            error.SetError(XAString<char>::Format("%s: '%s' is no port (1 to 65535); the "
                                                  "discovery keeps port %d",
                                                  from, text.CStr(),
                                                  static_cast<int32_t>(r_settings.requestPort))
                               .CStr(),
                           0);
        }
    }
    if (ReadSetting(key, kWindowValue, environment, kWindowVariable, text, from)) {
        const int32_t window = ParseWindow(text.CStr());
        if (window >= 0) {
            r_settings.discoveryWindow = window;
        } else {
            error.SetError(XAString<char>::Format("%s: '%s' is no time in seconds (0 to 60); the "
                                                  "discovery waits %d.%d%d s",
                                                  from, text.CStr(),
                                                  r_settings.discoveryWindow / 100,
                                                  r_settings.discoveryWindow / 10 % 10,
                                                  r_settings.discoveryWindow % 10)
                               .CStr(),
                           0);
        }
    }
    return error;
}

LZdvLinkContext& GetZdvLinkContext() noexcept {
    static_cast<void>(ProgramContext());
    SystemLockGuard lock;
    return g_current != nullptr ? *g_current : ProgramContext();
}

LZdvLinkContext& AcquireZdvLinkContext() noexcept {
    static_cast<void>(ProgramContext());
    SystemLockGuard lock;
    LZdvLinkContext& context = GetZdvLinkContext();
    context.m_users.fetch_add(1, std::memory_order_acq_rel);
    return context;
}

bool SetZdvLinkContext(LZdvLinkContext* context) noexcept {
    static_cast<void>(ProgramContext());
    SystemLockGuard lock;
    if (GetZdvLinkContext().GetUserCount() > 0) {
        return false;
    }
    g_current = context;
    return true;
}
