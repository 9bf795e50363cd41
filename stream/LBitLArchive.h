#pragma once

// The bit archive on an LArchiveBase: bytes are written to and read from the archive, and the
// archive's own error record is the one this bit archive reports into, so errors of the bytes
// (the end of the data, a full disk) and of the bits (a symbol without a code) meet in one
// record, the first one winning.
//
// One is made on an open archive for one run of bit operations (saving or loading a set of
// tables, coding or decoding one image) and destroyed at its end. The destructor writes a partly
// filled byte, so every run ends on a byte boundary of the archive.
//
// Invariants:
// - The archive, when there is one, outlives this bit archive; it is borrowed, never owned.
// - Without an archive the bit archive keeps its own error record, writes go nowhere and reads
//   give 0.

#include "stream/LBitArchiveBytes.h"

#include <cstdint>

class LArchiveBase;

class LBitLArchive : public LBitArchiveBytes {
public:
    /// Works on `archive`; null gives a bit archive whose bytes go nowhere and read as 0.
    explicit LBitLArchive(LArchiveBase* archive) noexcept : m_archive(archive) {}

    /// FlushBits: a partly filled byte goes to the archive.
    ~LBitLArchive() override;

    /// The archive's error record, the own one without an archive.
    [[nodiscard]] const CError& GetError() const noexcept override;

    /// Records `text` in the archive's error record (the own one without an archive).
    void SetError(const char* text) noexcept override;

    /// Merges `error` into the archive's error record (the own one without an archive).
    void MergeError(const CError& error) noexcept override;

    /// True when the unread bits of the current byte hold `bits`, or when the bytes for the rest
    /// can still arrive from the archive and `allocate` bytes may be made for them
    /// (LArchiveBase::CanArrive, which records its own texts). Without an archive only the
    /// unread bits count.
    [[nodiscard]] bool CanArrive(uint64_t bits, uint64_t allocate) noexcept override;

    /// The next byte of the archive; 0 at its end (the archive records the error) or without an
    /// archive.
    [[nodiscard]] uint8_t ReadByte() noexcept override;

    /// Appends `byte` to the archive; nothing without an archive.
    void WriteByte(uint8_t byte) noexcept override;

    /// The archive worked on, or null.
    [[nodiscard]] LArchiveBase* GetArchive() const noexcept { return m_archive; }

private:
    LArchiveBase* m_archive;
};
