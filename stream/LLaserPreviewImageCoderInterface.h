#pragma once

// What a laser-preview stream needs of the image codec to write coded images: whether the codec
// holds its tables, its parameter set in archive form for the stream's index, and the coding of
// one image through a bit archive on the stream's payload. The codec's parameter set
// (LLaserPreviewCodecPars: precision, histograms and Huffman tables) implements it; a stream
// without one, or with one that holds no tables, writes raw images.
//
// A stream shares the coder it is given (XRef) until it closes; nothing else changes the coder's
// tables while the stream writes with it.

#include <cstdint>

class LArchiveBase;
class LBitLArchive;
class LLaserPreviewImage;

class LLaserPreviewImageCoderInterface {
public:
    virtual ~LLaserPreviewImageCoderInterface() = default;

    /// True when the coder holds its tables: images are then written coded.
    [[nodiscard]] virtual bool HasTables() const noexcept = 0;

    /// Writes the parameter set in its archive form (the body of the index's codec tag). Errors
    /// go to the archive's record; true when it holds none afterwards.
    virtual bool Save(LArchiveBase& archive) const noexcept = 0;

    /// Writes `image` in coded form through `bits`, which the caller then ends on a byte
    /// boundary. Errors (a symbol without a code) go to the bit archive's record, which is the
    /// stream's payload error.
    virtual void EncodeImage(const LLaserPreviewImage& image, LBitLArchive& bits) noexcept = 0;
};
