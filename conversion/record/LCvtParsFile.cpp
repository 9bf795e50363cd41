// The tagged archive form of the conversion parameter record and its settings files.
//
//   version pair   counts 2, 1
//   item * n       type code (count: 1 bool, 2 int, 3 double, 4 string), tag (32 bits), value
//   end marker     type code 0, then four 32-bit zeros
//
// Every item names its parameter by tag and carries its own type, so a reader skips what it does
// not know and keeps what the data does not mention: files written with more, fewer or other
// parameters still load.

#include "conversion/record/CvtParFields.h"
#include "conversion/record/LCvtPars.h"
#include "system/archive/LArchiveBase.h"
#include "system/archive/LArchiveFile.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

// Type code of the end marker; the codes of the items are the values of CvtParKind.
constexpr int32_t kEndCode = 0;
// The 32-bit zeros that close the end marker.
constexpr int32_t kEndWords = 4;

// Data of this version or older has no colour delay of its own: it is derived from the blanking
// delays, as value 3 when either is above 1.
constexpr int32_t kDerivedColorDelayVersion = 1;
constexpr int32_t kDerivedColorDelay = 3;

} // namespace

void LCvtPars::Write(LArchiveBase& archive, uint32_t mask) const noexcept {
    archive.WriteVersion(kArchiveVersion, kArchiveOldestReader);
    for (std::size_t i = 0; i < CvtParFields.size(); ++i) {
        const CvtParInfo& par = CvtParsTable[i];
        if (!IsCvtParSelected(par.group, mask)) {
            continue;
        }
        const CvtParField& f = CvtParFields[i];
        archive.WriteCount(static_cast<int32_t>(par.kind));
        archive.WriteU32(par.tag);
        switch (par.kind) {
        case CvtParKind::Bool:
            archive.WriteBool(this->*f.boolField);
            break;
        case CvtParKind::Int:
            archive.WriteU32(static_cast<uint32_t>(this->*f.intField));
            break;
        case CvtParKind::Double:
            archive.WriteDouble(this->*f.doubleField);
            break;
        case CvtParKind::String:
            archive.WriteString(this->*f.stringField);
            break;
        }
    }
    archive.WriteCount(kEndCode);
    for (int32_t i = 0; i < kEndWords; ++i) {
        archive.WriteU32(0);
    }
}

void LCvtPars::Read(LArchiveBase& archive, bool reset) noexcept {
    if (reset) {
        SetDefaults(AllGroups, 0);
    }
    // The pair is judged once the items are read: data cut short or of other bytes is said by
    // its reading's failure, which stands first, and not as a version no reader has; a rejected
    // pair then records its text, and the record falls back as after any error.
    const int32_t version = archive.ReadCount();
    const int32_t oldest = archive.ReadCount();

    while (!archive.HasError()) {
        const int32_t code = archive.ReadCount();
        if (code == kEndCode) {
            break;
        }
        const uint32_t tag = archive.ReadU32();
        // Only the value of the item's own type is read; the parameter takes the one of its
        // kind, so an item of another type gives it the prepared value.
        bool boolValue = false;
        int32_t intValue = 0;
        double doubleValue = 0.0;
        XAString<char> stringValue;
        bool usable = true;
        switch (code) {
        case static_cast<int32_t>(CvtParKind::Bool):
            boolValue = archive.ReadBool();
            break;
        case static_cast<int32_t>(CvtParKind::Int):
            intValue = static_cast<int32_t>(archive.ReadU32());
            break;
        case static_cast<int32_t>(CvtParKind::Double):
            doubleValue = archive.ReadDouble();
            // NaN and the infinities would pass into every pass that computes with the value;
            // the item is dropped and the parameter keeps what it had.
            usable = std::isfinite(doubleValue);
            break;
        case static_cast<int32_t>(CvtParKind::String):
            static_cast<void>(archive.ReadString(stringValue, INT32_MAX));
            break;
        default:
            archive.SetError("Format error!");
            break;
        }
        if (usable && !archive.HasError()) {
            static_cast<void>(SetByTag(tag, boolValue, intValue, doubleValue, stringValue));
        }
    }

    if (version <= kDerivedColorDelayVersion) {
        o_scp_color_delay = o_scp_nbon > 1 || o_scp_nboff > 1 ? kDerivedColorDelay : 0;
    }
    for (int32_t i = 0; i < kEndWords; ++i) {
        static_cast<void>(archive.ReadU32());
    }
    static_cast<void>(
        archive.JudgeVersionPair(kArchiveVersion, kArchiveOldestReader, version, oldest));
    // Whatever was read before an error is not trusted: the whole record falls back.
    if (archive.HasError()) {
        SetDefaults(AllGroups, 0);
    }
}

bool LCvtPars::SetByTag(uint32_t tag, bool boolValue, int32_t intValue, double doubleValue,
                        const XAString<char>& stringValue) noexcept {
    const int32_t index = FindCvtParByTag(tag);
    if (index < 0) {
        return false;
    }
    const CvtParField& f = CvtParFields[static_cast<std::size_t>(index)];
    switch (CvtParsTable[static_cast<std::size_t>(index)].kind) {
    case CvtParKind::Bool:
        this->*f.boolField = boolValue;
        break;
    case CvtParKind::Int:
        this->*f.intField = intValue;
        break;
    case CvtParKind::Double:
        this->*f.doubleField = doubleValue;
        break;
    case CvtParKind::String:
        this->*f.stringField = stringValue;
        break;
    }
    return true;
}

CError LCvtPars::LoadFromFile(const char* path, bool reset) noexcept {
    LArchiveFile file;
    if (file.Open(path, LArchiveFile::kModeRead, true)) {
        Read(file, reset);
    }
    const CError result = file.GetError();
    static_cast<void>(file.Close(false));
    return result;
}

CError LCvtPars::SaveToFile(const char* path, uint32_t mask) const noexcept {
    // Through a new file and a rename: a full disk or any other failure leaves the earlier
    // settings as they were.
    return SaveArchiveFile(path, LSaveFolder::Create,
                           [this, mask](LArchiveBase& archive) { Write(archive, mask); });
}
