/*
 * Writes pictures as the frames of an uncompressed SWF movie, either into a new file beside the
 * target or into memory until the movie is closed. Open writes provisional headers, AddFrame turns
 * a picture into line edges and writes them as a shape that is placed and shown, and closing calls
 * Finish, which rewrites the headers with the final length and frame count. Bytes go through
 * m_current, which is the movie itself or, while a tag of unknown length is open, the tag buffer;
 * bit fields gather in m_bitBuffer first. Errors collect in the target archive, and closing
 * reports them.
 */
#include "stream/LSwfOut.h"

#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"
#include "platform/win/LastError.h"
#include "system/colours/LZdvXColor.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <new>

namespace {

// Style change record flags (the five bits after the type bit).
constexpr uint32_t kStyleMoveTo = 1;
constexpr uint32_t kStyleLineStyle = 8;

// PlaceObject2 flags.
constexpr uint8_t kPlaceMove = 1;
constexpr uint8_t kPlaceHasCharacter = 2;
constexpr uint8_t kPlaceHasMatrix = 4;
// Body bytes: flags, depth, character id, and the 2-byte identity matrix when it has one.
constexpr int32_t kPlaceBodyLength = 5;
constexpr int32_t kPlaceMatrixLength = 2;
constexpr uint16_t kDepth = 1;

// A lit segment ending in a blanked point and shorter than this in both directions is drawn
// this wide.
constexpr int32_t kMinDotTwips = 20;

// Bounds of a shape without lines: inverted, so that the RECT is written with 31 bits.
constexpr int32_t kEmptyBoundsMin = 0x1FFFFFFF;
constexpr int32_t kEmptyBoundsMax = -0x20000000;

// The 64-colour palette's indices run to 63; any larger index counts as 64, which it does not
// hold.
constexpr int32_t kPaletteIndexCap = 64;

// Tags with a body of 63 bytes or more have a 32-bit length after the short header.
constexpr int32_t kLongTagLength = 63;

uint8_t ClampedByte(int32_t component) noexcept {
    return static_cast<uint8_t>(std::clamp(component, 0, 255));
}

} // namespace

LSwfOut::LSwfOut() noexcept = default;

LSwfOut::~LSwfOut() {
    Shutdown();
}

// --- Lifecycle ---

bool LSwfOut::Open(const char* fileName, bool createFolders, int32_t stageWidth,
                   int32_t stageHeight, double fps, const LZdvXColor* background,
                   bool protect) noexcept {
    // A movie still open is given up here: its new file is deleted without having replaced its
    // target.
    Reset(false);
    // Set before anything can fail, so that closing after a failed Open gets past the open check
    // and reports the error kept in the archive.
    m_open = true;
    if (fileName != nullptr && fileName[0] != '\0') {
        m_fileName = fileName;
        m_target = &m_file;
        // The movie goes to the new file of a save beside the target, which takes the target's
        // place only when Close completes it: an earlier movie stays until then, and a writer
        // that dies leaves a file the next save of the target removes.
        if (!m_fileGuard.CreateFor(fileName, createFolders ? LTmpFile::MissingFolder::Create
                                                           : LTmpFile::MissingFolder::Fail)) {
            // The system's error is merged into the archive, where the HasError check below finds
            // it.
            CError error;
            error.SetLastWin32Error();
            m_file.MergeError(error);
        } else {
            // The archive writes through the handle the new file was made with.
            static_cast<void>(m_file.OpenHandle(m_fileGuard.TakeHandle(), true, true));
        }
    } else {
        m_target = &m_movie;
        static_cast<void>(m_movie.OpenWrite(kArchiveCapacity));
    }
    if (!m_tagBuffer.OpenWrite(kArchiveCapacity)) {
        m_target->MergeError(m_tagBuffer.GetError());
    }
    // Reset left m_current on the memory movie; a file movie's headers would go there without
    // this.
    m_current = m_target;
    if (m_target->HasError()) {
        return false;
    }

    if (stageWidth < 1 || stageWidth > kMaxStagePixels || stageHeight < 1 ||
        stageHeight > kMaxStagePixels) {
        m_target->SetError(XAString<char>::Format("SWF stage size %d x %d is out of range!",
                                                  stageWidth, stageHeight)
                               .CStr());
        return false;
    }
    // The rate becomes 8.8 fixed point, rounded: 12.5 frames per second gives 3200.5 and is stored
    // as 3200. The test is written as a negated range so that NaN, which fails both comparisons,
    // is refused too, and the upper limit keeps the value within 16 bits.
    const double rate = fps * 256.0 + 0.5;
    if (!(rate >= 1.0 && rate < 65536.0)) {
        m_target->SetError(
            XAString<char>::Format("SWF frame rate %^u is out of range!", fps).CStr());
        return false;
    }
    m_stageWidth = stageWidth;
    m_stageHeight = stageHeight;
    m_frameRate = static_cast<int32_t>(rate);

    // Length and frame count are still 0 in these headers; they hold the place that Finish
    // overwrites.
    WriteFileHeader(0);
    WriteMovieHeader();
    LZdvXColor black;
    black.SetRGB(0, 0, 0);
    WriteSetBackgroundColor(background != nullptr ? *background : black);
    if (protect) {
        WriteProtect();
    }
    return !m_target->HasError();
}

