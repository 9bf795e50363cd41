#include "controller/LControllerPreload.h"

#include "controller/LMVZdvDll.h"
#include "system/tasks/LMutex.h"

#include <new>

namespace {

// The program's body: a facade that does not own the library's shut-down starts the library
// (and with it the discovery) and goes; the discovery runs on.
void StartLibrary(void* /*userData*/) {
    LMVZdvDll dll(false);
    static_cast<void>(dll.Init());
}

} // namespace

LControllerPreload::LControllerPreload(Body body, void* userData, Starter start) noexcept
    : m_body(body != nullptr ? body : &StartLibrary), m_userData(userData), m_start(start) {}

LControllerPreload::~LControllerPreload() {
    // The task must not outlive its preload, and it always ends.
    while (!Stop()) {
    }
}

void LControllerPreload::Start(LControllerNotifyInterface& notify) noexcept {
    bool registering = false;
    {
        SystemLockGuard lock;
        registering = !m_registered;
        if (registering) {
            m_registered = true;
            m_notify = &notify;
        }
    }
    // The host's registry runs without the system lock: it may call back.
    if (registering) {
        static_cast<void>(notify.RegisterNotification(kSystemStartup, *this));
        static_cast<void>(notify.RegisterNotification(kSystemShutdown, *this));
    }
    SystemLockGuard lock;
    if (m_taskStarted) {
        return;
    }
    m_taskStarted = true;
    // The task runs once this section is left, so it finds its handle set.
    m_task = m_start(kTaskName, kTaskPriority, &Entry, kTaskStack, this, 0);
}

void LControllerPreload::Notify(int code) noexcept {
    if (code == kSystemShutdown) {
        LControllerNotifyInterface* notify = nullptr;
        {
            SystemLockGuard lock;
            notify = m_notify;
            m_notify = nullptr;
        }
        if (notify != nullptr) {
            notify->UnregisterNotification(kSystemStartup, *this);
            notify->UnregisterNotification(kSystemShutdown, *this);
        }
        static_cast<void>(Stop());
    } else if (code == kSystemStartup) {
        static_cast<void>(Wait());
    }
}

bool LControllerPreload::Wait() noexcept {
    if (m_started.load()) {
        return true;
    }
    SystemLockGuard lock;
    if (m_started.load()) {
        return true;
    }
    // Without a task nothing would wake the wait.
    if (m_task == nullptr) {
        return false;
    }
    static_cast<void>(m_waiters.Wait(kWaitTicks));
    return m_started.load();
}

bool LControllerPreload::Stop() noexcept {
    SystemLockGuard lock;
    return m_task == nullptr || WaitTaskEnd(m_task, kWaitTicks);
}

bool LControllerPreload::IsRunning() const noexcept {
    SystemLockGuard lock;
    return m_task != nullptr;
}

void LControllerPreload::Entry(void* self, int /*argument*/) {
    static_cast<LControllerPreload*>(self)->Run();
}

void LControllerPreload::Run() noexcept {
    {
        SystemLockGuard lock;
        m_started.store(true);
        m_waiters.WakeAll();
    }
    m_body(m_userData);
    SystemLockGuard lock;
    m_task = nullptr;
}

LControllerPreload& GetControllerLibraryPreload() noexcept {
    // In static storage and never destroyed: the host's shut-down may come after the program's
    // globals are gone.
    alignas(LControllerPreload) static unsigned char storage[sizeof(LControllerPreload)];
    static LControllerPreload* const preload = new (storage) LControllerPreload();
    return *preload;
}

void StartControllerLibraryPreload(LControllerNotifyInterface& notify) noexcept {
    GetControllerLibraryPreload().Start(notify);
}

void ControllerNotifyProc(int code) noexcept {
    GetControllerLibraryPreload().Notify(code);
}

bool WaitControllerLibraryPreload() noexcept {
    return GetControllerLibraryPreload().Wait();
}

bool StopControllerLibraryPreload() noexcept {
    return GetControllerLibraryPreload().Stop();
}
