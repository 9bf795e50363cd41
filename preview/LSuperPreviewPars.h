#pragma once

// The Super Preview parameter record: the 132 settings with which the preview window draws, as
// public fields in record order (SuperPreviewParsTable.def), followed by the background arrays
// through which the window and the background code address a background's field by slot.
//
//     o_graphics_force ... o_fog_acos          132 fields, record order
//     bgMode[4] ... bgPosY[4]                  32 pointers into this record
//
// Invariants:
// - The record is plain: no base class and no virtual operation. Bools are one byte (false or
//   true), ints 32-bit, floats single precision (the published values hold doubles: reading
//   narrows, sending widens), and the four background file names `XAString<char>`.
// - Entry N of every background array points at the field of background N of the record that
//   holds it, from the end of construction to destruction. Only the constructors set them
//   (InitBackgroundFieldPointers); they are never copied from another record, compared or
//   transferred.
// - A record is copied by its copy constructor, its assignment operator or Assign, never byte by
//   byte (the arrays would then point into the source).
// - The strings are shared blocks: copying a string counts a reference on the source's block; no
//   operation of the record copies text bytes itself.
// - The record imposes no range and clamps nothing; ranges belong to the published values, which
//   clamp what a push sends them (NaN becomes the minimum, a long file name is cut to 255
//   characters).
//
// Every masked operation walks the fields in record order and acts only on those whose group
// the mask selects (IsSuperPreviewParSelected). The transfer operations reach each field's value
// handler directly, as the process-wide handler of its row (LSuperPreviewParsGlobals), not by
// path; they need that object to exist. Records and values are used on the user-interface
// thread only; no operation takes a lock.

#include "preview/SuperPreviewParsTable.h"
#include "system/base/XAString.h"

#include <cstdint>

class LArchiveBase;

class LSuperPreviewPars {
public:
    // Group words and masks (see SuperPreviewParGroups).
    static constexpr uint32_t GroupMain = SuperPreviewParGroups::Main;
    static constexpr uint32_t GroupOpenGL = SuperPreviewParGroups::OpenGL;
    static constexpr uint32_t GroupBackgrounds = SuperPreviewParGroups::Backgrounds;
    static constexpr uint32_t GroupAdvanced = SuperPreviewParGroups::Advanced;
    static constexpr uint32_t AllGroups = SuperPreviewParGroups::AllGroups;
    static constexpr uint32_t MainAndBackgrounds = SuperPreviewParGroups::MainAndBackgrounds;
    static constexpr uint32_t MainOnly = SuperPreviewParGroups::MainOnly;

    /// Number of background slots.
    static constexpr int32_t kBackgroundCount = 4;

    /// Empty strings, the background arrays aimed at this record, every field at its default.
    LSuperPreviewPars() noexcept;

    /// Empty strings and this record's own background arrays, then Assign(other, AllGroups): a
    /// copy of all 132 fields (strings shared) whose arrays point into the copy.
    LSuperPreviewPars(const LSuperPreviewPars& other) noexcept;

    /// Assign(other, AllGroups); the background arrays stay aimed at this record.
    LSuperPreviewPars& operator=(const LSuperPreviewPars& other) noexcept;

    /// Releases the four background file names.
    ~LSuperPreviewPars() = default;

    /// Aims entry N (0 to 3) of each of the eight background arrays at the field of background N
    /// of this record.
    void InitBackgroundFieldPointers() noexcept;

    /// Sets all 132 fields to their defaults (floats to the nearest single-precision number of
    /// the default); the four strings become empty. No mask applies.
    void SetDefaults() noexcept;

    /// True when every field that `mask` selects equals `other`'s (also when it selects none, and
    /// always for the record itself, whatever the mask): bools and ints exactly, floats widened
    /// to double by DoublesEqual (relative 1e-6, at least 1e-30), strings byte for byte with
    /// letter case significant (an empty text equals one never assigned).
    [[nodiscard]] bool Equals(const LSuperPreviewPars& other, uint32_t mask) const noexcept;

    /// Copies every field that `mask` selects from `other` (strings shared). Assigning the record
    /// to itself changes nothing; the background arrays are not touched.
    void Assign(const LSuperPreviewPars& other, uint32_t mask) noexcept;

    /// Three-way merge: every field that `mask` selects and whose value still equals `base`'s
    /// (compared as Equals does) takes `other`'s value; the others keep theirs. There is no
    /// shortcut: when `base` is this record every selected field takes `other`'s value, when
    /// `other` is this record nothing changes.
    void Merge3(const LSuperPreviewPars& base, const LSuperPreviewPars& other,
                uint32_t mask) noexcept;

    /// Reads all 132 fields (no mask) from the current value of the committed value of their
    /// handlers: bools as integers (non-zero is true), floats narrowed to single precision,
    /// strings as 8-bit text.
    void ReadFromValues() noexcept;

    /// ReadFromValues from each handler's working value: during a change transaction the values
    /// as they will be when it commits; outside one the same record as ReadFromValues.
    void ReadFromValueSnapshots() noexcept;

    /// Sends every field that `mask` selects to the current value of its handler, all in one
    /// change batch with the flags 0x10400 (quiet, final step): bools as the integers 0 and 1,
    /// ints as integers, floats widened to double, strings as text. The values clamp silently;
    /// the sends' results are dropped. Listeners hear of the changes when the batch closes, once
    /// per value, never of a half-sent record.
    void PushToValues(uint32_t mask) const noexcept;

