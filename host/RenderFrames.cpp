/*
 * Converts a render's frame selection between three forms: the host's render settings, a fixed
 * 16-byte block, and a walk of evenly spaced times that the text form also builds on. Values from
 * the host are forced into the valid ranges, whereas values from bytes are refused when they break
 * them. Times are in ticks throughout and become frame numbers only in the text.
 */
#include "host/RenderFrames.h"

#include "platform/host/Interface.h"

#include <algorithm>

namespace host {
namespace {

void PutU32(uint8_t* to, uint32_t value) {
    for (int b = 0; b < 4; ++b) {
        // The shift picks the byte by value, so the order is little-endian on every machine.
        to[b] = static_cast<uint8_t>(value >> (8 * b));
    }
}

uint32_t GetU32(const uint8_t* from) {
    uint32_t value = 0;
    for (int b = 3; b >= 0; --b) {
        // Starts at the top byte, so from[0] ends up lowest: 10 27 00 00 in hex gives 0x2710,
        // which is 10000.
        value = (value << 8) | from[b];
    }
    return value;
}

/// "1st", "2nd", "3rd", "4th", "11th", "21st".
std::string Ordinal(int n) {
    const int tens = n % 100;
    const char* suffix = "th";
    // 11 to 13 keep "th" in every hundred: 111 leaves 11 and gives "111th", while 121 leaves 21
    // and gives "121st".
    if (tens < 11 || tens > 13) {
        switch (n % 10) {
        case 1:
            suffix = "st";
            break;
        case 2:
            suffix = "nd";
            break;
        case 3:
            suffix = "rd";
            break;
        default:
            break;
        }
    }
    return std::to_string(n) + suffix;
}

} // namespace

bool RenderFrames::Valid() const {
    // The kind is compared value by value because FromBytes casts a raw number to it, which may
    // match no enumerator.
    const bool knownKind = kind == Kind::kCurrent || kind == Kind::kRange || kind == Kind::kFrames;
    return knownKind && first <= last && nth >= 1 && nth <= kMaxRenderNth;
}

RenderFrames RenderFrames::FromHost() {
    const Interface* core = GetCOREInterface();
    RenderFrames frames;
    switch (core->GetRendTimeType()) {
    case REND_TIMESEGMENT:
        frames.kind = Kind::kRange;
        break;
    case REND_TIMERANGE:
        frames.kind = Kind::kFrames;
        break;
    // Any other host time type also reads as the current frame, so a later ToHost writes
    // REND_TIMESINGLE for it.
    default:
        frames.kind = Kind::kCurrent;
        break;
    }
    frames.first = core->GetRendStart();
    // An end before the start collapses to the start: 100 to 0 becomes 100 to 100, which Valid
    // accepts.
    frames.last = std::max(core->GetRendEnd(), frames.first);
    frames.nth = std::clamp(core->GetRendNThFrame(), 1, kMaxRenderNth);
    return frames;
}

void RenderFrames::ToHost() const {
    Interface* core = GetCOREInterface();
    switch (kind) {
    case Kind::kCurrent:
        core->SetRendTimeType(REND_TIMESINGLE);
        break;
    case Kind::kRange:
        core->SetRendTimeType(REND_TIMESEGMENT);
        break;
    case Kind::kFrames:
        core->SetRendTimeType(REND_TIMERANGE);
        break;
    }
    core->SetRendStart(first);
    core->SetRendEnd(last);
    core->SetRendNThFrame(nth);
}

std::array<uint8_t, kRenderFramesBytes> RenderFrames::Bytes() const {
    std::array<uint8_t, kRenderFramesBytes> bytes{};
    PutU32(bytes.data(), static_cast<uint32_t>(kind));
    // Negative ticks wrap to their two's complement pattern, and the cast in FromBytes brings them
    // back.
    PutU32(bytes.data() + 4, static_cast<uint32_t>(first));
    PutU32(bytes.data() + 8, static_cast<uint32_t>(last));
    PutU32(bytes.data() + 12, static_cast<uint32_t>(nth));
    return bytes;
}

bool RenderFrames::FromBytes(const uint8_t* bytes, std::size_t size, RenderFrames& frames,
                             std::string& error) {
    if (size != kRenderFramesBytes) {
        error = "the render's frames take " + std::to_string(kRenderFramesBytes) + " bytes, not " +
                std::to_string(size);
        return false;
    }
    RenderFrames read;
    const uint32_t kind = GetU32(bytes);
    read.kind = static_cast<Kind>(kind);
    read.first = static_cast<TimeValue>(GetU32(bytes + 4));
    read.last = static_cast<TimeValue>(GetU32(bytes + 8));
    const uint32_t nth = GetU32(bytes + 12);
    // A step above the limit might turn negative as an int, so it becomes 0, which Valid refuses;
    // the error still names the number read.
    read.nth = nth > static_cast<uint32_t>(kMaxRenderNth) ? 0 : static_cast<int>(nth);
    if (!read.Valid()) {
        error = "the render's frames are damaged (kind " + std::to_string(kind) + ", ticks " +
                std::to_string(read.first) + " to " + std::to_string(read.last) + ", every " +
                std::to_string(nth) + ")";
        return false;
    }
    frames = read;
    return true;
}

FrameWalk RenderFrames::Walk(Interval range, TimeValue now) const {
    // 64 bits keep the subtraction below from overflowing when the two times lie far apart.
    int64_t from = now;
    int64_t to = now;
    if (kind == Kind::kRange) {
        from = range.Start();
        to = range.End();
    } else if (kind == Kind::kFrames) {
        from = first;
        to = last;
    }
    FrameWalk walk;
    walk.first = from;
    walk.step = std::max<int64_t>(1, int64_t{GetTicksPerFrame()} * std::max(nth, 1));
    // The division drops the part step at the end: frames 0 to 35 by 10 give 3 + 1 = 4 times, the
    // last at frame 30. A reversed range yields its start alone.
    walk.count = to >= from ? (to - from) / walk.step + 1 : 1;
    return walk;
}

std::string RenderFramesText(const RenderFrames& frames, Interval range, TimeValue now) {
    const int64_t tpf = GetTicksPerFrame();
    const FrameWalk walk = frames.Walk(range, now);
    // Also taken by a range shorter than its step, such as 0 to 5 by 10, so no step is named.
    if (walk.count == 1) {
        return "frame " + std::to_string(walk.first / tpf) + " (1 frame)";
    }
    std::string text =
        "frames " + std::to_string(walk.first / tpf) + " to " + std::to_string(walk.Last() / tpf);
    if (frames.nth > 1) {
        text += ", every " + Ordinal(frames.nth);
    }
    return text + " (" + std::to_string(walk.count) + " frames)";
}

} // namespace host
