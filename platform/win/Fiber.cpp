#include "platform/win/Fiber.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif
#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

struct Fiber::Contexts {
    ucontext_t own;
    ucontext_t caller;
};

namespace {

// The fiber the calling thread runs on (null: its own stack).
thread_local Fiber* t_current = nullptr;

// The inaccessible room below a fiber's stack: larger than any frame of the code that runs there
// (the renderer's and the windows' take up to 64 KiB), so that an overflow lands in it rather
// than stepping over it into another mapping. It is address space only: nothing is committed.
constexpr size_t kGuardSize = 1u << 20;

} // namespace

Fiber::Fiber() = default;

std::unique_ptr<Fiber> Fiber::Make(std::function<void()> body, size_t stackSize) {
    if (!body) {
        return nullptr;
    }
    const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t usable = (std::max(stackSize, page) + page - 1) / page * page;
    const size_t guard = (kGuardSize + page - 1) / page * page;
    void* mapping = mmap(nullptr, usable + guard, PROT_NONE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (mapping == MAP_FAILED) {
        return nullptr;
    }
    char* bottom = static_cast<char*>(mapping) + guard;
    if (mprotect(bottom, usable, PROT_READ | PROT_WRITE) != 0) {
        munmap(mapping, usable + guard);
        return nullptr;
    }
#if defined(__SANITIZE_ADDRESS__)
    // The pages may have been an earlier fiber's stack: what AddressSanitizer marked on them
    // then is gone with it.
    __asan_unpoison_memory_region(bottom, usable);
#endif
    std::unique_ptr<Fiber> fiber(new (std::nothrow) Fiber());
    if (fiber != nullptr) {
        fiber->contexts.reset(new (std::nothrow) Contexts());
    }
    if (fiber == nullptr || fiber->contexts == nullptr || getcontext(&fiber->contexts->own) != 0) {
        munmap(mapping, usable + guard);
        return nullptr;
    }
    fiber->body = std::move(body);
    fiber->mapping = mapping;
    fiber->mapped = usable + guard;
    fiber->stackBottom = bottom;
    fiber->stackSize = usable;
    ucontext_t& own = fiber->contexts->own;
    own.uc_stack.ss_sp = bottom;
    own.uc_stack.ss_size = usable;
    own.uc_link = nullptr;
    const auto address = reinterpret_cast<uintptr_t>(fiber.get());
    // A start of another type goes through void (*)(), which makecontext takes.
    makecontext(&own, reinterpret_cast<void (*)()>(&Fiber::Run), 2,
                static_cast<unsigned int>(static_cast<uint64_t>(address) >> 32),
                static_cast<unsigned int>(address & 0xFFFFFFFFu));
#if defined(__SANITIZE_THREAD__)
    fiber->threadSanitizerFiber = __tsan_create_fiber(0);
#endif
    return fiber;
}

Fiber::~Fiber() {
#if defined(__SANITIZE_THREAD__)
    if (threadSanitizerFiber != nullptr) {
        __tsan_destroy_fiber(threadSanitizerFiber);
    }
#endif
    if (mapping != nullptr) {
#if defined(__SANITIZE_ADDRESS__)
        __asan_unpoison_memory_region(stackBottom, stackSize);
#endif
        munmap(mapping, mapped);
    }
}

void Fiber::Enter() noexcept {
    if (t_current == this) {
        // The caller would wait for itself: whatever it waits for (the body's end) never comes.
        std::fputs("vorpane: a fiber was entered from its own stack\n", stderr);
        std::abort();
    }
    if (done) {
        return;
    }
    caller = t_current;
    t_current = this;
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_start_switch_fiber(&callerFakeStack, stackBottom, stackSize);
#endif
#if defined(__SANITIZE_THREAD__)
    threadSanitizerCaller = __tsan_get_current_fiber();
    __tsan_switch_to_fiber(threadSanitizerFiber, 0);
#endif
    swapcontext(&contexts->caller, &contexts->own);
    // The fiber left, or its body returned.
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_finish_switch_fiber(callerFakeStack, nullptr, nullptr);
#endif
    t_current = caller;
}

void Fiber::Leave() noexcept {
    Fiber* self = t_current;
    if (self == nullptr) {
        return;
    }
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_start_switch_fiber(&self->ownFakeStack, self->callerBottom, self->callerSize);
#endif
#if defined(__SANITIZE_THREAD__)
    __tsan_switch_to_fiber(self->threadSanitizerCaller, 0);
#endif
    swapcontext(&self->contexts->own, &self->contexts->caller);
    // Entered again (from wherever the enterer now stands).
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_finish_switch_fiber(self->ownFakeStack, &self->callerBottom, &self->callerSize);
#endif
}

Fiber* Fiber::Current() noexcept {
    return t_current;
}

void Fiber::Run(unsigned int high, unsigned int low) noexcept {
    auto* self = reinterpret_cast<Fiber*>(
        static_cast<uintptr_t>((static_cast<uint64_t>(high) << 32) | static_cast<uint64_t>(low)));
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_finish_switch_fiber(nullptr, &self->callerBottom, &self->callerSize);
#endif
    self->body();
    self->done = true;
    // The last switch away: nothing of this stack is used again.
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_start_switch_fiber(nullptr, self->callerBottom, self->callerSize);
#endif
#if defined(__SANITIZE_THREAD__)
    __tsan_switch_to_fiber(self->threadSanitizerCaller, 0);
#endif
    setcontext(&self->contexts->caller);
    std::terminate();
}
