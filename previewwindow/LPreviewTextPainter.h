#pragma once

// The Super Preview's text: lines drawn from the glyph atlas (texture slot 1) in the window's view
// units, with a dark halo one pixel down-left when the record asks for text shadows, and measured
// in pixels; and the overlay's three placements (top left, bottom left, bottom right) in client
// pixels.
//
// Invariants:
// - Nothing is drawn or measured while the atlas slot is not valid; an empty or null text draws
//   nothing and measures 0 x 0.
// - A draw leaves the blend function as it found it; the glyphs' origins snap to whole pixels.
// - The painter reads the atlas, the view and the record at each call (all borrowed for its life).

#include "platform/gdi/UiTypes.h"

#include <string>

class LPreviewGl;
class LSuperPreviewPars;
struct PreviewViewExtents;

class LPreviewTextPainter {
public:
    LPreviewTextPainter(const LPreviewGl& gl, const PreviewViewExtents& view,
                        const LSuperPreviewPars& pars) noexcept
        : m_gl(gl), m_view(view), m_pars(pars) {}

    /// Draws `text` with its first baseline at (x, y) in view units; `halo` adds the shadow
    /// when the record's text shadows are on. CR, LF and CR LF start a new line.
    void DrawText(float x, float y, const char* text, COLORREF colour, bool halo) const;
    /// The pixel size of `text` as DrawText draws it (the halo adds two pixels each way).
    void MeasureText(const char* text, int& width, int& height, bool halo) const;
    /// `text` with each line that measures wider than `width` pixels broken into lines that do
    /// not: after the last '/' or blank that keeps a piece within, else between two characters
    /// (every piece keeps one). Lines end in CR.
    [[nodiscard]] std::string Wrapped(const char* text, int width, bool halo) const;
    /// DrawText placed in client pixels: its top left, bottom left or bottom right corner at
    /// (x, y) from that corner of the client area.
    void DrawTextTopLeft(int x, int y, const char* text, COLORREF colour, bool halo) const;
    void DrawTextBottomLeft(int x, int y, const char* text, COLORREF colour, bool halo) const;
    void DrawTextBottomRight(int x, int y, const char* text, COLORREF colour, bool halo) const;

private:
    // One pass of quads for `text` from (x, y), each glyph advanced by its width plus
    // `advanceExtra` pixels; the halo pass uses the glyphs' halo rectangles.
    void DrawTextPass(float x, float y, const char* text, bool halo, float advanceExtra) const;

    const LPreviewGl& m_gl;
    const PreviewViewExtents& m_view;
    const LSuperPreviewPars& m_pars;
};
