#pragma once

// What the stream file's writer, its reader and the streamable pass share. Not for use outside
// stream/.

#include "stream/LLaserPreviewChannelTable.h"

#include <cstdint>

namespace lpv_stream {

/// The display records of one server: a flag each in the record sets.
inline constexpr int32_t kRecordsPerServer =
    LLaserPreviewChannelTable::kGroupCount * LLaserPreviewChannelTable::kChannelCount;

/// A payload position of the file (a U32 kept in a signed member) as the number it stands for.
[[nodiscard]] inline int64_t Position(int32_t stored) noexcept {
    return static_cast<uint32_t>(stored);
}

} // namespace lpv_stream
