/*
 * Turns the bytes of a movie into plain structs that tests can compare field by field. ReadMovie
 * takes the headers and cuts the rest into tags; the body of a tag then goes to ReadShape or
 * ReadPlace, and DrawnEdges turns the records of a shape into absolute lines. All three readers
 * work through a BitReader, whose position moves forward with each read, so fields must be read in
 * file order. Malformed input throws nothing: it ends up in a problem text or, for a placement, in
 * the exact flag, which callers have to check.
 */
#pragma once

// A small SWF reader for the writer's tests: the headers and the tag list, and the bodies of
// DefineShape and PlaceObject2 down to the bit, with signed fields read as signed. Every read
// past the data is noted, so a test sees a malformed movie instead of reading garbage.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace swf_testing {

using Bytes = std::vector<uint8_t>;

/// Bits most significant first and little-endian byte fields, as SWF stores them.
class BitReader {
public:
    BitReader(const Bytes& bytes, size_t position) : m_bytes(bytes), m_position(position) {}

    // Reads up to 32 bits; a count of 0 consumes nothing and gives 0. Running out of data gives 0
    // for the whole field and sets the overrun flag, leaving the position at the end.
    uint32_t Unsigned(int32_t count) {
        uint32_t value = 0;
        for (int32_t i = 0; i < count; ++i) {
            // The end is tested only at the start of a byte: when m_bit is not 0, the current byte
            // is known to exist.
            if (m_bit == 0 && m_position >= m_bytes.size()) {
                m_overrun = true;
                return 0;
            }
            const uint32_t bit = m_bytes[m_position] >> (7 - m_bit) & 1u;
            value = value << 1 | bit;
            if (++m_bit == 8) {
                m_bit = 0;
                ++m_position;
            }
        }
        return value;
    }

    // Widens a two's complement field by filling the bits above it when its top bit is set: the
    // five bits 11110 read as 30, and 30 | ~31 is -2. Widths 0 and 32 skip this step, as they
    // would need shifts by -1 or by 32, which are undefined.
    int32_t Signed(int32_t count) {
        const uint32_t value = Unsigned(count);
        if (count > 0 && count < 32 && (value >> (count - 1) & 1u) != 0) {
            return static_cast<int32_t>(value | ~((1u << count) - 1u));
        }
        return static_cast<int32_t>(value);
    }

    /// Skips the rest of a partly read byte.
    void Align() {
        if (m_bit != 0) {
            m_bit = 0;
            ++m_position;
        }
    }

    // Byte fields start on a byte boundary, so the padding after a bit field is dropped here and
    // callers need not call Align themselves.
    uint8_t U8() {
        Align();
        return static_cast<uint8_t>(Unsigned(8));
    }
    uint16_t U16() {
        // Read in a statement of its own, because the operands of | may be evaluated in either
        // order and the low byte must come first: 34 12 gives 0x1234.
        const uint16_t low = U8();
        return static_cast<uint16_t>(low | U8() << 8);
    }
    uint32_t U32() {
        const uint32_t low = U16();
        // The cast comes before the shift because a uint16_t is promoted to int, where a set top
        // bit would be shifted into the sign.
        return low | static_cast<uint32_t>(U16()) << 16;
    }

    /// Goes on at byte `position`.
    void MoveTo(size_t position) {
        m_position = position;
        // Starts at the first bit of the byte. The overrun flag is kept, so an earlier failure
        // still shows.
        m_bit = 0;
    }

    /// The byte position, counting a partly read byte as read.
    [[nodiscard]] size_t Position() const { return m_position + (m_bit != 0 ? 1 : 0); }
    [[nodiscard]] bool Overrun() const { return m_overrun; }

private:
    // A reference, not a copy: the bytes must outlive the reader.
    const Bytes& m_bytes;
    size_t m_position;
    int32_t m_bit = 0;
    // Never cleared once set, so a check after a series of reads covers all of them.
    bool m_overrun = false;
};

struct Rect {
    // The width in bits shared by the four coordinates that follow.
    int32_t bits = 0;
    int32_t xMin = 0;
    int32_t xMax = 0;
    int32_t yMin = 0;
    int32_t yMax = 0;
};

// Uses 5 + 4 * bits bits, so the reader may stop inside a byte: 15-bit coordinates take 65 bits,
// which is 9 bytes with padding. The byte field read next skips that padding.
inline Rect ReadRect(BitReader& in) {
    Rect rect;
    in.Align();
    rect.bits = static_cast<int32_t>(in.Unsigned(5));
    rect.xMin = in.Signed(rect.bits);
    rect.xMax = in.Signed(rect.bits);
    rect.yMin = in.Signed(rect.bits);
    rect.yMax = in.Signed(rect.bits);
    return rect;
}

struct Tag {
    int32_t code = 0;
    // True when the length came from the separate 32-bit field.
    bool longForm = false;
    Bytes body;
};

