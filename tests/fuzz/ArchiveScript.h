#pragma once

// A reader of archives driven by the data it reads: every step reads one selector byte and then
// the primitive the selector names, with counts, lengths and positions taken from the data too.
// The fuzz targets of the archives run it over every kind of archive, so that each primitive,
// counted string and version pair meets hostile bytes at every buffer boundary. The seed maker
// writes the same steps with the archive's writers, so seeds are valid scripts.
//
// After an error the data can no longer steer the reading (every read gives 0), so a script ends
// a few steps after its first error.

#include "system/archive/CError.h"
#include "system/archive/LArchiveBase.h"
#include "system/base/XAString.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace fuzz {

/// The steps of a script, by selector byte (the byte modulo kStepCount).
enum class Step : uint8_t {
    kU8,
    kU16,
    kU32,
    kU64,
    kFloat,
    kDouble,
    kBool,
    kCount,
    kString,      // count maximum, then the counted string
    kSkipString,  // the counted string, skipped
    kBytes,       // count n, then ReadBytesToString of n
    kCountMinMax, // counts available and minimum, byte maximum, bool complain, then the block
    kVersion,     // counts own and oldest accepted, then the version pair
    kSubVersion,  // likewise for the nested pair
    kError,       // a CError record
    kSkip,        // counts maximum and minimum, then SkipRaw
    kRaw,         // counts minimum and maximum, then ReadRaw into a small buffer
    kSeek,        // a 32-bit position, then Seek
    kFill,        // a count, then FillReadBuffer and a look at the buffered bytes
    kStepCount,
};

/// The most steps one script takes, and the steps it still takes after the first error.
inline constexpr int32_t kMaxSteps = 512;
inline constexpr int32_t kStepsAfterError = 4;

/// Room for the bytes of kRaw and kCountMinMax.
inline constexpr int32_t kScratchBytes = 256;

/// Stops the fuzzer when an archive breaks its own invariants.
inline void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

/// Touches every byte of a text, so that the sanitizers see a text that lies outside its block.
inline uint32_t Touch(const XAString<char>& text) {
    uint32_t sum = 0;
    const char* bytes = text.CStr();
    for (int32_t i = 0; bytes != nullptr && i < text.GetLength(); ++i) {
        sum += static_cast<uint8_t>(bytes[i]);
    }
    return sum;
}

/// Reads a CError record and uses its text the ways the system does.
inline uint32_t ReadErrorRecord(LArchiveBase& archive) {
    CError error;
    error.Read(archive);
    uint32_t sum = Touch(error.GetText());
    error.TextToAnsi();
    error.StripMarkup();
    sum += Touch(error.GetText());
    return sum;
}

/// Runs one step; returns a value made of what was read, so nothing is optimised away.
inline uint32_t RunStep(LArchiveBase& archive, Step step) {
    uint8_t scratch[kScratchBytes];
    XAString<char> text;
    switch (step) {
    case Step::kU8:
        return archive.ReadU8();
    case Step::kU16:
        return archive.ReadU16();
    case Step::kU32:
        return archive.ReadU32();
    case Step::kU64:
        return static_cast<uint32_t>(archive.ReadU64());
    case Step::kFloat:
        return archive.ReadFloat() > 0.0F ? 1 : 0;
    case Step::kDouble:
        return archive.ReadDouble() > 0.0 ? 1 : 0;
    case Step::kBool:
        return archive.ReadBool() ? 1 : 0;
    case Step::kCount:
        return static_cast<uint32_t>(archive.ReadCount());
    case Step::kString: {
        const int32_t maximum = archive.ReadCount();
        const int32_t length = archive.ReadString(text, maximum);
        Check(length == text.GetLength() && length >= 0 && length <= std::max(maximum, 0));
        return Touch(text);
    }
    case Step::kSkipString:
        archive.SkipString();
        return 0;
    case Step::kBytes: {
        const int32_t n = archive.ReadCount();
        archive.ReadBytesToString(text, n);
        Check(text.GetLength() == 0 || text.GetLength() == n);
        return Touch(text);
    }
    case Step::kCountMinMax: {
        const int32_t available = archive.ReadCount();
        const int32_t minimum = archive.ReadCount();
        const int32_t maximum = archive.ReadU8();
        const bool complain = archive.ReadBool();
        const int32_t stored =
            archive.ReadCountMinMax(scratch, available, minimum, maximum, complain);
        Check(stored >= 0 && stored <= maximum);
        return stored > 0 ? scratch[stored - 1] : 0;
    }
    case Step::kVersion: {
        const int32_t own = archive.ReadCount();
        const int32_t oldest = archive.ReadCount();
        int32_t version = 0;
        return archive.ReadVersionGet(own, oldest, version) ? 1 : 0;
    }
    case Step::kSubVersion: {
        const int32_t own = archive.ReadCount();
        const int32_t oldest = archive.ReadCount();
        int32_t version = 0;
        return archive.ReadSubVersionGet(own, oldest, version) ? 1 : 0;
    }
    case Step::kError:
        return ReadErrorRecord(archive);
    case Step::kSkip: {
        // Callers skip at least as many bytes as they need, never more than they allow.
        const int32_t maximum = archive.ReadCount();
        const int32_t minimum = std::min(archive.ReadCount(), maximum);
        const int32_t skipped = archive.SkipRaw(minimum, maximum);
        Check(skipped >= 0 && skipped <= std::max(maximum, 0));
        return static_cast<uint32_t>(skipped);
    }
    case Step::kRaw: {
        const int32_t minimum = archive.ReadCount();
        const int32_t maximum = std::clamp(archive.ReadCount(), 0, kScratchBytes);
        const int32_t read = archive.ReadRaw(scratch, minimum, maximum);
        Check(read >= 0 && read <= maximum);
        return read > 0 ? scratch[read - 1] : 0;
    }
    case Step::kSeek:
        return static_cast<uint32_t>(archive.Seek(static_cast<int32_t>(archive.ReadU32())));
    case Step::kFill: {
        const int32_t count = archive.ReadCount();
        const int32_t available = archive.FillReadBuffer(count);
        Check(available == archive.GetReadAvail());
        const uint8_t* cursor = archive.GetReadCursor();
        uint32_t sum = 0;
        for (int32_t i = 0; i < available; ++i) {
            sum += cursor[i];
        }
        return sum;
    }
    case Step::kStepCount:
        break;
    }
    return 0;
}

/// Whether an archive that can seek keeps its position within its size (the memory and the
/// enciphered archives clamp seeks; a file may be positioned past its end, as Win32 allows).
enum class Positions : uint8_t { kWithinSize, kPastEndAllowed };

/// Runs the script the archive's data holds, from its position.
inline uint32_t RunScript(LArchiveBase& archive, Positions positions = Positions::kWithinSize) {
    uint32_t sum = 0;
    int32_t afterError = 0;
    for (int32_t i = 0; i < kMaxSteps && afterError <= kStepsAfterError; ++i) {
        const auto step =
            static_cast<Step>(archive.ReadU8() % static_cast<uint8_t>(Step::kStepCount));
        sum += RunStep(archive, step);
        if (positions == Positions::kWithinSize && archive.CanSeek() && !archive.HasError()) {
            const int32_t position = archive.Tell();
            Check(position >= 0 && position <= archive.GetSize());
        }
        if (archive.HasError()) {
            ++afterError;
        }
    }
    return sum;
}

} // namespace fuzz
