#pragma once

// Huge pages for large heap blocks.

#include <cstddef>

#pragma GCC visibility push(default)

/// Blocks from this size on are worth huge pages.
inline constexpr size_t kHugePageBlockBytes = size_t{4} << 20;

/// Advises huge pages for the whole pages inside the heap block of `bytes` at `block` (the
/// kernel backs the 2 MiB-aligned stretches among them with huge pages where it can), when the
/// block is at least kHugePageBlockBytes; nothing for a smaller or null block. Only advice: when
/// the kernel refuses it, the block works as it is.
void AdviseHugePages(void* block, size_t bytes) noexcept;

#pragma GCC visibility pop