struct Movie {
    std::string signature;
    int32_t version = 0;
    uint32_t fileLength = 0;
    Rect stage;
    uint16_t frameRate = 0;
    uint16_t frameCount = 0;
    /// Every tag up to and including End.
    std::vector<Tag> tags;
    /// Empty when the movie reads cleanly: its length field matches, End is the last tag and
    /// nothing follows it.
    std::string problem;

    [[nodiscard]] std::vector<int32_t> Codes() const {
        std::vector<int32_t> codes;
        for (const Tag& tag : tags) {
            codes.push_back(tag.code);
        }
        return codes;
    }

    /// The bodies of the tags of `code`, in order.
    [[nodiscard]] std::vector<Bytes> Bodies(int32_t code) const {
        std::vector<Bytes> bodies;
        for (const Tag& tag : tags) {
            if (tag.code == code) {
                bodies.push_back(tag.body);
            }
        }
        return bodies;
    }
};

// Stops at the first End tag or at the first tag that cannot be read; the tags before that point
// stay in the result. Signature and version are stored as read, for the caller to compare.
inline Movie ReadMovie(const Bytes& bytes) {
    Movie movie;
    BitReader in(bytes, 0);
    for (int i = 0; i < 3; ++i) {
        movie.signature.push_back(static_cast<char>(in.U8()));
    }
    movie.version = in.U8();
    movie.fileLength = in.U32();
    movie.stage = ReadRect(in);
    movie.frameRate = in.U16();
    movie.frameCount = in.U16();
    if (movie.fileLength != bytes.size()) {
        // Reading goes on, so the tags can still be examined. A later error that ends the loop
        // replaces this text, while the check for trailing bytes leaves it alone.
        movie.problem = "the file length field differs from the size";
    }
    for (;;) {
        if (in.Position() + 2 > bytes.size()) {
            movie.problem = "the movie ends without an End tag";
            return movie;
        }
        const uint16_t header = in.U16();
        Tag tag;
        // The upper ten bits are the code and the lower six the length: 0x0040 is code 1 with an
        // empty body. A length of 63 means that the real one follows in 32 bits, so 0x00BF is code
        // 2 in the long form.
        tag.code = header >> 6;
        uint32_t length = header & 0x3Fu;
        if (length == 0x3F) {
            tag.longForm = true;
            length = in.U32();
        }
        const size_t start = in.Position();
        // The length is compared with what is left instead of adding it to start, so a huge length
        // cannot overflow. The reader never moves past the end, so the subtraction cannot wrap.
        if (in.Overrun() || length > bytes.size() - start) {
            movie.problem = "a tag runs past the end";
            return movie;
        }
        tag.body.assign(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                        bytes.begin() + static_cast<std::ptrdiff_t>(start + length));
        // The body was copied without the reader, which has to be moved past it before the next
        // header.
        in.MoveTo(start + length);
        const bool end = tag.code == 0;
        movie.tags.push_back(std::move(tag));
        if (end) {
            break;
        }
    }
    if (in.Position() != bytes.size() && movie.problem.empty()) {
        movie.problem = "bytes follow the End tag";
    }
    return movie;
}

struct LineStyle {
    uint16_t width = 0;
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
};

struct ShapeRecord {
    enum class Kind { StyleChange, StraightEdge };
    Kind kind = Kind::StyleChange;
    // Style change.
    uint32_t flags = 0;
    int32_t moveBits = 0;
    // An absolute position, meaningful only with flag 1; the style below needs flag 8.
    int32_t x = 0;
    int32_t y = 0;
    int32_t style = 0;
    // Straight edge: the 4-bit field is bits - 2.
    int32_t bits = 0;
    bool general = false;
    bool vertical = false;
    // In an edge that is not general only one delta is stored in the file, and the other stays 0.
    int32_t dx = 0;
    int32_t dy = 0;
};

struct Shape {
    uint16_t id = 0;
    Rect bounds;
    int32_t fillStyleCount = 0;
    std::vector<LineStyle> styles;
    int32_t fillBits = 0;
    int32_t lineBits = 0;
    /// Without the end record.
    std::vector<ShapeRecord> records;
    /// Empty when the body holds exactly the shape, its end record and the padding bits.
    std::string problem;
};

