#pragma once

// A recorded laser-preview stream for the tests that play one: a square of 200 white points
// with corners at (±0.5, ±0.5), shown at the stream's start and again at its middle.

#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"
#include "stream/LLaserPreviewImage.h"
#include "stream/LLaserPreviewStream.h"

#include <cstdint>
#include <memory>
#include <string>

namespace test_support {

/// The square's picture, encoded as a stream holds it.
inline std::unique_ptr<LLaserPreviewImage> SquareStreamImage() {
    LPic picture;
    const double corners[5][2] = {{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}, {-0.5, -0.5}};
    for (int i = 0; i < 200; ++i) {
        const double* a = corners[i / 50];
        const double* b = corners[i / 50 + 1];
        const double f = (i % 50) / 50.0;
        LPicPoint point;
        point.Init(a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f, 0.0, 255, 255, 255, 0, false,
                   0, false);
        static_cast<void>(picture.Append(point));
    }
    auto image = std::make_unique<LLaserPreviewImage>();
    image->EncodePicture(picture, 0, 30000.0F, 0, 0.0F, 0.0F, 0, 0);
    return image;
}

/// Records the square as the stream file `path`, `duration` µs long from the time origin;
/// false when the file cannot be written.
inline bool RecordSquareStream(const std::string& path, int64_t duration) {
    const std::unique_ptr<LLaserPreviewImage> image = SquareStreamImage();
    const int64_t origin = LLaserPreviewStream::kTimeOrigin;
    LLaserPreviewStream stream;
    if (!stream.CreateFile(path.c_str())) {
        return false;
    }
    stream.SetTimeRange(origin, origin + duration);
    const bool written = stream.WriteImage(0, 0, origin, image.get(), 0, 0) &&
                         stream.WriteImage(0, 0, origin + duration / 2, image.get(), 0, 0);
    return stream.Close(false) && written;
}

} // namespace test_support
