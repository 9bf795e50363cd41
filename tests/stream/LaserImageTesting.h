#pragma once

// Laser images from command words and pictures, and their words as text, for the tests of the
// image words and the scanner simulation.

#include "conversion/picture/LPic.h"
#include "conversion/picture/LPicPoint.h"
#include "stream/LLaserPreviewImage.h"

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>

namespace laser_image_testing {

/// Stands for "as many as the words given".
constexpr int32_t kWordsGiven = INT32_MIN;

/// An image (on the heap: the record is 96 KiB) holding `words`; the word count is their number
/// unless `wordCount` is given.
inline std::unique_ptr<LLaserPreviewImage> ImageOf(std::initializer_list<uint32_t> words,
                                                   int32_t wordCount = kWordsGiven) {
    auto image = std::make_unique<LLaserPreviewImage>();
    int32_t n = 0;
    for (const uint32_t word : words) {
        image->words[n++] = word;
    }
    image->wordCount = wordCount == kWordsGiven ? n : wordCount;
    return image;
}

/// The image's words as six-digit hexadecimal numbers separated by spaces.
inline std::string HexWords(const LLaserPreviewImage& image) {
    std::string text;
    for (int32_t i = 0; i < image.wordCount; ++i) {
        char word[16];
        std::snprintf(word, sizeof word, "%s%06X", i > 0 ? " " : "", image.words[i]);
        text += word;
    }
    return text;
}

/// A point at (x, y) with the colour (red, green, blue) and palette index, blank as given.
inline LPicPoint PointAt(double x, double y, bool blank = false, int32_t red = 255,
                         int32_t green = 255, int32_t blue = 255, int32_t palette = 0) {
    LPicPoint point;
    point.Init(x, y, 0.0, red, green, blue, palette, blank, 0, false);
    return point;
}

/// A picture of `points`.
inline LPic PictureOf(std::initializer_list<LPicPoint> points) {
    LPic picture;
    for (const LPicPoint& point : points) {
        static_cast<void>(picture.Append(point));
    }
    return picture;
}

/// Command words.
constexpr uint32_t Hold(uint32_t count) {
    return count << 8;
}
constexpr uint32_t ColorHold(uint32_t count, uint32_t attr) {
    return attr << 16 | count << 8 | 0x01;
}
constexpr uint32_t XField(int32_t value, uint32_t low) {
    return (static_cast<uint32_t>(value) & 0xFFFFU) << 8 | low;
}
/// Scan rate fields of rates that the word holds exactly.
constexpr uint32_t kRate30000 = 0x0F0000;
constexpr uint32_t kRate25000 = 0x0C8000;
constexpr uint32_t kRate1000 = 0x008000;

} // namespace laser_image_testing
