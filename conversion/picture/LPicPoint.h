#pragma once

// One point of a laser picture. The laser moves from each point of a picture to the next; the
// attributes of that move (dark or lit, its colour, its attribute word) are stored in the point
// where the move starts.
//
// Record layout, fields in declared order (128 bytes):
//
//     x y z | color | repeat | blank secondFlag | group | passFlags | reserved | flags
//     | cameraPoint | attributes | softBlankOffMark softBlankOnMark | link1 link2 link3
//     | scratch1 scratch2
//
// Flag word (`flags`):
//
//     bit 0      the camera position (`cameraPoint`) is valid
//     bits 4-7   minimum repeat count 0..15 (0 when the per-object limit is off)
//     bits 8-11  maximum repeat count 0..15 (15 when the per-object limit is off)
//     others     0
//
// Attribute word (`attributes`; 0 by default, filled by the line extraction from the per-face
// laser parameters):
//
//     bit 0      colour interpolates along the move that starts here (else the whole move has
//                this point's colour)
//     bit 1      soft blanking is allowed at this point
//     bits 4-7   edge class: exactly one of bit 6 (fold or silhouette) and bit 7 (other kinds)
//     bits 8-11  overlap groups 1 to 4, one bit each
//     bits 12-15 noise-filter level 0..15 (0 when the noise filter is off)
//     bit 16     fine interpolation is off for this point
//
// Invariants:
// - The record is trivially copyable: pictures copy, move and reverse points as bytes.
// - A new point (default construction or `Init`) has every field at its default: position 0,
//   white with palette index 0, repeat 0, both flags and both marks false, group, pass flags and
//   reserved 0, flag word 0x0F00 (minimum 0, maximum 15, no camera position), camera position
//   (0, 0, 0), attributes 0, first and second link 0, third link -1, scratch values 0.
// - `cameraPoint` is meaningful only while bit 0 of `flags` is set; nothing reads it otherwise.
// - `secondFlag` is carried unchanged by every picture operation; only the export (written
//   inverted) and the path optimiser (lead-in points) read it.
// - Links and scratch values belong to the pass that writes them; a pass that reads them sets
//   them first, except where a later pass is documented to read what an earlier one left.
//
// A point has no lock; it belongs to the picture that holds it.

#include "conversion/picture/LVector3Dt.h"
#include "system/colours/LZdvXColor.h"

#include <cstdint>
#include <type_traits>

struct LPicPoint : LVector3Dt<double> {
    // Flag word bits.
    /// `cameraPoint` is valid.
    static constexpr uint32_t kFlagCameraPoint = 0x1;
    static constexpr uint32_t kFlagMinRepeatShift = 4;
    static constexpr uint32_t kFlagMinRepeatMask = 0xF0;
    static constexpr uint32_t kFlagMaxRepeatShift = 8;
    static constexpr uint32_t kFlagMaxRepeatMask = 0xF00;
    /// Minimum repeat 0, maximum 15, no camera position (3840).
    static constexpr uint32_t kFlagDefault = 0x0F00;

    // Attribute word bits.
    static constexpr uint32_t kAttrColorInterpolates = 0x1;
    /// Soft blanking is allowed here (`AllowSoftblank`).
    static constexpr uint32_t kAttrAllowSoftblank = 0x2;
    static constexpr uint32_t kAttrEdgeClassMask = 0xF0;
    /// Made from an edge whose remaining kinds are only fold, silhouette or local silhouette.
    static constexpr uint32_t kAttrEdgeFoldOrSilhouette = 0x40;
    /// Made from an edge of any other kind.
    static constexpr uint32_t kAttrEdgeOther = 0x80;
    /// `OverlapGroup1` to `OverlapGroup4` are 0x100, 0x200, 0x400 and 0x800.
    static constexpr uint32_t kAttrOverlapGroup1 = 0x100;
    static constexpr uint32_t kAttrOverlapGroupMask = 0xF00;
    static constexpr uint32_t kAttrNoiseFilterShift = 12;
    static constexpr uint32_t kAttrNoiseFilterMask = 0xF000;
    /// Fine interpolation is off for this point (`EnFineInterpolation` false).
    static constexpr uint32_t kAttrFineInterpolationOff = 0x10000;

    // Pass flag bits.
    /// Bits 0 and 1 take part in the overlap rule.
    static constexpr int32_t kPassFlag0 = 0x1;
    static constexpr int32_t kPassFlag1 = 0x2;
    /// The hidden mark that overlap resolution sets on a run it hides.
    static constexpr int32_t kPassFlagHidden = 0x4;
    /// The bits the stroke recombiner compares between two points.
    static constexpr int32_t kPassFlagSourceMask = 0x7;

