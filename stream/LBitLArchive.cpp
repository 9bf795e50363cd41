/*
 * Carries the bit archive's bytes to and from a borrowed byte archive and reports errors there
 * too, falling back to the base class when there is no archive.
 */
#include "stream/LBitLArchive.h"

#include "system/archive/LArchiveBase.h"

LBitLArchive::~LBitLArchive() {
    // This has to happen here: once the base destructor runs, the virtual WriteByte no longer
    // reaches this class.
    FlushBits();
}

const CError& LBitLArchive::GetError() const noexcept {
    return m_archive != nullptr ? m_archive->GetError() : LBitArchiveBytes::GetError();
}

void LBitLArchive::SetError(const char* text) noexcept {
    if (m_archive != nullptr) {
        m_archive->SetError(text);
    } else {
        LBitArchiveBytes::SetError(text);
    }
}

void LBitLArchive::MergeError(const CError& error) noexcept {
    if (m_archive != nullptr) {
        m_archive->MergeError(error);
    } else {
        LBitArchiveBytes::MergeError(error);
    }
}

bool LBitLArchive::CanArrive(uint64_t bits, uint64_t allocate) noexcept {
    const auto unread = static_cast<uint64_t>(GetUnreadBits());
    if (m_archive == nullptr || bits <= unread) {
        return LBitArchiveBytes::CanArrive(bits, allocate);
    }
    // Bits beyond the unread ones need whole new bytes: 20 bits with 3 unread leave 17, so 3
    // bytes.
    return m_archive->CanArrive((bits - unread + 7) / 8, allocate);
}

uint8_t LBitLArchive::ReadByte() noexcept {
    return m_archive != nullptr ? m_archive->ReadU8() : 0;
}

void LBitLArchive::WriteByte(uint8_t byte) noexcept {
    if (m_archive != nullptr) {
        m_archive->WriteU8(byte);
    }
}
