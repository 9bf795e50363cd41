#include "controller/LZdvLinkContext.h"

#include "modules/lsockwin/LSockWin.h"
#include "system/defines/LMutex.h"
#include "system/defines/LTask.h"
#include "system/defines/Random.h"
#include "system/defines/SysTime.h"

#include <algorithm>
#include <new>

namespace {

// The context new connections take, when not the program's own. Guarded by the SystemLock.
LZdvLinkContext* g_current = nullptr;

LZdvLinkContext& ProgramContext() noexcept {
    // Built in static storage on first use and never destroyed: connections held in static
    // objects may outlive every static destructor.
    alignas(LZdvLinkContext) static unsigned char storage[sizeof(LZdvLinkContext)];
    static LZdvLinkContext* const context = new (storage) LZdvLinkContext();
    return *context;
}

LZdvLinkContext::Settings Sanitised(LZdvLinkContext::Settings settings) noexcept {
    settings.connectTimeout = std::max(settings.connectTimeout, 0);
    settings.timeout = std::max(settings.timeout, 0);
    settings.errorTextMax = std::max(settings.errorTextMax, 0);
    settings.queryTextMax = std::max(settings.queryTextMax, 0);
    settings.peerTableMax = std::max(settings.peerTableMax, 0);
    settings.discoveryWindow = std::max(settings.discoveryWindow, 0);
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

LZdvLinkContext& GetZdvLinkContext() noexcept {
    SystemLockGuard lock;
    return g_current != nullptr ? *g_current : ProgramContext();
}

LZdvLinkContext& AcquireZdvLinkContext() noexcept {
    SystemLockGuard lock;
    LZdvLinkContext& context = GetZdvLinkContext();
    context.m_users.fetch_add(1, std::memory_order_acq_rel);
    return context;
}

bool SetZdvLinkContext(LZdvLinkContext* context) noexcept {
    SystemLockGuard lock;
    if (GetZdvLinkContext().GetUserCount() > 0) {
        return false;
    }
    g_current = context;
    return true;
}
