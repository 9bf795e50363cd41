#pragma once

// Laser images and pictures for the drawing tests, written command by command, and the GL
// feedback read-back that gives the exact geometry a drawing produced.

#include "conversion/picture/LPic.h"
#include "stream/LLaserPreviewImage.h"
#include "system/base/XRef.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

namespace preview_window_test {

/// An image built from commands (see LLaserPreviewImage.h for the words).
class TestImage {
public:
    TestImage() : m_image(std::make_unique<LLaserPreviewImage>()) {}

    void Words(std::initializer_list<uint32_t> words) {
        for (const uint32_t w : words) {
            m_image->words[m_image->wordCount++] = w & 0xFFFFFFU;
        }
    }
    /// Selects server group and sub-channel.
    void Channel(int group, int channel) {
        Words({static_cast<uint32_t>(group & 0xFF) << 16 |
               static_cast<uint32_t>(channel & 0xFF) << 8 | 0x30U});
    }
    /// A point at (x, y) in image units, colour 0xRRGGBB, lit or blank.
    void Point(double x, double y, uint32_t rgb, bool blank = false) {
        Words({Coordinate(x) << 8 | 0x12U, Coordinate(y) << 8 | (blank ? 0x40U : 0x00U), rgb});
    }
    /// `count` more points where the beam stands.
    void Hold(int count) { Words({static_cast<uint32_t>(count & 0xFF) << 8}); }
    /// A data entry with symbol index `value` at (x, y).
    void Entry(int value, double x, double y, uint32_t rgb) {
        Words({static_cast<uint32_t>(static_cast<uint16_t>(value)) << 8 | 0x44U, Coordinate(x) << 8,
               Coordinate(y) << 8, rgb, 1});
    }
    [[nodiscard]] const LLaserPreviewImage& Image() const { return *m_image; }

private:
    static uint32_t Coordinate(double v) {
        return static_cast<uint16_t>(static_cast<int16_t>(std::lround(v * 32767.0)));
    }
    std::unique_ptr<LLaserPreviewImage> m_image;
};

/// A picture point: position, and the colour (0xRRGGBB) and blank flag of the move that arrives
/// there (the first point's are not drawn: it is the move to the start).
struct TestPoint {
    double x = 0.0;
    double y = 0.0;
    uint32_t rgb = 0;
    bool blank = false;
};
/// A picture of `points`. A picture keeps a move's colour and blank flag in the point it leaves,
/// so each point takes those of the next one, and the last is dark.
inline XRef<LPic> MakeTestPicture(std::initializer_list<TestPoint> points) {
    XRef<LPic> picture;
    picture.New();
    const std::vector<TestPoint> list(points);
    for (size_t i = 0; i < list.size(); ++i) {
        const TestPoint leaving = i + 1 < list.size() ? list[i + 1] : TestPoint{0, 0, 0, true};
        LPicPoint point;
        point.Init(list[i].x, list[i].y, 0.0, static_cast<int32_t>(leaving.rgb >> 16 & 0xFF),
                   static_cast<int32_t>(leaving.rgb >> 8 & 0xFF),
                   static_cast<int32_t>(leaving.rgb & 0xFF), 0, leaving.blank, 0, false);
        static_cast<void>(picture->Append(point));
    }
    return picture;
}

/// One primitive of the feedback buffer: window coordinates (x, y, z) and RGBA per vertex.
struct FeedbackVertex {
    float x, y, z, r, g, b, a;
};
struct FeedbackPrimitive {
    bool polygon = false; // else a line
    std::vector<FeedbackVertex> vertices;
};

/// Runs `draw` in feedback mode (3-D positions with colours) and returns its lines and polygons.
inline std::vector<FeedbackPrimitive> Feedback(const std::function<void()>& draw) {
    std::vector<GLfloat> buffer(1 << 22);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    const GLint n = glRenderMode(GL_RENDER);
    std::vector<FeedbackPrimitive> out;
    const auto vertex = [&buffer](GLint& i) {
        FeedbackVertex v{buffer[i],     buffer[i + 1], buffer[i + 2], buffer[i + 3],
                         buffer[i + 4], buffer[i + 5], buffer[i + 6]};
        i += 7;
        return v;
    };
    for (GLint i = 0; i < n;) {
        const auto token = static_cast<GLint>(buffer[i++]);
        if (token == GL_POLYGON_TOKEN) {
            FeedbackPrimitive p{true, {}};
            const auto count = static_cast<int>(buffer[i++]);
            for (int k = 0; k < count; ++k) {
                p.vertices.push_back(vertex(i));
            }
            out.push_back(p);
        } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            FeedbackPrimitive p{false, {}};
            p.vertices.push_back(vertex(i));
            p.vertices.push_back(vertex(i));
            out.push_back(p);
        } else if (token == GL_PASS_THROUGH_TOKEN) {
            ++i;
        } else {
            static_cast<void>(vertex(i)); // points, bitmaps and pixel copies
        }
    }
    return out;
}

inline int CountPrimitives(const std::vector<FeedbackPrimitive>& primitives, bool polygon) {
    int count = 0;
    for (const FeedbackPrimitive& p : primitives) {
        count += p.polygon == polygon ? 1 : 0;
    }
    return count;
}

} // namespace preview_window_test
