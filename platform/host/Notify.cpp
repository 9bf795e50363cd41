/*
 * Keeps one process-wide list of procedure, parameter and code triples and calls the matching
 * procedures when the host broadcasts a code. Registering and removing work on whole triples,
 * while broadcasting and counting walk the full list and filter by code.
 */
#include "platform/host/Notify.h"

#include "platform/host/HostInternal.h"

namespace {

struct Registration {
    NOTIFYPROC proc;
    void* param;
    int code;

    // All three fields take part, so one procedure may be registered again with another param or
    // code.
    bool operator==(const Registration&) const = default;
};

// Never destroyed: plug-ins unregister from their globals' destructors, which may run after
// this library's statics are gone.
host_internal::CallbackList<Registration>& Registry() {
    static auto* registry = new host_internal::CallbackList<Registration>();
    return *registry;
}

} // namespace

int RegisterNotification(NOTIFYPROC proc, void* param, int code) {
    if (proc == nullptr) {
        return FALSE;
    }
    return Registry().Add(Registration{proc, param, code}) ? TRUE : FALSE;
}

int UnRegisterNotification(NOTIFYPROC proc, void* param, int code) {
    return Registry().Remove(Registration{proc, param, code}) ? TRUE : FALSE;
}

int UnRegisterNotification(NOTIFYPROC proc, void* param) {
    return Registry().RemoveIf([proc, param](const Registration& r) {
        return r.proc == proc && r.param == param;
    }) > 0
               ? TRUE
               : FALSE;
}

void BroadcastNotification(int code, void* callParam) {
    Registry().ForEach([code, callParam](const Registration& r) {
        if (r.code == code) {
            // Built afresh for each call, so a procedure that writes to it does not change what
            // the next one receives.
            NotifyInfo info{code, callParam};
            r.proc(r.param, &info);
        }
    });
}

int NumNotifications(int code) {
    int count = 0;
    Registry().ForEach([code, &count](const Registration& r) { count += r.code == code ? 1 : 0; });
    return count;
}