bool LSwfOut::AddFrame(const LPic& picture, double lineWidth) noexcept {
    if (!m_open || m_target->HasError()) {
        return false;
    }
    // Rounds to whole twips. The clamp comes before the conversion because converting a double
    // outside the integer's range is undefined; NaN would pass through the clamp, so it is caught
    // first and gives width 0.
    const double twips = lineWidth * kTwipsPerPixel + 0.5;
    const int32_t width =
        std::isnan(twips)
            ? 0
            : static_cast<int32_t>(std::clamp(twips, 0.0, static_cast<double>(kMaxLineWidth)));
    // The edges are complete before an id is taken or a byte is written, so a shortage of memory
    // leaves no partial shape in the movie.
    if (!CollectEdges(picture, width)) {
        m_current->SetError("Out of memory!");
        return false;
    }
    const int32_t shapeId = m_nextCharacterId++;
    WriteDefineShape(shapeId);
    // The first frame puts its shape at the depth; later ones replace the shape that is there.
    WritePlaceObject2(shapeId, m_frameCount == 0);
    WriteShowFrame();
    ++m_frameCount;
    return !m_target->HasError();
}

// Shows the latest shape again without defining it anew: its id is one below the next free id, and
// a next id of 1 means that there is no shape to repeat. With `countIt` false the frame is written
// but left out of the header's count.
bool LSwfOut::RepeatLastFrame(bool countIt) noexcept {
    if (!m_open || m_target->HasError() || m_nextCharacterId <= 1) {
        return false;
    }
    WritePlaceObject2(m_nextCharacterId - 1, false);
    WriteShowFrame();
    if (countIt) {
        ++m_frameCount;
    }
    return !m_target->HasError();
}

bool LSwfOut::FinishIfSingleFrame() noexcept {
    if (!m_open) {
        return false;
    }
    // The repeat is not counted, so the count is still 1 afterwards and a further call would write
    // one more frame.
    if (m_frameCount == 1) {
        return RepeatLastFrame(false);
    }
    return !m_target->HasError();
}

// Completes the movie in two steps: the finished new file first, then the exchange with the
// target. The writer is already reset when the exchange is tried, so after a failure there a
// second Close finds no open movie.
bool LSwfOut::Close(CError& r_error, const char* fileName, bool createFolders) noexcept {
    LTmpFile file;
    if (!CloseToNewFile(r_error, file, fileName, createFolders)) {
        return false;
    }
    if (!file.ReplaceTarget()) {
        CError error;
        error.SetLastWin32Error();
        r_error.Merge(error);
        return false;
    }
    return true;
}

