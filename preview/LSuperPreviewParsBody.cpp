// The tagged parameter body of the preview record (see LSuperPreviewPars.h for its layout).
//
// Bodies come from outside: preview settings files, and the parameters that come with a stream
// file. Every entry names its field by tag and carries its own kind, so a reader skips what it
// does not know; after any error the record falls back to its defaults as a whole.

#include "preview/LSuperPreviewPars.h"
#include "preview/SuperPreviewParFields.h"
#include "preview/SuperPreviewParsTable.h"
#include "system/archive/LArchiveBase.h"
#include "system/archive/LArchiveXString.h"
#include "system/base/SaturatingCast.h"

#include <cstddef>
#include <cstdint>

namespace {

// The body's version pair: this writer's version and the oldest reader that reads its bodies;
// the reader accepts bodies from version 0 on.
constexpr int32_t kBodyVersion = 0;
constexpr int32_t kBodyOldestReader = 0;

// Kinds of the entries; the end kind closes the list and has no tag.
enum BodyKind : int32_t {
    kKindEnd = 0,
    kKindBool = 1,
    kKindInt = 2,
    kKindFloat = 3,
    kKindText = 4,
};

// The 32-bit zeros after the end kind.
constexpr int32_t kTrailerWords = 4;

constexpr BodyKind KindOf(SuperPreviewParKind kind) noexcept {
    switch (kind) {
    case SuperPreviewParKind::Bool:
        return kKindBool;
    case SuperPreviewParKind::Int:
        return kKindInt;
    case SuperPreviewParKind::Float:
        return kKindFloat;
    case SuperPreviewParKind::String:
        break;
    }
    return kKindText;
}

// Size of a body that `mask` selects, at the defaults (every text empty): 2 bytes of version
// pair, 17 of end and trailer; an entry takes 1 byte of kind and 4 of tag before its value, so a
// bool entry is 6 bytes, an int 9, a float 13 and an empty text 6.
constexpr int32_t DefaultBodySize(uint32_t mask) {
    int32_t size = 2 + 1 + 4 * kTrailerWords;
    for (const SuperPreviewParInfo& par : SuperPreviewParsTable) {
        if (!IsSuperPreviewParSelected(par.group, mask)) {
            continue;
        }
        switch (par.kind) {
        case SuperPreviewParKind::Bool:
        case SuperPreviewParKind::String:
            size += 6;
            break;
        case SuperPreviewParKind::Int:
            size += 9;
            break;
        case SuperPreviewParKind::Float:
            size += 13;
            break;
        }
    }
    return size;
}

// Main: 3 bools, 5 ints, 20 floats = 18 + 45 + 260 = 323; Backgrounds: 4 bools, 4 ints, 20
// floats, 4 texts = 24 + 36 + 260 + 24 = 344; OpenGL: 12 bools = 72; Advanced: 25 bools, 6
// ints, 29 floats = 150 + 54 + 377 = 581.
static_assert(DefaultBodySize(0) == 19);
static_assert(DefaultBodySize(SuperPreviewParGroups::MainOnly) == 19 + 323);
static_assert(DefaultBodySize(SuperPreviewParGroups::MainAndBackgrounds) == 19 + 323 + 344);
static_assert(DefaultBodySize(SuperPreviewParGroups::AllGroups) == 19 + 323 + 344 + 72 + 581);

void WriteValue(LArchiveBase& archive, bool value) noexcept {
    archive.WriteBool(value);
}
void WriteValue(LArchiveBase& archive, int32_t value) noexcept {
    archive.WriteU32(static_cast<uint32_t>(value));
}
void WriteValue(LArchiveBase& archive, float value) noexcept {
    // The double holds the float exactly, so the field reads back unchanged.
    archive.WriteDouble(static_cast<double>(value));
}
void WriteValue(LArchiveBase& archive, const XAString<char>& value) noexcept {
    archive.WriteString(value);
}

// The value of one entry: each kind reads into its own holder, and the field takes the holder
// of its type, so an entry of another kind than its field gives the field the holder's initial
// value (false, 0, 0.0, the empty text).
struct EntryValue {
    bool boolValue = false;
    int32_t intValue = 0;
    double doubleValue = 0.0;
    XAString<char> text;
};

// Reads the value of an entry of `kind`; records "Format error!" for a kind no entry has.
void ReadValue(LArchiveBase& archive, int32_t kind, EntryValue& value) noexcept {
    switch (kind) {
    case kKindBool:
        value.boolValue = archive.ReadBool();
        break;
    case kKindInt:
        value.intValue = static_cast<int32_t>(archive.ReadU32());
        break;
    case kKindFloat:
        value.doubleValue = archive.ReadDouble();
        break;
    case kKindText:
        // No limit of its own: the archive refuses a count larger than what can still arrive
        // before it allocates anything.
        static_cast<void>(archive.ReadString(value.text, INT32_MAX));
        break;
    default:
        archive.SetError("Format error!");
        break;
    }
}

void StoreValue(bool& field, const EntryValue& value) noexcept {
    field = value.boolValue;
}
void StoreValue(int32_t& field, const EntryValue& value) noexcept {
    field = value.intValue;
}
void StoreValue(float& field, const EntryValue& value) noexcept {
    // A double beyond the float range has no float to round to.
    field = SaturateToFloat(value.doubleValue);
}
void StoreValue(XAString<char>& field, const EntryValue& value) noexcept {
    field = value.text;
}

} // namespace

