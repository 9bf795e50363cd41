#pragma once

// The beam painter of the Super Preview window: the channel records the drawing reads (the
// default set and record, the own table, the copy of the own table kept while a picture is
// drawn with its own extents), the two vector-symbol tables of the beam table, the drawing state
// of the set being drawn, the fog rotation with its sine and cosine, the frame's projector dots
// and the buffers an image is simulated into. Its steps draw an image in four passes (fog
// sheets, detected beams, lines and dots, beam-table symbols), the projector dots and the test
// patterns, on the window's current OpenGL context.
//
// It reads the window's current parameter record, the view extents and the frame clock's fog
// offset and frame step, raises the frame's image duration, and binds texture slots through the
// window's OpenGL resources; it never draws text, backgrounds or the overlay.
//
// Invariants:
// - After construction and after every ResetChannelDefaults, the default record's first set is
//   the default set and the own table holds the default record in sub-channel 0 of every group
//   (callers may then edit the table through ChannelTable). Symbol table 0 holds symbol set 1
//   and table 1 symbol set 2, built at construction and never changed.
// - A picture's extents apply to the own table and the default record only while that picture
//   is drawn: both are as before when DrawImagesWithExtents returns.
// - The drawing state is the one the last set-up made: every pass sets up a set before it draws
//   it. A fog set-up (and the beam set-ups after it) registers its projector, so the state's
//   projector is its entry in the dot list (-1 with the list full); a graphics set-up leaves -1.
// - The fog rotation's sine and cosine are those of the rotation (in degrees) they were taken
//   for; a changed "o_fog_rot" takes them again before the next fog coordinate.
// - The dot list holds at most LProjectorDotList::kMaxDots positions; DrawProjectorDots empties
//   it once it drew them (with the scanner dots off or below the least dot size it keeps them).
// - The sample and data-entry buffers are made on first use, kMaxSamples and kMaxDataEntries
//   long, and kept; when one cannot be made, the image (or its beam table) is not drawn.
// - Every pass is one glBegin/glEnd bracket: no step leaves a bracket open.

#include "previewwindow/PreviewBeamMath.h"
#include "previewwindow/PreviewWindowMath.h"
#include "stream/LLaserPreviewChannelTable.h"
#include "stream/LVectorSymbolTable.h"

#include <array>
#include <cstdint>
#include <memory>

class LLaserPreviewImage;
class LPreviewFrameClock;
class LPreviewGl;
class LPreviewParameterLink;
struct LLaserPreviewDataEntry;
struct LLaserPreviewSample;

class LPreviewBeamPainter {
public:
    /// The simulation samples and data entries one image is drawn from at most.
    static constexpr int32_t kMaxSamples = 0x20000;
    static constexpr int32_t kMaxDataEntries = 0x400;

    /// The painter of the window whose parameter records, view, frame clock and OpenGL resources
    /// these are (all borrowed, living at least as long); builds the symbol tables and resets
    /// the channel defaults.
    LPreviewBeamPainter(const LPreviewParameterLink& parameters, const PreviewViewExtents& view,
                        LPreviewFrameClock& clock, const LPreviewGl& gl) noexcept;
    ~LPreviewBeamPainter();
    LPreviewBeamPainter(const LPreviewBeamPainter&) = delete;
    LPreviewBeamPainter& operator=(const LPreviewBeamPainter&) = delete;

    /// The default set, default record and own table at their defaults, then the set-ups once.
    void ResetChannelDefaults();
    /// Draws one image as fog sheets, detected beams, lines and dots, and beam-table symbols;
    /// `table` null means the own channel table.
    void DrawImages(const LLaserPreviewImage& image, const LLaserPreviewChannelTable* table);
    /// DrawImages with the own table, every record of it and the default record given the view
    /// extents -halfX..halfX by -halfY..halfY for this image only.
    void DrawImagesWithExtents(const LLaserPreviewImage& image, float halfX, float halfY);
    /// Draws the frame's projector dots and then empties the list; nothing (the list kept) with
    /// the scanner dots off or smaller than the least dot size.
    void DrawProjectorDots();
    /// The test circle and the test plane, as the parameters switch them on.
    void DrawTestPatterns();