// Ends the movie and hands over its finished file without touching the target. `fileName` and
// `createFolders` count for a memory movie alone; a file movie got its name and folder in Open.
// Whatever `r_file` held before is deleted first, even when no movie is open.
bool LSwfOut::CloseToNewFile(CError& r_error, LTmpFile& r_file, const char* fileName,
                             bool createFolders) noexcept {
    r_file.DeleteNow();
    if (!m_open) {
        r_error.SetError("No SWF movie is open!", 0);
        return false;
    }
    Finish();
    CError result;
    if (IsFileMovie()) {
        // To the disk before the new file may take the target's place.
        static_cast<void>(m_file.Sync());
        // The results of the sync and the close are dropped here because the archive's error is
        // read after both, and the new file is handed over only when there is none.
        static_cast<void>(m_file.Close(false));
        result = m_file.GetError();
        if (!result.IsError()) {
            r_file.TakeOver(m_fileGuard);
        }
    } else if (m_movie.HasError()) {
        result = m_movie.GetError();
    } else if (fileName == nullptr || fileName[0] == '\0') {
        result.SetError("No file name for the SWF movie!", 0);
    } else {
        const XAString<char> contents = m_movie.GetString();
        // Asked again because fetching the contents can itself put the archive into error.
        if (m_movie.HasError()) {
            result = m_movie.GetError();
        } else {
            result = PrepareArchiveFile(
                fileName, createFolders ? LSaveFolder::Create : LSaveFolder::MustExist,
                [&contents](LArchiveBase& file) {
                    file.WriteRaw(contents.CStr(), contents.GetLength());
                },
                r_file);
        }
    }
    // A file movie's new file still held here was not completed: Reset deletes it.
    return EndNewFile(r_error, result, r_file);
}

// The common end of both closing methods. It syncs the new file if all went well so far, resets
// the writer in either case, and merges the result into the caller's error.
bool LSwfOut::EndNewFile(CError& r_error, CError result, LTmpFile& r_file) noexcept {
    // The new file on the disk before it may take the target's place, through the layer's
    // checked sync (a failing disk is said as every writer's).
    if (!result.IsError()) {
        if (const int error = r_file.SyncFile(); error != 0) {
            SetLastErrorFromErrno(error);
            result.SetLastWin32Error();
            r_file.DeleteNow();
        }
    }
    // The finished file must be in `r_file` by now: Reset deletes whatever m_fileGuard still
    // holds.
    Reset(false);
    r_error.Merge(result);
    return !result.IsError();
}

// Like CloseToNewFile, but for a name inside a folder that is already held. It takes memory
// movies; a movie opened with a file name is given up, its new file deleted, and the call fails.
bool LSwfOut::CloseToNewFileIn(CError& r_error, LTmpFile& r_file, const TakenFolder& folder,
                               const char* name) noexcept {
    r_file.DeleteNow();
    if (!m_open) {
        r_error.SetError("No SWF movie is open!", 0);
        return false;
    }
    if (IsFileMovie()) {
        Reset(false);
        r_error.SetError("The SWF movie is written to a file of its own!", 0);
        return false;
    }
    Finish();
    CError result;
    const XAString<char> contents = m_movie.GetString();
    if (m_movie.HasError()) {
        result = m_movie.GetError();
    } else {
        result = PrepareArchiveFileIn(
            folder, name,
            [&contents](LArchiveBase& file) {
                file.WriteRaw(contents.CStr(), contents.GetLength());
            },
            r_file);
    }
    return EndNewFile(r_error, result, r_file);
}

// Brings the writer back to its state without a movie. The file archive is closed before its new
// file is deleted, and `closeArchives` adds a closing of the two memory archives before their
// reset.
void LSwfOut::Reset(bool closeArchives) noexcept {
    static_cast<void>(m_file.Close(false));
    m_fileGuard.DeleteNow();
    m_fileName = XAString<char>();
    if (closeArchives) {
        static_cast<void>(m_movie.Close(true));
        static_cast<void>(m_tagBuffer.Close(true));
    }
    m_movie.Reset();
    m_tagBuffer.Reset();
    m_target = &m_movie;
    m_current = &m_movie;
    m_open = false;
    m_nextCharacterId = 1;
    m_stageWidth = kDefaultStageWidth;
    m_stageHeight = kDefaultStageHeight;
    m_frameRate = kDefaultFrameRate;
    m_frameCount = 0;
    m_usePaletteColors = false;
    m_bitBuffer = 0;
    // Eight free bits mean that no bits are waiting.
    m_freeBits = 8;
    // Any value below 0 means no open tag; 0 would not do, as it is the code of the End tag.
    m_openTag = -1;
    m_lineStyleBits = 0;
    m_fillStyleBits = 0;
}

