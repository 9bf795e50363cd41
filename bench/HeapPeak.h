#pragma once

// The peak of the heap while a piece of work runs, and the number of blocks it allocated, for
// the benchmarks that report memory. The
// benchmark program replaces the C library's allocation functions with thin ones over glibc's
// (`__libc_malloc` and its kin) that, while a HeapPeakScope is open, add the usable size of
// every block they hand out and subtract that of every block they take back. Outside a scope
// they count nothing and cost one relaxed load.
//
// The count is of heap bytes (usable block sizes), on every thread; a block allocated before
// the scope and freed inside it lowers the count below the start. One scope at a time.

#include <cstdint>

class HeapPeakScope {
public:
    /// Starts counting from 0.
    HeapPeakScope() noexcept;
    /// Stops counting.
    ~HeapPeakScope();
    HeapPeakScope(const HeapPeakScope&) = delete;
    HeapPeakScope& operator=(const HeapPeakScope&) = delete;

    /// The most bytes in use above the start at any moment since the scope opened.
    [[nodiscard]] int64_t GetPeakBytes() const noexcept;
    /// The blocks handed out since the scope opened (a realloc counts as one).
    [[nodiscard]] int64_t GetAllocationCount() const noexcept;
};
