#pragma once

// The SWF movie writer: a rendered laser animation as an uncompressed Flash movie (version 5),
// one frame per laser picture, each frame one shape of the picture's lit segments drawn as
// coloured straight lines on the stage.
//
// File (little-endian; bit fields most significant bit first, each byte-wide field starting on
// a byte with the free low bits of the byte before it 0):
//
//   "FWS" 05 | u32 file length | RECT stage | u16 frame rate (8.8) | u16 frame count | tags
//   tag:  u16 code x 64 + length (length < 63), or u16 code x 64 + 63 and a u32 length; body
//
//   Open:           SetBackgroundColor (9) [Protect (24)]
//   AddFrame:       DefineShape (2) | PlaceObject2 (26) of the shape at depth 1 | ShowFrame (1)
//   RepeatLastFrame:                  PlaceObject2 moving the last shape again | ShowFrame
//   Close:          End (0); then the file length and the frame count go into the headers
//
// Geometry: a picture unit is s = max(width, height) / 2 x 20 twips, the picture's centre lies at
// (width / 2 x 20 + 0.5, height / 2 x 20 + 0.5) twips in real arithmetic (a 641-pixel stage is
// centred at 6410.5), and y grows downwards. A position is clamped to +-2^26 twips (a NaN gives
// the centre), and a line whose deltas exceed +-65535 twips is split into the fewest equal
// pieces that fit the 17 signed bits of an edge record.
//
// Lifecycle:
//
//   closed --Open--> open --AddFrame / RepeatLastFrame / FinishIfSingleFrame--> open
//   open --Close--> closed (the movie is in its file, or the file is as it was)
//   open --Reset / Shutdown / Open / destruction--> closed (an unfinished file is deleted)
//
// Invariants:
// - While open, the target is the movie in memory (no file name given) or the file, and the
//   current archive is the target or, while a tag is open, the tag buffer. Bits pending in the
//   bit buffer belong to the current archive.
// - Errors live in the archives' records and the first one wins: the tag buffer's error moves
//   to the target when the tag ends. Every operation returns whether the target holds no error;
//   once it holds one, Close reports it and leaves no file.
// - A file movie is written into the new file of a save beside its target (the file guard,
//   LTmpFile::CreateFor), which is deleted unless Close completes it without error; only then
//   does it take the target's place, so an earlier file of the target's name is never lost.
// - The header's frame count is the frames shown, at most 65535 (the field's limit; later frames
//   are still written). Shape ids count from 1 and are written as their low 16 bits.
//
// The writer belongs to one thread (the renderer's) and takes no lock.

#include "stream/LSwfBase.h"
#include "stream/LSwfLineStyles.h"
#include "system/archive/CError.h"
#include "system/archive/LArchiveFile.h"
#include "system/archive/LArchiveXString.h"
#include "system/base/XAString.h"
#include "system/files/LTmpFile.h"

#include <cstdint>
#include <vector>

class LPic;
struct LZdvXColor;

class LSwfOut : public LSwfBase {
public:
    static constexpr int32_t kVersion = 5;
    static constexpr int32_t kDefaultStageWidth = 640;
    static constexpr int32_t kDefaultStageHeight = 480;
    /// 25 frames per second in 8.8 fixed point.
    static constexpr int32_t kDefaultFrameRate = 6400;
    /// The starting capacity of the movie in memory and of the tag buffer.
    static constexpr int32_t kArchiveCapacity = 64 * 1024;
    /// The largest stage side in pixels: the whole stage stays inside the clamped positions.
    static constexpr int32_t kMaxStagePixels = (1 << 26) / 20;
    /// Positions are clamped to +-2^26 twips, so that every coordinate, delta and bound fits its
    /// bit field.
    static constexpr double kMaxTwips = 67108864.0;
    /// The largest delta of one edge record: 4 bits give at most 17 signed bits.
    static constexpr int32_t kMaxEdgeDelta = 65535;
    /// Line widths are u16 twips.
    static constexpr int32_t kMaxLineWidth = 65535;
    /// The header's frame count is a u16.
    static constexpr int32_t kMaxFrameCount = 65535;
    /// Twips per pixel.
    static constexpr int32_t kTwipsPerPixel = 20;

