#include "platform/win/Fiber.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif
#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

#if defined(__x86_64__)

// The switch of stacks: pushes the registers a call keeps (System V: rbx, rbp, r12-r15, and the
// control words of the SSE and x87 units), stores the stack pointer at `*from`, takes `to` as the
// stack pointer and pops the same from there; its `ret` returns where that stack switched away.
// A new stack is laid out as if it had switched away at vp_fiber_start, with the body's entry in
// rbx and its argument in r12.
extern "C" void vp_fiber_switch(void** from, void* to) noexcept;
extern "C" void vp_fiber_start() noexcept;
asm(R"(
    .text
    .p2align 4
    .globl vp_fiber_switch
    .hidden vp_fiber_switch
    .type vp_fiber_switch, @function
vp_fiber_switch:
    .cfi_startproc
    pushq %rbp
    pushq %rbx
    pushq %r12
    pushq %r13
    pushq %r14
    pushq %r15
    subq $8, %rsp
    stmxcsr (%rsp)
    fnstcw 4(%rsp)
    movq %rsp, (%rdi)
    movq %rsi, %rsp
    ldmxcsr (%rsp)
    fldcw 4(%rsp)
    addq $8, %rsp
    popq %r15
    popq %r14
    popq %r13
    popq %r12
    popq %rbx
    popq %rbp
    ret
    .cfi_endproc
    .size vp_fiber_switch, .-vp_fiber_switch

    .p2align 4
    .globl vp_fiber_start
    .hidden vp_fiber_start
    .type vp_fiber_start, @function
vp_fiber_start:
    .cfi_startproc
    .cfi_undefined rip
    movq %r12, %rdi
    callq *%rbx
    ud2
    .cfi_endproc
    .size vp_fiber_start, .-vp_fiber_start
)");

namespace {

constexpr bool kFibersMade = true;

// The stack of a fiber not yet entered, whose top is `top` (16-byte aligned): what
// vp_fiber_switch pops, from the control words up to the return address (vp_fiber_start), which
// then runs with the stack pointer at top - 16, aligned for its call.
void* LayOutNewStack(void* top, void (*entry)(Fiber*) noexcept, Fiber* argument) {
    auto* slots = static_cast<uint64_t*>(top) - 10;
    constexpr uint64_t kMxcsr = 0x1F80;      // every exception masked, round to nearest
    constexpr uint64_t kFpuControl = 0x037F; // the same for the x87 unit, double extended
    slots[0] = kMxcsr | (kFpuControl << 32);
    slots[1] = 0;                                           // r15
    slots[2] = 0;                                           // r14
    slots[3] = 0;                                           // r13
    slots[4] = reinterpret_cast<uint64_t>(argument);        // r12
    slots[5] = reinterpret_cast<uint64_t>(entry);           // rbx
    slots[6] = 0;                                           // rbp
    slots[7] = reinterpret_cast<uint64_t>(&vp_fiber_start); // the return address
    slots[8] = 0;
    slots[9] = 0;
    return slots;
}

#else

namespace {

constexpr bool kFibersMade = false;

void vp_fiber_switch(void**, void*) noexcept {
    std::terminate();
}

void* LayOutNewStack(void*, void (*)(Fiber*) noexcept, Fiber*) {
    return nullptr;
}

#endif

// The fiber the calling thread runs on (null: its own stack).
thread_local Fiber* t_current = nullptr;

} // namespace

std::unique_ptr<Fiber> Fiber::Make(std::function<void()> body, size_t stackSize) {
    if (!kFibersMade || !body) {
        return nullptr;
    }
    const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t usable = (std::max(stackSize, page) + page - 1) / page * page;
    void* mapping = mmap(nullptr, usable + page, PROT_NONE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (mapping == MAP_FAILED) {
        return nullptr;
    }
    char* bottom = static_cast<char*>(mapping) + page;
    if (mprotect(bottom, usable, PROT_READ | PROT_WRITE) != 0) {
        munmap(mapping, usable + page);
        return nullptr;
    }
#if defined(__SANITIZE_ADDRESS__)
    // The pages may have been an earlier fiber's stack: what AddressSanitizer marked on them
    // then is gone with it.
    __asan_unpoison_memory_region(bottom, usable);
#endif
    std::unique_ptr<Fiber> fiber(new Fiber());
    fiber->body = std::move(body);
    fiber->mapping = mapping;
    fiber->mapped = usable + page;
    fiber->stackBottom = bottom;
    fiber->stackSize = usable;
    fiber->sp = LayOutNewStack(bottom + usable, &Fiber::Run, fiber.get());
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
    if (done || t_current == this) {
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
    vp_fiber_switch(&callerSp, sp);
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
    vp_fiber_switch(&self->sp, self->callerSp);
    // Entered again (from wherever the enterer now stands).
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_finish_switch_fiber(self->ownFakeStack, &self->callerBottom, &self->callerSize);
#endif
}

Fiber* Fiber::Current() noexcept {
    return t_current;
}

void Fiber::Run(Fiber* self) noexcept {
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
    void* unused = nullptr;
    vp_fiber_switch(&unused, self->callerSp);
    std::terminate();
}
