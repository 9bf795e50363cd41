#pragma once

// What the fuzz targets of the renderer's scene data share: the renderer's chunks as the host
// hands them over (a chunk file whose first top chunk holds them), and a watch on the shared
// blocks allocated meanwhile, so that a stated length never makes the readers allocate more
// than the input holds.

#include "platform/host/Chunks.h"
#include "system/base/XRef.h"
#include "tests/support/LargestBlockWatch.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace fuzz {

/// The most a reader may allocate in one block beyond the input's size: the block's header and
/// the memory archive's fixed buffers for the settings; for the parameter sets also the tables
/// of the change transaction that publishes them, whose size follows the number of parameters,
/// not the input.
inline constexpr size_t kSettingsAllocationSlack = 4096;
inline constexpr size_t kParameterSetsAllocationSlack = 65536;

using ::LargestBlockWatch;

/// A chunk file with its first top chunk open, as the host opens the renderer's chunk.
class OpenedRendererChunk {
public:
    OpenedRendererChunk(const uint8_t* data, size_t size) : m_load(data, size) {
        std::string error;
        m_open = m_load.ReadHeader(error) && m_load.OpenChunk() == IO_OK;
    }
    /// The loader, or null when the file has no top chunk.
    ILoad* Get() { return m_open ? &m_load : nullptr; }

private:
    ILoad m_load;
    bool m_open = false;
};

} // namespace fuzz