    // Tag codes.
    static constexpr int32_t kTagEnd = 0;
    static constexpr int32_t kTagShowFrame = 1;
    static constexpr int32_t kTagDefineShape = 2;
    static constexpr int32_t kTagSetBackgroundColor = 9;
    static constexpr int32_t kTagProtect = 24;
    static constexpr int32_t kTagPlaceObject2 = 26;

    /// A closed writer with the defaults (640 x 480, 25 frames per second).
    LSwfOut() noexcept;

    /// Shutdown: an unfinished file movie is deleted.
    ~LSwfOut() override;

    /// Starts a movie, ending one that is open (its unfinished file is deleted): for the file
    /// `fileName`, written into the new file of a save beside it (an earlier file of that name
    /// stays until Close completes the movie; with `createFolders` missing folders are made
    /// first), or in memory when `fileName` is null or empty. The stage is `stageWidth` x
    /// `stageHeight` pixels, each 1 .. kMaxStagePixels; the frame rate `fps` x 256 + 0.5
    /// truncated, which must lie in 1 .. 65535. Writes the headers, the background colour
    /// (black when `background` is null) and, with `protect`, the protection tag. The writer is
    /// open afterwards even when this fails: false when the file cannot be created (its error),
    /// memory is short ("Out of memory!"), or the stage or frame rate is out of range ("SWF
    /// stage size 0 x 480 is out of range!", "SWF frame rate 300.0 is out of range!"); then
    /// every later operation fails and Close returns that error. The palette colour flag
    /// starts false.
    [[nodiscard]] bool Open(const char* fileName, bool createFolders, int32_t stageWidth,
                            int32_t stageHeight, double fps, const LZdvXColor* background,
                            bool protect) noexcept;

    /// Adds a frame showing the lit segments of `picture` (a point's colour and blank flag
    /// describe the move to the next point) as lines `lineWidth` pixels wide (x 20 + 0.5
    /// truncated, clamped to 0 .. 65535 twips, a NaN giving 0). A lit segment that ends in a
    /// blanked point and is shorter than 20 twips in both directions becomes 20 twips wide, so
    /// that dots stay visible. Line colours come from the points, or with the palette colour
    /// flag from the 64-colour palette by the points' palette indices. Past 32767 colours in one
    /// frame a segment takes the style of the nearest colour. False when the writer is not open
    /// or the target holds an error; "Out of memory!" when memory is short (no frame is added).
    [[nodiscard]] bool AddFrame(const LPic& picture, double lineWidth) noexcept;

    /// Shows the last shape once more in a new frame, counted in the header's frame count when
    /// `countIt` is set. False when the writer is not open, no frame was added yet (nothing is
    /// written), or the target holds an error.
    [[nodiscard]] bool RepeatLastFrame(bool countIt) noexcept;

    /// A movie of exactly one frame shows it twice, keeping the frame count 1 (players need a
    /// second frame to show the first); any other movie is left as it is. False when the writer
    /// is not open or the target holds an error.
    [[nodiscard]] bool FinishIfSingleFrame() noexcept;

    /// Finishes the movie and closes the writer: CloseToNewFile, then the new file takes its
    /// target's place in one rename. The result is the error of the movie, of the file written
    /// or of the rename, merged into `r_error` (the first error there wins): false with the
    /// target as it was when there is one, true with the target the complete movie otherwise.
    [[nodiscard]] bool Close(CError& r_error, const char* fileName, bool createFolders) noexcept;

