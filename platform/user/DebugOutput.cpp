#include "platform/user/DebugOutput.h"

#include <cstdio>
#include <mutex>

namespace {

void WriteToStderr(const char* text, void*) {
    std::fputs(text, stderr);
}

// The sink and its context. Guarded by g_mutex, which is also held while the sink runs, so that
// texts of several threads never mix and a replaced sink is no longer running.
constinit std::mutex g_mutex;
constinit DebugOutputSink g_sink = &WriteToStderr;
constinit void* g_context = nullptr;

} // namespace

void OutputDebugStringA(LPCSTR text) noexcept {
    std::lock_guard lock(g_mutex);
    g_sink(text != nullptr ? text : "", g_context);
}

void SetDebugOutputSink(DebugOutputSink sink, void* context) noexcept {
    std::lock_guard lock(g_mutex);
    g_sink = sink != nullptr ? sink : &WriteToStderr;
    g_context = sink != nullptr ? context : nullptr;
}
