#pragma once

// The transport under an archive: what a concrete archive (a file, an in-memory string, an
// enciphered container, a socket) supplies to the buffering and encoding of LArchiveBase.

#include <cstdint>

class LArchiveImplementationInterface {
public:
    virtual ~LArchiveImplementationInterface() = default;

    /// Reads between `minimum` and `maximum` bytes into `buffer` and returns the count. Fewer
    /// than the minimum means the archive has recorded an error.
    [[nodiscard]] virtual int32_t UnbufferedReadRaw(void* buffer, int32_t minimum,
                                                    int32_t maximum) noexcept = 0;

    /// Skips between `minimum` and `maximum` bytes; returns the count skipped.
    [[nodiscard]] virtual int32_t UnbufferedSkipRaw(int32_t minimum, int32_t maximum) noexcept = 0;

    /// Writes `length` bytes; returns the count written (fewer means an error was recorded).
    [[nodiscard]] virtual int32_t UnbufferedWriteRaw(const void* buffer,
                                                     int32_t length) noexcept = 0;

    /// Ends the archive's use of its transport (`force` also closes what is shared with others);
    /// returns false when the archive has an error.
    [[nodiscard]] virtual bool Close(bool force) noexcept = 0;

    /// The size of the whole content in bytes.
    [[nodiscard]] virtual int32_t GetSize() noexcept = 0;

    /// True when SeekRel can move the position.
    [[nodiscard]] virtual bool CanSeek() noexcept = 0;

    /// Moves the logical position by `distance`; returns the new logical position.
    virtual int32_t SeekRel(int32_t distance) noexcept = 0;

protected:
    LArchiveImplementationInterface() = default;
    LArchiveImplementationInterface(const LArchiveImplementationInterface&) = default;
    LArchiveImplementationInterface& operator=(const LArchiveImplementationInterface&) = default;
};