    /// Finishes the movie and closes the writer, leaving the movie in a new file beside its
    /// target, on the disk, that has not yet taken the target's place (`r_file`: the caller
    /// puts it there with LTmpFile::ReplaceTarget, or lets it go): for a caller that replaces
    /// several files together, each only when all are written. A movie in memory is written
    /// beside `fileName` (PrepareArchiveFile; with `createFolders` missing folders are made
    /// first, else the folder must exist); a file movie is completed in the new file that Open
    /// made beside its own target, and `fileName` is not used. The result is the error of the
    /// movie or of the file written, merged into `r_error` (the first error there wins): false
    /// with `r_file` empty and no new file left when there is one. A writer that is not open
    /// records "No SWF movie is open!"; a memory movie without a file name records "No file
    /// name for the SWF movie!".
    [[nodiscard]] bool CloseToNewFile(CError& r_error, LTmpFile& r_file, const char* fileName,
                                      bool createFolders) noexcept;

    /// CloseToNewFile for a movie in memory, written beside the file `name` (a plain name) of
    /// the held folder `folder` (PrepareArchiveFileIn: made there through the folder's
    /// descriptor, and renamed by ReplaceTarget over the entry `name`, never through a link
    /// there). A file movie records "The SWF movie is written to a file of its own!" and writes
    /// nothing here.
    [[nodiscard]] bool CloseToNewFileIn(CError& r_error, LTmpFile& r_file,
                                        const TakenFolder& folder, const char* name) noexcept;

    /// Closes the writer: the file archive is closed and an unfinished file deleted; the movie in
    /// memory and the tag buffer are emptied, or with `closeArchives` closed; every setting
    /// goes back to its default.
    void Reset(bool closeArchives) noexcept;

    /// Reset with the archives closed.
    void Shutdown() noexcept { Reset(true); }

    [[nodiscard]] bool IsOpen() const noexcept { return m_open; }

    /// True when the movie is written to a file of its own (Open was given a file name).
    [[nodiscard]] bool IsFileMovie() const noexcept { return !m_fileName.IsEmpty(); }

    /// The file given to Open; empty for a movie in memory.
    [[nodiscard]] const XAString<char>& GetFileName() const noexcept { return m_fileName; }

    /// Frames shown so far and counted (the header holds at most 65535 of them).
    [[nodiscard]] int32_t GetFrameCount() const noexcept { return m_frameCount; }

    [[nodiscard]] int32_t GetStageWidth() const noexcept { return m_stageWidth; }
    [[nodiscard]] int32_t GetStageHeight() const noexcept { return m_stageHeight; }

    /// The frame rate in 8.8 fixed point.
    [[nodiscard]] int32_t GetFrameRate() const noexcept { return m_frameRate; }

    /// Whether line colours are taken from the 64-colour laser palette by the points' palette
    /// indices (an index above 64 counts as 64, one the palette does not hold gives white, a
    /// negative one black). The background colour is never affected.
    [[nodiscard]] bool GetUsePaletteColors() const noexcept { return m_usePaletteColors; }
    void SetUsePaletteColors(bool usePaletteColors) noexcept {
        m_usePaletteColors = usePaletteColors;
    }

    /// The target's error record: the movie's first error.
    [[nodiscard]] const CError& GetError() const noexcept { return m_target->GetError(); }

protected:
    // The writing primitives, into the current archive.

    /// Writes the low `count` bits of `value` (0 .. 32 bits), most significant first.
    void WriteBits(int32_t count, uint32_t value) noexcept;

    /// Writes the pending bits as one byte, the free low bits 0.
    void FlushBits() noexcept;

    /// Byte-wide fields, little-endian; each flushes pending bits first.
    void WriteU8(uint8_t value) noexcept;
    void WriteU16(uint16_t value) noexcept;
    void WriteU32(uint32_t value) noexcept;

    /// Ends an open tag, then writes the header of a tag with a body of `length` bytes, in the
    /// short form below 63 bytes, else the long form.
    void WriteTagHeader(int32_t code, int32_t length) noexcept;