    // Position: x, y, z of the base, in picture units (-1..1 on the stage in x and y).

    /// Colour of the move that starts at this point.
    LZdvXColor color;
    /// How many extra times the laser outputs this point (dwell); 0 = once.
    int32_t repeat = 0;
    /// The move to the next point is dark; the point is the last point of its stroke.
    bool blank = false;
    /// A flag carried unchanged by every operation; exported inverted; marks the lead-in points
    /// of the path optimiser. Every point is created with it clear.
    bool secondFlag = false;
    /// Group number of the scene element the point comes from; compared between points and
    /// between frames.
    int32_t group = 0;
    /// kPassFlag0, kPassFlag1 and kPassFlagHidden.
    int32_t passFlags = 0;
    /// Compared as a priority by the overlap rule and the stroke recombiner; every point is
    /// created with 0.
    int32_t reserved = 0;
    /// The flag word (see above).
    uint32_t flags = kFlagDefault;
    /// The point's position in camera space, kept beside the projected position for angle tests
    /// in 3-D; valid only while kFlagCameraPoint is set.
    LVector3Dt<double> cameraPoint;
    /// The attribute word (see above).
    uint32_t attributes = 0;
    /// A mark the passes set and test, carried from one pass to a later one (dots, closed-contour
    /// overlap, smart interpolation, blanking points of the output expansion).
    bool softBlankOffMark = false;
    /// A second mark of the same kind (dots made for the noise-filter level; the output
    /// expansion's switch points).
    bool softBlankOnMark = false;
    /// Scratch point index of the passes (-1 = none).
    int32_t link1 = 0;
    /// Second scratch point index (-1 = none).
    int32_t link2 = 0;
    /// Third scratch point index (-1 = none): overlap removal keeps each point's owner here and
    /// sets it for every point before use.
    int32_t link3 = -1;
    /// A number a pass computes per point and reads back (a squared distance to a reference
    /// point, a simulated deviation, a position along a segment).
    double scratch1 = 0.0;
    /// A second scratch number.
    double scratch2 = 0.0;

    /// A point with every field at its default.
    LPicPoint() noexcept = default;

    /// Stores the position, colour, blank flag, repeat count and second flag, and sets every
    /// other field to its default (flag word 0x0F00).
    void Init(double px, double py, double pz, const LZdvXColor& pcolor, bool pblank,
              int32_t prepeat, bool psecondFlag) noexcept;

    /// The same with the colour given as red, green and blue (each clamped to 0..255) and a
    /// palette index (stored as given).
    void Init(double px, double py, double pz, int32_t red, int32_t green, int32_t blue,
              int32_t paletteIndex, bool pblank, int32_t prepeat, bool psecondFlag) noexcept;

    /// Minimum repeat count from bits 4-7 of the flag word.
    [[nodiscard]] int32_t MinRepeat() const noexcept {
        return static_cast<int32_t>((flags & kFlagMinRepeatMask) >> kFlagMinRepeatShift);
    }

    /// Maximum repeat count from bits 8-11 of the flag word.
    [[nodiscard]] int32_t MaxRepeat() const noexcept {
        return static_cast<int32_t>((flags & kFlagMaxRepeatMask) >> kFlagMaxRepeatShift);
    }

    /// Stores the minimum and maximum repeat counts in the flag word, each clamped to 0..15; the
    /// other bits stay.
    void SetRepeatLimits(int32_t minimum, int32_t maximum) noexcept;

    /// True when bit 0 of the flag word says the camera position is valid.
    [[nodiscard]] bool HasCameraPoint() const noexcept { return (flags & kFlagCameraPoint) != 0; }

    /// True when bit 0 of the attribute word says the colour interpolates along the move.
    [[nodiscard]] bool ColorInterpolates() const noexcept {
        return (attributes & kAttrColorInterpolates) != 0;
    }

    /// Noise-filter level 0..15 from bits 12-15 of the attribute word.
    [[nodiscard]] int32_t NoiseFilterLevel() const noexcept {
        return static_cast<int32_t>((attributes & kAttrNoiseFilterMask) >> kAttrNoiseFilterShift);
    }

    /// Points are not compared as a whole: the base's comparison would see only the positions.
    friend bool operator==(const LPicPoint&, const LPicPoint&) = delete;
};

static_assert(std::is_trivially_copyable_v<LPicPoint>, "pictures copy points as bytes");
static_assert(!std::is_trivially_default_constructible_v<LPicPoint>,
              "new array slots must run the constructor that sets the defaults");
static_assert(sizeof(bool) == 1, "the flags and marks are one byte each");
static_assert(sizeof(LPicPoint) == 128);