// Closes the movie's tags and fills in what Open could not know. The length is taken after the End
// tag, so it covers the whole file, headers included. The second pass over the headers must take
// exactly the bytes of the first, or it would run into the first tag: it does, because the stage
// size fixes the width of the RECT and the other fields have fixed sizes.
void LSwfOut::Finish() noexcept {
    EndTag();
    FlushBits();
    WriteEnd();
    FlushBits();
    const int32_t length = m_target->Tell();
    static_cast<void>(m_target->Seek(0));
    WriteFileHeader(static_cast<uint32_t>(length));
    WriteMovieHeader();
    FlushBits();
    static_cast<void>(m_target->Seek(length));
}

// --- The frame ---

int32_t LSwfOut::ToTwips(double value, double centre) noexcept {
    // NaN would pass the clamp and make the conversion undefined, so it lands on the centre;
    // infinities are clamped like other large values.
    if (std::isnan(value)) {
        return static_cast<int32_t>(centre);
    }
    return static_cast<int32_t>(std::clamp(value, -kMaxTwips, kMaxTwips));
}

bool LSwfOut::CollectEdges(const LPic& picture, int32_t width) noexcept {
    m_styles.Clear(width);
    m_edges.clear();
    m_boundsXMin = kEmptyBoundsMin;
    m_boundsXMax = kEmptyBoundsMax;
    m_boundsYMin = kEmptyBoundsMin;
    m_boundsYMax = kEmptyBoundsMax;
    const int32_t count = picture.GetCount();
    // One point makes no line. This is a success with no edges, so AddFrame still writes an empty
    // shape and the frame keeps its place in time.
    if (count < 2) {
        return true;
    }
    // Real arithmetic throughout: an odd stage side puts the centre on a half pixel.
    const double scale = std::max(m_stageWidth, m_stageHeight) / 2.0 * kTwipsPerPixel;
    const double cx = m_stageWidth / 2.0 * kTwipsPerPixel + 0.5;
    const double cy = m_stageHeight / 2.0 * kTwipsPerPixel + 0.5;
    try {
        for (int32_t i = 0; i + 1 < count; ++i) {
            const LPicPoint& from = picture[i];
            // The starting point decides whether a segment is drawn and in which colour; a blanked
            // end point does not suppress it.
            if (from.blank) {
                continue;
            }
            const LPicPoint& to = picture[i + 1];
            Edge edge{};
            if (!m_styles.Find(from.color, edge.style)) {
                return false;
            }
            edge.x0 = ToTwips(from.x * scale + cx, cx);
            edge.y0 = ToTwips(from.y * -scale + cy, cy);
            edge.x1 = ToTwips(to.x * scale + cx, cx);
            edge.y1 = ToTwips(to.y * -scale + cy, cy);
            if (to.blank && std::abs(edge.x1 - edge.x0) < kMinDotTwips &&
                std::abs(edge.y1 - edge.y0) < kMinDotTwips) {
                edge.x1 = edge.x0 + kMinDotTwips;
            }
            m_edges.push_back(edge);
            // Taken after a dot has been widened, so its new end is inside. The margin is the
            // whole line width, while a stroke reaches half of it from its centre: width 20 and x
            // from 100 to 200 give 80..220.
            m_boundsXMin = std::min({m_boundsXMin, edge.x0 - width, edge.x1 - width});
            m_boundsXMax = std::max({m_boundsXMax, edge.x0 + width, edge.x1 + width});
            m_boundsYMin = std::min({m_boundsYMin, edge.y0 - width, edge.y1 - width});
            m_boundsYMax = std::max({m_boundsYMax, edge.y0 + width, edge.y1 + width});
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Writes the shape that CollectEdges left in m_edges, m_styles and the bounds. The body goes to
// the tag buffer, because its length has to stand before it and is known only at EndTag.
void LSwfOut::WriteDefineShape(int32_t shapeId) noexcept {
    BeginTag(kTagDefineShape);
    WriteU16(static_cast<uint16_t>(shapeId));
    WriteRect(m_boundsXMin, m_boundsXMax, m_boundsYMin, m_boundsYMax);
    WriteU8(0); // no fill styles
    const int32_t styles = m_styles.GetCount();
    // A count byte of 255 announces a 16-bit count, so 255 itself needs the long form too; 300
    // styles are written as FF 2C 01.
    if (styles < 255) {
        WriteU8(static_cast<uint8_t>(styles));
    } else {
        WriteU8(255);
        WriteU16(static_cast<uint16_t>(styles));
    }
    for (int32_t index = 1; index <= styles; ++index) {
        WriteU16(static_cast<uint16_t>(m_styles.GetWidth()));
        // A copy, so that the change to a palette colour does not reach the style table.
        LZdvXColor color = m_styles.GetColor(index);
        if (m_usePaletteColors) {
            color.SetPaletteIndex64(std::min(color.paletteIndex, kPaletteIndexCap));
        }
        WriteU8(ClampedByte(color.r));
        WriteU8(ClampedByte(color.g));
        WriteU8(ClampedByte(color.b));
    }
    m_fillStyleBits = 1;
    // Enough bits for the highest index: 300 styles take 9, and the table's limit of 32767 takes
    // 15, the most the 4-bit field below can say. Without styles the width is still 1.
    m_lineStyleBits =
        std::max(1, static_cast<int32_t>(std::bit_width(static_cast<uint32_t>(styles))));
    // From here to the end record the body is one run of bits. WriteU8 or WriteU16 in between
    // would pad to a byte and shift all that follows.
    WriteBits(4, static_cast<uint32_t>(m_fillStyleBits));
    WriteBits(4, static_cast<uint32_t>(m_lineStyleBits));

    // The pen starts at the first line's start with its style; a line that does not start where
    // the pen is moves it there, and a style change is written only where the style changes.
    if (!m_edges.empty()) {
        const Edge& first = m_edges.front();
        int32_t penX = first.x0;
        int32_t penY = first.y0;
        int32_t style = first.style;
        // The loop's first edge then finds pen and style as it needs them and writes no second
        // change.
        WriteStyleChange(kStyleMoveTo | kStyleLineStyle, penX, penY, style);
        for (const Edge& edge : m_edges) {
            const uint32_t styleFlag = edge.style != style ? kStyleLineStyle : 0;
            if (edge.x0 != penX || edge.y0 != penY) {
                WriteStyleChange(kStyleMoveTo | styleFlag, edge.x0, edge.y0, edge.style);
            } else if (styleFlag != 0) {
                WriteStyleChange(styleFlag, 0, 0, edge.style);
            }
            // Lines are written as differences from the pen, while moves carry the position
            // itself.
            WriteLine(edge.x1 - edge.x0, edge.y1 - edge.y0);
            penX = edge.x1;
            penY = edge.y1;
            style = edge.style;
        }
    }
    WriteBits(6, 0); // end record: a style change without flags
    EndTag();
}

// Writes one style change record. `x` and `y` count only with the move flag and `style` only with
// the line style flag. Both coordinates share the wider of their two widths: 100 needs 8 bits and
// -3 needs 3, so each gets 8.
void LSwfOut::WriteStyleChange(uint32_t flags, int32_t x, int32_t y, int32_t style) noexcept {
    WriteBits(1, 0);
    WriteBits(5, flags);
    if ((flags & kStyleMoveTo) != 0) {
        const int32_t bits = std::max(SignedBits(x), SignedBits(y));
        WriteBits(5, static_cast<uint32_t>(bits));
        WriteBits(bits, static_cast<uint32_t>(x));
        WriteBits(bits, static_cast<uint32_t>(y));
    }
    if ((flags & kStyleLineStyle) != 0) {
        WriteBits(m_lineStyleBits, static_cast<uint32_t>(style));
    }
}

// Cuts a line whose longer side exceeds kMaxEdgeDelta into the fewest pieces that fit. The 64-bit
// values keep the products below from overflowing.
void LSwfOut::WriteLine(int32_t dx, int32_t dy) noexcept {
    const int64_t reach =
        std::max(std::abs(static_cast<int64_t>(dx)), std::abs(static_cast<int64_t>(dy)));
    const int64_t pieces = std::max<int64_t>(1, (reach + kMaxEdgeDelta - 1) / kMaxEdgeDelta);
    if (pieces == 1) {
        WriteStraightEdge(dx, dy);
        return;
    }
    // Piece k runs from k / pieces to (k + 1) / pieces of the line, each end truncated, so the
    // pieces differ by at most one twip and add up to the line exactly.
    int64_t doneX = 0;
    int64_t doneY = 0;
    // Taking differences of the running ends keeps truncation errors from adding up: 10 in 3
    // pieces ends at 3, 6 and 10, so the pieces are 3, 3 and 4.
    for (int64_t k = 1; k <= pieces; ++k) {
        const int64_t toX = dx * k / pieces;
        const int64_t toY = dy * k / pieces;
        WriteStraightEdge(static_cast<int32_t>(toX - doneX), static_cast<int32_t>(toY - doneY));
        doneX = toX;
        doneY = toY;
    }
}

// The 4-bit field holds the width less 2, hence at least 2 bits and at most 17; longer lines have
// to come through WriteLine. For dx = 100 and dy = 0 the width is 8, the field holds 6, and only
// dx is written.
void LSwfOut::WriteStraightEdge(int32_t dx, int32_t dy) noexcept {
    const int32_t bits = std::max({2, SignedBits(dx), SignedBits(dy)});
    WriteBits(2, 3); // edge, straight
    WriteBits(4, static_cast<uint32_t>(bits - 2));
    if (dx != 0 && dy != 0) {
        WriteBits(1, 1); // general line
        WriteBits(bits, static_cast<uint32_t>(dx));
        WriteBits(bits, static_cast<uint32_t>(dy));
    } else if (dx == 0 && dy != 0) {
        WriteBits(2, 1); // vertical
        WriteBits(bits, static_cast<uint32_t>(dy));
    } else {
        WriteBits(2, 0); // horizontal (a zero-length line too)
        WriteBits(bits, static_cast<uint32_t>(dx));
    }
}

// --- Primitives ---

int32_t LSwfOut::SignedBits(int32_t value) noexcept {
    const uint32_t magnitude = static_cast<uint32_t>(value < 0 ? ~value : value);
    return static_cast<int32_t>(std::bit_width(magnitude)) + 1;
}

// Packs the low `count` bits of `value`, highest first, and passes on each byte as it fills.
// Higher bits are masked off, so a negative number cast to unsigned comes out in its two's
// complement form. With 3 bits free, the 5 bits 10110 put 101 into the current byte and 10 at the
// top of the next, leaving 6 free.
void LSwfOut::WriteBits(int32_t count, uint32_t value) noexcept {
    while (count > 0) {
        const int32_t take = std::min(count, m_freeBits);
        const uint32_t chunk = (value >> (count - take)) & ((1u << take) - 1u);
        m_bitBuffer = static_cast<uint8_t>(m_bitBuffer | chunk << (m_freeBits - take));
        m_freeBits -= take;
        count -= take;
        if (m_freeBits == 0) {
            m_current->WriteU8(m_bitBuffer);
            m_bitBuffer = 0;
            m_freeBits = 8;
        }
    }
}

// The unused low bits of the byte go out as zeros. On a byte boundary nothing is written, so a
// needless call does no harm.
void LSwfOut::FlushBits() noexcept {
    if (m_freeBits < 8) {
        m_current->WriteU8(m_bitBuffer);
        m_bitBuffer = 0;
        m_freeBits = 8;
    }
}

void LSwfOut::WriteU8(uint8_t value) noexcept {
    FlushBits();
    m_current->WriteU8(value);
}

// Low byte first, starting on a byte boundary: 300 is written as 2C 01.
void LSwfOut::WriteU16(uint16_t value) noexcept {
    FlushBits();
    m_current->WriteU8(static_cast<uint8_t>(value));
    m_current->WriteU8(static_cast<uint8_t>(value >> 8));
}

void LSwfOut::WriteU32(uint32_t value) noexcept {
    WriteU16(static_cast<uint16_t>(value));
    WriteU16(static_cast<uint16_t>(value >> 16));
}

// Code and length share 16 bits, the length in the low six: code 9 with 3 bytes gives 579. A
// length field of 63 says that the real length follows in 32 bits. A tag still open is completed
// first, so that its bytes come before this header.
void LSwfOut::WriteTagHeader(int32_t code, int32_t length) noexcept {
    EndTag();
    if (length < kLongTagLength) {
        WriteU16(static_cast<uint16_t>(code << 6 | length));
    } else {
        WriteU16(static_cast<uint16_t>(code << 6 | kLongTagLength));
        WriteU32(static_cast<uint32_t>(length));
    }
}

void LSwfOut::BeginTag(int32_t code) noexcept {
    EndTag();
    // Waiting bits belong to the movie, so they must go out before m_current turns to the tag
    // buffer.
    FlushBits();
    m_openTag = code;
    m_current = &m_tagBuffer;
}

// Moves the buffered body into the movie behind a header with its length. Without an open tag it
// does nothing.
void LSwfOut::EndTag() noexcept {
    if (m_openTag < 0) {
        return;
    }
    FlushBits();
    const XAString<char> body = m_tagBuffer.GetString();
    // Merged after the contents are fetched, so that a failure in fetching them reaches the movie
    // as well.
    m_target->MergeError(m_tagBuffer.GetError());
    const int32_t code = m_openTag;
    // Both must change before the header is written: WriteTagHeader calls EndTag again, which
    // returns at once only without an open tag, and the header belongs in the movie, not in the
    // buffer.
    m_openTag = -1;
    m_current = m_target;
    WriteTagHeader(code, body.GetLength());
    m_target->WriteRaw(body.CStr(), body.GetLength());
    // Opened afresh so that the next tag starts with an empty body.
    if (!m_tagBuffer.OpenWrite(kArchiveCapacity)) {
        m_target->MergeError(m_tagBuffer.GetError());
    }
}

// The four sides share one width, that of the widest: a 400 pixel side of 8000 twips needs 14
// bits. An inverted box, as an empty shape has, skips the calculation and takes 31.
void LSwfOut::WriteRect(int32_t xMin, int32_t xMax, int32_t yMin, int32_t yMax) noexcept {
    int32_t bits = 31;
    if (xMin <= xMax && yMin <= yMax) {
        bits = std::max({SignedBits(xMin), SignedBits(xMax), SignedBits(yMin), SignedBits(yMax)});
    }
    WriteBits(5, static_cast<uint32_t>(bits));
    WriteBits(bits, static_cast<uint32_t>(xMin));
    WriteBits(bits, static_cast<uint32_t>(xMax));
    WriteBits(bits, static_cast<uint32_t>(yMin));
    WriteBits(bits, static_cast<uint32_t>(yMax));
}

// --- Headers and tags ---

void LSwfOut::WriteFileHeader(uint32_t fileLength) noexcept {
    WriteU8('F');
    WriteU8('W');
    WriteU8('S');
    WriteU8(static_cast<uint8_t>(kVersion));
    WriteU32(fileLength);
}

void LSwfOut::WriteMovieHeader() noexcept {
    WriteRect(0, m_stageWidth * kTwipsPerPixel, 0, m_stageHeight * kTwipsPerPixel);
    WriteU16(static_cast<uint16_t>(m_frameRate));
    // The field has 16 bits, so the count is capped for the header while m_frameCount itself runs
    // on.
    WriteU16(static_cast<uint16_t>(std::min(m_frameCount, kMaxFrameCount)));
}

void LSwfOut::WriteSetBackgroundColor(const LZdvXColor& color) noexcept {
    // Written straight to the movie without the tag buffer, so the length given must match the
    // bytes that follow.
    WriteTagHeader(kTagSetBackgroundColor, 3);
    WriteU8(ClampedByte(color.r));
    WriteU8(ClampedByte(color.g));
    WriteU8(ClampedByte(color.b));
}

void LSwfOut::WriteProtect() noexcept {
    WriteTagHeader(kTagProtect, 0);
}

void LSwfOut::WritePlaceObject2(int32_t characterId, bool first) noexcept {
    WriteTagHeader(kTagPlaceObject2,
                   first ? kPlaceBodyLength + kPlaceMatrixLength : kPlaceBodyLength);
    // Move together with a character id replaces the character at the depth, which keeps its
    // matrix; hence only the first placement carries one.
    WriteU8(kPlaceHasCharacter | (first ? kPlaceHasMatrix : kPlaceMove));
    WriteU16(kDepth);
    WriteU16(static_cast<uint16_t>(characterId));
    if (first) {
        // The identity: no scale, no rotation, a translation of 0, 0 in 1-bit fields.
        WriteBits(1, 0);
        WriteBits(1, 0);
        WriteBits(5, 1);
        WriteBits(1, 0);
        WriteBits(1, 0);
        // The matrix fields come to 9 bits; padding them to a byte boundary makes the 2 bytes
        // counted in the tag's length.
        FlushBits();
    }
}

void LSwfOut::WriteShowFrame() noexcept {
    WriteTagHeader(kTagShowFrame, 0);
}

void LSwfOut::WriteEnd() noexcept {
    WriteTagHeader(kTagEnd, 0);
}
