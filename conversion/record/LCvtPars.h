#pragma once

// The conversion parameter record: the 356 named parameters that steer how a laser picture is
// produced and converted, as public fields in record order (CvtParsTable.def), followed by the
// anchor arrays through which the anchor passes address their parameters by anchor number.
//
//     o_max_interactive_rendering ... o_ld2000_filename     356 parameters, record order
//     anchor_s_scale[2] ... anchor_a_repeat[4]               24 pointers into this record
//
// Invariants:
// - Every anchor pointer points at its named parameter of the record that holds it, from the end
//   of construction to destruction. Only the constructors set them (SetupAnchorPointers); they
//   are never copied from another record, compared, merged, written or read.
// - A record is copied by its copy constructor, its assignment operator or Assign, never byte by
//   byte (the pointers would then point into the source).
// - The ten strings are shared blocks: copying or assigning a string counts a reference on the
//   source's block; no operation of the record copies text bytes itself.
// - The record imposes no range of its own: only CleanToTable brings values into the table's
//   ranges, and the transfers to the published values (LCvtParsTransfer) send cleaned values.
//
// Every bulk operation walks the parameters in record order and acts only on those whose
// membership class the caller's group mask selects (IsCvtParSelected). A record belongs to one
// thread at a time; no operation takes a lock.

#include "conversion/record/CvtParsTable.h"
#include "system/archive/CError.h"
#include "system/base/XAString.h"

#include <cstdint>

class LArchiveBase;

class LCvtPars {
public:
    // Group bits and masks (see CvtParGroups).
    static constexpr uint32_t GroupConversion = CvtParGroups::GroupConversion;
    static constexpr uint32_t GroupMax = CvtParGroups::GroupMax;
    static constexpr uint32_t GroupExpert = CvtParGroups::GroupExpert;
    static constexpr uint32_t ExcludeImport = CvtParGroups::ExcludeImport;
    static constexpr uint32_t ExcludeOutput = CvtParGroups::ExcludeOutput;
    static constexpr uint32_t AllGroups = CvtParGroups::AllGroups;
    static constexpr uint32_t StoredGroups = CvtParGroups::StoredGroups;

    /// Version pair of the tagged archive form: the data's version and the oldest reader that
    /// reads it.
    static constexpr int32_t kArchiveVersion = 2;
    static constexpr int32_t kArchiveOldestReader = 1;

    /// Every parameter at its default, without the LD2000 alternatives.
    LCvtPars() noexcept;

    /// A copy of every parameter of `other` (strings shared); the anchor pointers point into the
    /// copy.
    LCvtPars(const LCvtPars& other) noexcept;

    /// Assign(other, AllGroups); the anchor pointers stay aimed at this record.
    LCvtPars& operator=(const LCvtPars& other) noexcept;

    /// Releases the strings, the last declared first.
    ~LCvtPars() = default;

    /// Aims the 24 anchor pointers at their parameters in this record.
    void SetupAnchorPointers() noexcept;

    /// Sets every parameter that `mask` selects to its default. With `ld2000` equal to 1 the
    /// display-estimation parameters of the conversion group take their LD2000 defaults; any
    /// other value counts as off.
    void SetDefaults(uint32_t mask, int32_t ld2000) noexcept;

    /// True when every parameter that `mask` selects equals `other`'s (also when it selects none,
    /// and always for the record itself): bools and ints exactly, doubles by DoublesEqualFine,
    /// strings byte for byte with case significant.
    [[nodiscard]] bool Equals(const LCvtPars& other, uint32_t mask) const noexcept;

    /// Copies every parameter that `mask` selects from `source` (strings shared). Assigning the
    /// record to itself changes nothing.
    void Assign(const LCvtPars& source, uint32_t mask) noexcept;

    /// Copies the parameter of row `index` (record number - 1, 0 .. 355) from `source` (a string
    /// shared); any other index changes nothing.
    void AssignPar(const LCvtPars& source, int32_t index) noexcept;

    /// Three-way merge: every parameter that `mask` selects and whose value still equals
    /// `base`'s (compared as Equals does) takes `other`'s value; the others keep theirs. Nothing
    /// happens when `other` is this record; when `base` is, every selected parameter takes
    /// `other`'s value.
    void Merge(const LCvtPars& base, const LCvtPars& other, uint32_t mask) noexcept;