    /// Makes this record the reference: copies all 132 fields into the global reference record,
    /// then sends them, as PushToValues does, to the reference value of every handler in one
    /// change batch with the flags 0x10400. No current value changes.
    void SetAsReference() const noexcept;

    // The tagged parameter body: the fields of the selected groups as tagged entries in an
    // archive, the form of preview settings files and of the parameters that come with a stream.
    //
    //     version pair   counts 0, 0 (the data's version, the oldest reader's)
    //     entry * n      kind (count: 1 bool, 2 int, 3 float, 4 text), tag (32 bits), value
    //     end            kind 0, then four 32-bit zeros
    //
    // Values: a bool one byte 0 or 1; an int 32 bits, two's complement; a float widened to a
    // double (its 64-bit pattern, high word first); a text a count and its bytes. Entries stand
    // in record order; a reader takes them in any order, by tag.

    /// Writes the body of the groups `mask` selects, every selected field whether or not it
    /// holds its default (mask 0: the 19 bytes of an empty body). Errors are recorded in the
    /// archive's error record by the archive.
    void Write(LArchiveBase& archive, uint32_t mask) const noexcept;

    /// Reads a body: SetDefaults first when `defaultsFirst` is set; then every entry in turn
    /// through SetByTag (an unknown tag is skipped, a later entry of a tag wins), until the end
    /// kind or the first error; then the four trailer words, whatever ended the entries. A kind
    /// above 4 records "Format error!", a body cut short the archive's end-of-data error; then
    /// the version pair is judged (after the entries, so that a body cut short or of other bytes
    /// is said by its reading's failure): a stored oldest-reader version above 0 records "Cannot
    /// handle incompatible (newer) format!". After any error every field takes its default, also
    /// those read before it: the caller sees the failure in the archive's error record.
    void Read(LArchiveBase& archive, bool defaultsFirst) noexcept;

    /// Stores into the field with `tag` the argument of the field's type: a bool field
    /// `boolValue`, an int field `intValue`, a float field `doubleValue` narrowed to float (values
    /// beyond the float range, the infinities too, become +-FLT_MAX; NaN stays NaN, for the
    /// published values to reject), a text field `stringValue`. The entry's kind is not compared
    /// with the field's type, and no range is checked. False, with nothing changed, when no
    /// field has `tag`.
    bool SetByTag(uint32_t tag, bool boolValue, int32_t intValue, double doubleValue,
                  const XAString<char>& stringValue) noexcept;

    /// Reads the body held in `text` (its bytes) into a copy of this record, without defaults
    /// first; when that succeeds, takes the copy's fields of the groups `mask` selects (fields
    /// the body lacks keep this record's values) and returns true. An empty text, or a body that
    /// fails to read, returns false and leaves this record as it was.
    [[nodiscard]] bool ReadFromString(const XAString<char>& text, uint32_t mask) noexcept;

    // The OpenGL defaults: six switches stored in the registry key "OpenGL" below the registry
    // base path of the preview settings (LRegKey, relative to the program's store), each a
    // REG_DWORD 0 or 1 (any value other than 0 reads as true):
    //
    //     ForceGeneric        o_force_generic_opengl     required
    //     EnhancedLines       o_enhanced_lines           required
    //     BeamProfile         o_beam_profile             required
    //     PolygonSmooth       o_polygon_smooth           required
    //     Fog3d               o_fog_3d                   required
    //     EnhancedLinesBeam   o_enhanced_lines_beam      missing: false
    //
    // Read in that order; written ForceGeneric, EnhancedLines, EnhancedLinesBeam, BeamProfile,
    // PolygonSmooth, Fog3d. Opening the key creates it when it is missing. With an empty base
    // path nothing touches the registry.

    /// Reads the switches from the registry, in the order above. The first required value that
    /// cannot be read stops the reading with false: the switches read before it hold the
    /// registry's values, the others are unchanged. When the five are read, a missing
    /// "EnhancedLinesBeam" makes o_enhanced_lines_beam false, and the result is true. An empty
    /// base path returns false and changes nothing.
    [[nodiscard]] bool ReadOpenGlDefaults() noexcept;

    /// ReadOpenGlDefaults, for callers that may drop the result.
    bool LoadOpenGlDefaults() noexcept;

    /// Writes the six switches in the write order above. The first write that fails stops with
    /// false, the values written before it staying; true when all six are written. An empty base
    /// path returns false and writes nothing.
    [[nodiscard]] bool WriteOpenGlDefaults() const noexcept;

    // The fields, in record order.
#define SPP_BOOL(number, name, ...) bool name;
#define SPP_INT(number, name, ...) int32_t name;
#define SPP_FLOAT(number, name, ...) float name;
#define SPP_STRING(number, name, ...) XAString<char> name;
#include "preview/SuperPreviewParsTable.def"

    // The background arrays: entry N points at the field of background N (o_bg<N>,
    // o_bg<N>_load, o_bg<N>_filename, ...).
    int32_t* bgMode[kBackgroundCount];
    bool* bgLoad[kBackgroundCount];
    XAString<char>* bgFilename[kBackgroundCount];
    float* bgIntensity[kBackgroundCount];
    float* bgSizeX[kBackgroundCount];
    float* bgSizeY[kBackgroundCount];
    float* bgPosX[kBackgroundCount];
    float* bgPosY[kBackgroundCount];
};