// Reads the style table and then records until the end record. No fill styles are read after their
// count, so the line styles are expected to follow it directly.
inline Shape ReadShape(const Bytes& body) {
    Shape shape;
    BitReader in(body, 0);
    shape.id = in.U16();
    shape.bounds = ReadRect(in);
    shape.fillStyleCount = in.U8();
    int32_t count = in.U8();
    // A count byte of 255 means that the real count follows in 16 bits: 32767 styles are stored as
    // FF FF 7F.
    if (count == 255) {
        count = in.U16();
    }
    for (int32_t i = 0; i < count && !in.Overrun(); ++i) {
        LineStyle style;
        style.width = in.U16();
        style.r = in.U8();
        style.g = in.U8();
        style.b = in.U8();
        shape.styles.push_back(style);
    }
    shape.fillBits = static_cast<int32_t>(in.Unsigned(4));
    shape.lineBits = static_cast<int32_t>(in.Unsigned(4));
    while (!in.Overrun()) {
        ShapeRecord record;
        if (in.Unsigned(1) == 0) {
            record.flags = in.Unsigned(5);
            // Six zero bits are the end record. Reads past the data give 0 as well, so a cut-off
            // shape also leaves the loop here and is reported below.
            if (record.flags == 0) {
                break;
            }
            if ((record.flags & 1u) != 0) {
                record.moveBits = static_cast<int32_t>(in.Unsigned(5));
                record.x = in.Signed(record.moveBits);
                record.y = in.Signed(record.moveBits);
            }
            if ((record.flags & 2u) != 0) {
                // Fill indices are not kept, but their bits must be consumed or the fields after
                // them would be misread.
                static_cast<void>(in.Unsigned(shape.fillBits));
            }
            if ((record.flags & 4u) != 0) {
                static_cast<void>(in.Unsigned(shape.fillBits));
            }
            if ((record.flags & 8u) != 0) {
                record.style = static_cast<int32_t>(in.Unsigned(shape.lineBits));
            }
            // New style tables would follow here; they are not parsed, so nothing after this point
            // could be read correctly.
            if ((record.flags & 16u) != 0) {
                shape.problem = "new styles are not written by the writer";
                return shape;
            }
        } else {
            record.kind = ShapeRecord::Kind::StraightEdge;
            if (in.Unsigned(1) != 1) {
                shape.problem = "a curved edge";
                return shape;
            }
            // The stored value 0 means 2 bits and 15 means 17, so one delta ranges from -65536 to
            // 65535.
            record.bits = static_cast<int32_t>(in.Unsigned(4)) + 2;
            record.general = in.Unsigned(1) == 1;
            if (record.general) {
                record.dx = in.Signed(record.bits);
                record.dy = in.Signed(record.bits);
            } else {
                record.vertical = in.Unsigned(1) == 1;
                (record.vertical ? record.dy : record.dx) = in.Signed(record.bits);
            }
        }
        shape.records.push_back(record);
    }
    if (in.Overrun()) {
        shape.problem = "the shape runs past its tag";
    } else if (in.Position() != body.size()) {
        // Position counts a partly read byte as read, so the padding bits after the end record are
        // accepted and only whole extra bytes are reported.
        shape.problem = "bytes follow the end record";
    }
    return shape;
}

/// One straight edge record as drawn: from the pen to the pen plus its deltas, with the line
/// style in force.
struct DrawnEdge {
    int32_t x0 = 0;
    int32_t y0 = 0;
    int32_t x1 = 0;
    int32_t y1 = 0;
    int32_t style = 0;
};

// The pen starts at (0, 0) with style 0. After a move to (100, 200), an edge with dx 50 runs to
// (150, 200) and the next edge starts there. The style stays in force across moves and edges until
// a record changes it.
inline std::vector<DrawnEdge> DrawnEdges(const Shape& shape) {
    std::vector<DrawnEdge> edges;
    int32_t x = 0;
    int32_t y = 0;
    int32_t style = 0;
    for (const ShapeRecord& record : shape.records) {
        if (record.kind == ShapeRecord::Kind::StyleChange) {
            // One record may both move and change the style. Fields without their flag hold 0 and
            // must not be applied, or a plain style change would send the pen to the origin.
            if ((record.flags & 1u) != 0) {
                x = record.x;
                y = record.y;
            }
            if ((record.flags & 8u) != 0) {
                style = record.style;
            }
            continue;
        }
        DrawnEdge edge{x, y, x + record.dx, y + record.dy, style};
        edges.push_back(edge);
        x = edge.x1;
        y = edge.y1;
    }
    return edges;
}

struct Place {
    uint8_t flags = 0;
    uint16_t depth = 0;
    uint16_t character = 0;
    /// The matrix as read (scale and rotation flags, translation bits and values), when present.
    bool hasMatrix = false;
    uint32_t hasScale = 0;
    uint32_t hasRotate = 0;
    int32_t translateBits = 0;
    int32_t translateX = 0;
    int32_t translateY = 0;
    // True when the fields read here fill the body to its last byte, apart from padding bits.
    bool exact = false;
};

inline Place ReadPlace(const Bytes& body) {
    Place place;
    BitReader in(body, 0);
    place.flags = in.U8();
    place.depth = in.U16();
    if ((place.flags & 2u) != 0) {
        place.character = in.U16();
    }
    if ((place.flags & 4u) != 0) {
        place.hasMatrix = true;
        // No scale or rotation values are read after these flags, so the translation is right only
        // when both are 0; they are kept so that a test can check that.
        place.hasScale = in.Unsigned(1);
        place.hasRotate = in.Unsigned(1);
        place.translateBits = static_cast<int32_t>(in.Unsigned(5));
        place.translateX = in.Signed(place.translateBits);
        place.translateY = in.Signed(place.translateBits);
    }
    place.exact = !in.Overrun() && in.Position() == body.size();
    return place;
}

} // namespace swf_testing