    /// 1 when `o_zdv_addr_or_name` names the LD2000 output (IsLD2000DeviceName), else 0.
    [[nodiscard]] int32_t IsLD2000() const noexcept;

    /// Writes the tagged form of the parameters that `mask` selects: the version pair, one item
    /// (type code, tag, value) per parameter in record order, the end marker. Errors go to the
    /// archive's error record; its state is not consulted between items.
    void Write(LArchiveBase& archive, uint32_t mask) const noexcept;

    /// Reads one record in tagged form. With `reset` every parameter is set to its default
    /// first. Items whose tag no parameter has are skipped; an item of another type than its
    /// parameter's gives the parameter false, 0, 0.0 or the empty text; a double item that is
    /// not finite is ignored. Data of version 1 gets `o_scp_color_delay` derived from
    /// `o_scp_nbon` and `o_scp_nboff`. The version pair is judged after the items and the end
    /// marker are read, so that data cut short or of other bytes is said by its reading's
    /// failure, not by a version that only its bytes name. After any error (an unknown type code
    /// records "Format error!", the end of the data and a rejected version pair their own texts)
    /// every parameter is set to its default, also without `reset`; the error stays in the
    /// archive.
    void Read(LArchiveBase& archive, bool reset) noexcept;

    /// Stores into the parameter with `tag` the one of the four values that has its kind
    /// (strings shared) and returns true; a tag that no parameter has changes nothing and
    /// returns false. No group mask applies.
    bool SetByTag(uint32_t tag, bool boolValue, int32_t intValue, double doubleValue,
                  const XAString<char>& stringValue) noexcept;

    /// Writes the parameters that `mask` selects into the settings file `path` (Windows path
    /// rules; missing folders are created) through `SaveArchiveFile`: the data goes to a new
    /// file in the same folder, which replaces `path` only when every byte was written, synced
    /// to the disk and the file closed without error, so a failed save leaves an earlier file
    /// as it was. Returns the first error of the open, the writes, the sync, the close or the
    /// replacement; the empty record on success.
    [[nodiscard]] CError SaveToFile(const char* path, uint32_t mask) const noexcept;

    /// Reads the settings file `path` into the record (Read with `reset`). Returns the archive's
    /// error record: an open failure leaves the record unchanged, also with `reset`; a read
    /// error leaves it at the defaults.
    [[nodiscard]] CError LoadFromFile(const char* path, bool reset) noexcept;

    /// Brings every parameter that `mask` selects into the range its published value accepts:
    /// an integer outside its range becomes the nearer end; a double that is not finite becomes
    /// its default, one outside its range the nearer end; a text longer than its maximum length
    /// is cut to it. Flags are always valid. Returns the number of parameters changed. Records
    /// read from outside (files, scenes, the environment) go through it before they are
    /// published, and the transfers to the published values (LCvtParsTransfer, in the binding)
    /// apply it to a copy of every record they send.
    int32_t CleanToTable(uint32_t mask) noexcept;

    // The parameters, in record order.
#define CVT_BOOL(number, name, ...) bool name;
#define CVT_INT(number, name, ...) int32_t name;
#define CVT_DOUBLE(number, name, ...) double name;
#define CVT_STRING(number, name, ...) XAString<char> name;
#include "conversion/record/CvtParsTable.def"

    // The anchor arrays. Element i of the scanner-simulation arrays points at the parameter of
    // anchor s<i>, element i of the angle arrays at that of anchor a<i>.
    double* anchor_s_scale[2];
    double* anchor_s_h[2];
    double* anchor_s_l[2];
    int32_t* anchor_s_r[2];
    bool* anchor_a_en[4];
    double* anchor_a_angle[4];
    double* anchor_a_minlen[4];
    int32_t* anchor_a_repeat[4];
};

/// The device name of the LD2000 output, "LD2000".
[[nodiscard]] const char* GetLD2000DeviceName() noexcept;

/// True when `name` is "LD2000" without regard to case (folded through UpperCaseTable); null
/// counts as the empty text.
[[nodiscard]] bool IsLD2000DeviceName(const char* name) noexcept;
