/*
 * Stores a set of preview adjustments in an archive and restores it, leaving out data that the
 * defaults can supply. Write and Read both run VisitFields, and the visitor's overloads pick the
 * archive call from each field's type. Adding or reordering a visit therefore changes the stored
 * form for both.
 */
#include "stream/LLaserPreviewGfxPars.h"

#include "system/archive/LArchiveBase.h"

#include <cstdint>
#include <type_traits>

namespace {

// The data version of the fields, and the oldest reader of it.
constexpr int32_t kVersion = 0;

// A field stored as a count rather than as 32 bits.
template <class T>
struct AsCount {
    T& value;
};

// Calls `visit` on every field after `enabled`, in archive order; the symbol set comes wrapped
// in AsCount. Writer, reader and the field order are thereby one list.
template <class Pars, class Visit>
void VisitFields(Pars& pars, const Visit& visit) {
    visit(pars.graphicsForce);
    visit(pars.graphicsIntensity);
    visit(pars.graphicsSizeX);
    visit(pars.graphicsSizeY);
    visit(pars.graphicsPositionX);
    visit(pars.graphicsPositionY);
    visit(pars.fogForce);
    visit(pars.fogIntensity);
    visit(pars.fogMinimumIntensity);
    visit(pars.scannerPositionX);
    visit(pars.scannerPositionY);
    visit(pars.beamDetectForce);
    visit(pars.beamDetectIntensity);
    visit(pars.beamDetectRepeat);
    visit(pars.beamTabForce);
    visit(pars.beamTabIntensity);
    // The inner parentheses make decltype keep the constness of `pars`: AsCount<const int32_t>
    // under Write, AsCount<int32_t> under Read. Without them Write would not compile, as a
    // non-const reference cannot bind to its const field.
    visit(
        AsCount<std::remove_reference_t<decltype((pars.beamTabSymbolSet))>>{pars.beamTabSymbolSet});
}

struct FieldWriter {
    LArchiveBase& archive;
    void operator()(bool value) const { archive.WriteBool(value); }
    void operator()(float value) const { archive.WriteFloat(value); }
    // Negative values survive the casts: -1 is written as 0xFFFFFFFF and read back as -1.
    void operator()(int32_t value) const { archive.WriteU32(static_cast<uint32_t>(value)); }
    void operator()(AsCount<const int32_t> field) const { archive.WriteCount(field.value); }
};

struct FieldReader {
    LArchiveBase& archive;
    void operator()(bool& value) const { value = archive.ReadBool(); }
    void operator()(float& value) const { value = archive.ReadFloat(); }
    void operator()(int32_t& value) const { value = static_cast<int32_t>(archive.ReadU32()); }
    void operator()(AsCount<int32_t> field) const { field.value = archive.ReadCount(); }
};

} // namespace

bool LLaserPreviewGfxPars::EqualsIgnoringEnabled(const LLaserPreviewGfxPars& other) const noexcept {
    LLaserPreviewGfxPars same = other;
    // The defaulted comparison covers `enabled` too, so the copy takes this set's flag to cancel
    // it out.
    same.enabled = enabled;
    return *this == same;
}

void LLaserPreviewGfxPars::Write(LArchiveBase& archive, bool compact) const noexcept {
    archive.WriteBool(enabled);
    // A disabled set with fogIntensity 0.5 loses that value when `compact` is true and keeps it
    // otherwise.
    if ((!enabled && compact) || EqualsIgnoringEnabled(kDefaultLaserPreviewGfxPars)) {
        archive.WriteBool(false);
        return;
    }
    archive.WriteBool(true);
    archive.WriteVersion(kVersion, kVersion);
    VisitFields(*this, FieldWriter{archive});
}

void LLaserPreviewGfxPars::Read(LArchiveBase& archive) noexcept {
    // The early return below relies on these defaults for every field after `enabled`.
    SetDefaults(false);
    enabled = archive.ReadBool();
    // The operand order mirrors Write: the version is read only after a true data flag.
    if (!archive.ReadBool() || !archive.ReadSubVersion(kVersion, kVersion) || archive.HasError()) {
        return;
    }
    VisitFields(*this, FieldReader{archive});
}
