#pragma once

// Notifications: the host tells registered procedures of events (start-up, shut-down, a scene
// being reset, opened, merged or imported). One registry serves the host program and every
// plug-in.

#include "platform/host/HostTypes.h"

#pragma GCC visibility push(default)

/// What a notification procedure receives: the event's code and the host's data for it (null
/// for the events of this host).
struct NotifyInfo {
    int intcode = 0;
    void* callParam = nullptr;
};

/// A notification procedure: `param` is what it was registered with.
using NOTIFYPROC = void (*)(void* param, NotifyInfo* info);

// The codes the host sends.
inline constexpr int NOTIFY_SYSTEM_PRE_RESET = 5;
inline constexpr int NOTIFY_SYSTEM_POST_RESET = 6;
inline constexpr int NOTIFY_SYSTEM_PRE_NEW = 7;
inline constexpr int NOTIFY_SYSTEM_POST_NEW = 8;
inline constexpr int NOTIFY_FILE_PRE_OPEN = 9;
inline constexpr int NOTIFY_FILE_POST_OPEN = 10;
inline constexpr int NOTIFY_FILE_PRE_MERGE = 11;
inline constexpr int NOTIFY_FILE_POST_MERGE = 12;
inline constexpr int NOTIFY_PRE_IMPORT = 24;
inline constexpr int NOTIFY_POST_IMPORT = 25;
inline constexpr int NOTIFY_IMPORT_FAILED = 26;
inline constexpr int NOTIFY_SYSTEM_SHUTDOWN = 73;
inline constexpr int NOTIFY_SYSTEM_STARTUP = 80;

/// Registers `proc` with `param` for `code`. FALSE when that very registration exists already
/// (nothing changes), when `proc` is null, or when memory runs out.
int RegisterNotification(NOTIFYPROC proc, void* param, int code);
/// Removes the registration of `proc` with `param` for `code`; FALSE when there is none.
int UnRegisterNotification(NOTIFYPROC proc, void* param, int code);
/// Removes the registrations of `proc` with `param` for every code; FALSE when there is none.
int UnRegisterNotification(NOTIFYPROC proc, void* param);

/// Host: sends `code` to every procedure registered for it, in the order of registration. A
/// procedure that a procedure of the same broadcast removes is not called any more; one it
/// registers hears the next broadcast.
void BroadcastNotification(int code, void* callParam = nullptr);
/// Host: how many procedures are registered for `code`.
int NumNotifications(int code);

#pragma GCC visibility pop