    [[nodiscard]] const LProjectorDotList& GetProjectorDots() const noexcept { return m_dots; }
    /// The own channel table (callers may edit its records).
    [[nodiscard]] LLaserPreviewChannelTable& ChannelTable() noexcept { return m_channelTable; }
    [[nodiscard]] const LLaserPreviewChannelPars& DefaultChannel() const noexcept {
        return m_defaultChannel;
    }

private:
    [[nodiscard]] const LSuperPreviewPars& Pars() const noexcept;

    // --- Test patterns ---
    void DrawTestCircle();
    void DrawTestPlane();

    // --- Set-ups ---
    void SetupGraphics(const LLaserPreviewChannelPars& record, const LLaserPreviewGfxPars& set);
    void SetupFog(const LLaserPreviewChannelPars& record, const LLaserPreviewGfxPars& set);
    void SetupBeamDetect(const LLaserPreviewChannelPars& record, const LLaserPreviewGfxPars& set);
    void SetupBeamTab(const LLaserPreviewChannelPars& record, const LLaserPreviewGfxPars& set);
    void SetupDefaultGraphics();
    void SetupDefaultFog();
    void SetupDefaultBeamDetect();
    void SetupDefaultBeamTab();
    /// The projector of the drawing state becomes the current projector entry.
    void RegisterProjector();

    // --- Primitives: positions in image units unless said, colours as bytes, intensities as
    // floats ---
    void SetColor(int red, int green, int blue, float intensity, bool record);
    void SetColorF(float red, float green, float blue, float intensity);
    void FogTexCoord(float x, float y, float z);
    void DrawFogTriangle(float x0, float y0, float x1, float y1, int red, int green, int blue,
                         float i0, float i1);
    void DrawFogQuad(float x0, float y0, float x1, float y1, int red, int green, int blue, float i0,
                     float i1);
    void DrawBeamLine(float x, float y, const float (&sums)[3], float weight);
    void DrawBeam(bool enhanced, float x, float y, const float (&sums)[3], float weight);
    // Beam-table lines run in view units at depth z.
    void DrawTabLine(float ax, float ay, float bx, float by, float z, int red, int green, int blue);
    void DrawTab(bool enhanced, float ax, float ay, float bx, float by, float z, int red, int green,
                 int blue);
    void DrawGraphicsLine(float x0, float y0, float x1, float y1, int red, int green, int blue,
                          float i0, float i1);
    void DrawGraphicsSegment(bool enhanced, float x0, float y0, float x1, float y1, int red,
                             int green, int blue, float i0, float i1);
    // A fog triangle or quad from the projector to the far points of a segment.
    void DrawFogSheet(bool quad, float x0, float y0, float x1, float y1, int red, int green,
                      int blue, float i0, float i1);
    // One fog segment from (x0, y0) to (x1, y1), cut into steps as the switches say.
    void DrawFogSegment(float x0, float y0, const LLaserPreviewSample& sample);
    // The half-width and half-length vectors of a drawn line of direction (dx, dy).
    void LineVectors(float dx, float dy, float hx, float hy, float (&n)[2], float (&e)[2]) const;

    // --- The passes of DrawImages over `count` samples or entries ---
    void DrawFogPass(const LLaserPreviewChannelTable& table, int32_t count);
    void DrawBeamDetectPass(const LLaserPreviewChannelTable& table, int32_t count);
    void DrawGraphicsPass(const LLaserPreviewChannelTable& table, int32_t count, float meanSpeed);
    void DrawBeamTablePass(const LLaserPreviewImage& image, const LLaserPreviewChannelTable& table);

    // the window's parts it reads
    const LPreviewParameterLink& m_parameters;
    const PreviewViewExtents& m_view;
    LPreviewFrameClock& m_clock;
    const LPreviewGl& m_gl;
    // channel records
    LLaserPreviewGfxPars m_defaultGfx;
    LLaserPreviewChannelPars m_defaultChannel;
    LLaserPreviewChannelTable m_channelTable;
    LLaserPreviewChannelTable m_savedChannelTable; // the own table while a picture is drawn
    std::array<LVectorSymbolTable, 2> m_symbolTables{};
    // drawing state
    LChannelDrawState m_draw;
    float m_fogRotation = 0.0F;
    float m_fogRotationSin = 0.0F;
    float m_fogRotationCos = 1.0F;
    LProjectorDotList m_dots;
    // drawing buffers
    std::unique_ptr<LLaserPreviewSample[]> m_samples;
    std::unique_ptr<LLaserPreviewDataEntry[]> m_dataEntries;
};