    /// Ends an open tag and starts buffering the body of a tag of `code`.
    void BeginTag(int32_t code) noexcept;

    /// Writes the open tag (header with the buffered body's length, then the body) to the target
    /// and empties the buffer; the buffer's error moves to the target. Nothing without an open
    /// tag.
    void EndTag() noexcept;

    /// A RECT: 5 bits n, then the four values in n signed bits, n the least width (1 .. 31)
    /// that holds them all; 31 when a minimum exceeds its maximum.
    void WriteRect(int32_t xMin, int32_t xMax, int32_t yMin, int32_t yMax) noexcept;

    // One operation per header and tag.

    void WriteFileHeader(uint32_t fileLength) noexcept;
    void WriteMovieHeader() noexcept;
    void WriteSetBackgroundColor(const LZdvXColor& color) noexcept;
    void WriteProtect() noexcept;

    /// PlaceObject2 of `characterId` at depth 1: with the identity matrix when `first`, else
    /// moving the character already there.
    void WritePlaceObject2(int32_t characterId, bool first) noexcept;
    void WriteShowFrame() noexcept;
    void WriteEnd() noexcept;

    /// The signed width of `value`: the least n with -2^(n-1) <= value < 2^(n-1), at least 1.
    [[nodiscard]] static int32_t SignedBits(int32_t value) noexcept;

private:
    // The end of CloseToNewFile and CloseToNewFileIn: the new file `r_file` to the disk when
    // `result` holds no error (else, or when the sync fails, it goes), the writer reset, and
    // `result` merged into `r_error`. True when the file is whole on the disk.
    bool EndNewFile(CError& r_error, CError result, LTmpFile& r_file) noexcept;
    // One lit segment of the frame, in twips, with its line style.
    struct Edge {
        int32_t x0;
        int32_t y0;
        int32_t x1;
        int32_t y1;
        int32_t style;
    };

    // The frame's edges, styles and bounds from the picture's lit segments; false when memory is
    // short.
    [[nodiscard]] bool CollectEdges(const LPic& picture, int32_t width) noexcept;

    void WriteDefineShape(int32_t shapeId) noexcept;
    void WriteStyleChange(uint32_t flags, int32_t x, int32_t y, int32_t style) noexcept;

    // One straight edge, split into the fewest equal pieces within +-kMaxEdgeDelta.
    void WriteLine(int32_t dx, int32_t dy) noexcept;
    void WriteStraightEdge(int32_t dx, int32_t dy) noexcept;

    // End, then the file length and the frame count into the headers.
    void Finish() noexcept;

    // Twips of a picture coordinate already scaled and moved: clamped, a NaN giving `centre`.
    [[nodiscard]] static int32_t ToTwips(double value, double centre) noexcept;

    LArchiveFile m_file;
    LArchiveXString<XAString<char>> m_movie;
    LArchiveXString<XAString<char>> m_tagBuffer;
    LArchiveBase* m_target = &m_movie;
    LArchiveBase* m_current = &m_movie;
    XAString<char> m_fileName;
    LTmpFile m_fileGuard;
    bool m_open = false;
    int32_t m_stageWidth = kDefaultStageWidth;
    int32_t m_stageHeight = kDefaultStageHeight;
    int32_t m_frameRate = kDefaultFrameRate;
    int32_t m_frameCount = 0;
    int32_t m_nextCharacterId = 1;
    bool m_usePaletteColors = false;
    uint8_t m_bitBuffer = 0;
    int32_t m_freeBits = 8;
    int32_t m_openTag = -1;
    int32_t m_lineStyleBits = 0;
    int32_t m_fillStyleBits = 0;

    // The frame being added, kept between frames for their memory.
    std::vector<Edge> m_edges;
    LSwfLineStyles m_styles;
    int32_t m_boundsXMin = 0;
    int32_t m_boundsXMax = 0;
    int32_t m_boundsYMin = 0;
    int32_t m_boundsYMax = 0;
};
