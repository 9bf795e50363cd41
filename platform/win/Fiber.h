#pragma once

// Fibers: stacks of their own on the calling thread, entered and left by the thread's own code,
// never by a scheduler. A fiber runs a body that may stop half-way (Leave) and go on later where
// it stopped (Enter again): so work that runs deep calls of its own (a render) can hand the
// thread to the thread's loops and come back, while whatever those loops run (a modal dialog)
// keeps the thread's own stack. Everything else of the thread is the same on a fiber: its
// windows and message queue, its thread-local values, its last error.
//
// The stacks are switched by the C library's contexts (makecontext, swapcontext); where a stack
// cannot be had Make answers null and the caller runs its work in place. AddressSanitizer and
// ThreadSanitizer are told of every switch, so they follow the stacks.

#include <cstddef>
#include <functional>
#include <memory>

#pragma GCC visibility push(default)

class Fiber {
public:
    /// The stack a fiber gets when its maker names no size: deep enough for the calls a render
    /// makes (the system commits only the pages the fiber touches).
    static constexpr size_t kDefaultStackSize = 64u << 20;

    /// A fiber that runs `body` on a stack of `stackSize` bytes (rounded up to whole pages, with
    /// an inaccessible megabyte below it that stops an overflow, larger than any frame) when it is
    /// first entered; null for an empty `body`, or when the system has no room for the stack or its
    /// context. An exception that leaves `body` ends the program (std::terminate), as one leaving a
    /// thread's start routine does.
    static std::unique_ptr<Fiber> Make(std::function<void()> body,
                                       size_t stackSize = kDefaultStackSize);

    /// Frees the stack. A fiber entered must be done first: what its stack holds is never
    /// unwound.
    ~Fiber();
    Fiber(const Fiber&) = delete;
    Fiber& operator=(const Fiber&) = delete;

    /// Runs the fiber (its body from the start, or on from where it left) until it leaves or its
    /// body returns. On the thread that made it, from any stack but its own (from its own stack
    /// the program ends with a message: the caller would wait for itself); nothing when it is
    /// done.
    void Enter() noexcept;

    /// From within a fiber's body: back to where it was entered, until it is entered again. Does
    /// nothing on a stack that is no fiber's.
    static void Leave() noexcept;

    /// The fiber the calling thread runs on; null on the thread's own stack.
    static Fiber* Current() noexcept;

    /// Whether the fiber's body has returned.
    [[nodiscard]] bool Done() const noexcept { return done; }

private:
    // The fiber's context while it does not run, and its enterer's while it runs.
    struct Contexts;

    Fiber();
    // The body's start on the fiber's stack, the fiber's address in two halves (a context's
    // start takes int arguments).
    [[noreturn]] static void Run(unsigned int high, unsigned int low) noexcept;

    std::function<void()> body;
    // The mapping (its guard first) and the usable stack above the guard.
    void* mapping = nullptr;
    size_t mapped = 0;
    void* stackBottom = nullptr;
    size_t stackSize = 0;
    std::unique_ptr<Contexts> contexts;
    // The fiber that entered it (null: the thread's own stack), which runs again when it leaves.
    Fiber* caller = nullptr;
    // For the sanitizers: the enterer's stack, the fake stacks of both sides, the fibers.
    const void* callerBottom = nullptr;
    size_t callerSize = 0;
    void* callerFakeStack = nullptr;
    void* ownFakeStack = nullptr;
    void* threadSanitizerFiber = nullptr;
    void* threadSanitizerCaller = nullptr;
    bool done = false;
};

#pragma GCC visibility pop
