#pragma once

// Checks of counts read from stream data before anything is read, skipped or allocated for them.
// A count of items times the bytes each item takes at least is worked out in 64 bits, so that a
// hostile count can neither overflow the product nor send a reader into billions of empty reads:
// an archive's positions are 32-bit, so more than 2^31 - 1 bytes can never arrive, and anything
// less goes through the archive's own announced-bytes check (LArchiveBase::CanArrive).

#include <cstdint>

class LArchiveBase;

/// True when `count` items of at least `itemBytes` bytes each can still arrive in `archive`, and
/// `count` x `allocateBytes` bytes may be allocated for them (0 when nothing is allocated, as for
/// a skip). Otherwise records why in the archive's error and returns false. A count of 0 or less
/// is always true.
[[nodiscard]] bool CanArriveItems(LArchiveBase& archive, int32_t count, int32_t itemBytes,
                                  int32_t allocateBytes) noexcept;

/// Skips `count` items of `itemBytes` bytes each, so that the archive stays in step after items
/// it did not keep; nothing for a count of 0 or less, and nothing when the bytes cannot be in any
/// archive (their count does not fit 32 bits; the check above has then recorded the error).
void SkipItems(LArchiveBase& archive, int32_t count, int32_t itemBytes) noexcept;