void LSuperPreviewPars::Write(LArchiveBase& archive, uint32_t mask) const noexcept {
    archive.WriteVersion(kBodyVersion, kBodyOldestReader);
    for (std::size_t i = 0; i < SuperPreviewParsTable.size(); ++i) {
        const SuperPreviewParInfo& par = SuperPreviewParsTable[i];
        if (!IsSuperPreviewParSelected(par.group, mask)) {
            continue;
        }
        archive.WriteCount(KindOf(par.kind));
        archive.WriteU32(par.tag);
        VisitSuperPreviewParField(i, [&](auto member) { WriteValue(archive, this->*member); });
    }
    archive.WriteCount(kKindEnd);
    for (int32_t i = 0; i < kTrailerWords; ++i) {
        archive.WriteU32(0);
    }
}

void LSuperPreviewPars::Read(LArchiveBase& archive, bool defaultsFirst) noexcept {
    if (defaultsFirst) {
        SetDefaults();
    }
    // The pair is judged once the entries are read: a body cut short or of other bytes is said
    // by its reading's failure, which stands first, and not as a version no reader has; a
    // refused pair then records its text, and the record falls back as after any error.
    const int32_t version = archive.ReadCount();
    const int32_t oldest = archive.ReadCount();

    while (!archive.HasError()) {
        // Past the end of the data the kind reads as 0 with the end-of-data error recorded.
        const int32_t kind = archive.ReadCount();
        if (kind == kKindEnd) {
            break;
        }
        const uint32_t tag = archive.ReadU32();
        EntryValue value;
        ReadValue(archive, kind, value);
        if (!archive.HasError()) {
            // An unknown tag is skipped.
            static_cast<void>(
                SetByTag(tag, value.boolValue, value.intValue, value.doubleValue, value.text));
        }
    }

    for (int32_t i = 0; i < kTrailerWords; ++i) {
        static_cast<void>(archive.ReadU32());
    }
    static_cast<void>(archive.JudgeVersionPair(kBodyVersion, kBodyOldestReader, version, oldest));
    // Whatever was read before an error is not trusted: the whole record falls back.
    if (archive.HasError()) {
        SetDefaults();
    }
}

bool LSuperPreviewPars::SetByTag(uint32_t tag, bool boolValue, int32_t intValue, double doubleValue,
                                 const XAString<char>& stringValue) noexcept {
    const int32_t row = FindSuperPreviewParByTag(tag);
    if (row < 0) {
        return false;
    }
    const EntryValue value{boolValue, intValue, doubleValue, stringValue};
    VisitSuperPreviewParField(static_cast<std::size_t>(row),
                              [&](auto member) { StoreValue(this->*member, value); });
    return true;
}

bool LSuperPreviewPars::ReadFromString(const XAString<char>& text, uint32_t mask) noexcept {
    if (text.IsEmpty()) {
        return false;
    }
    // The copy takes the defaults a failed reading sets, so this record never sees them.
    LSuperPreviewPars copy(*this);
    LArchiveXString<XAString<char>> archive(text, text.GetLength());
    copy.Read(archive, false);
    if (archive.HasError()) {
        return false;
    }
    Assign(copy, mask);
    return true;
}
