#pragma once

// The host's render time output (RenderFrames): which frames a render makes. The host keeps it in
// its interface (Interface::GetRendTimeType with the range and the frame step) as a scene
// description's `render frames` and `nth` give it; the Render Setup window shows and changes it,
// a saved scene keeps it (kRenderFramesChunk), and the File menu's render names it.
//
// The byte form of a saved scene's chunk, 16 bytes, each value 32 bits little-endian:
//
//     u32 kind     0 the current frame, 1 the animation range, 2 the range that follows
//     i32 first    the range's first time, in ticks
//     i32 last     the range's last time, in ticks (not before `first`)
//     u32 nth      every nth frame is rendered, 1 to kMaxRenderNth

#include "platform/host/Time.h"

#include <array>
#include <cstdint>
#include <string>

namespace host {

/// The largest frame step the host takes (the description's `nth` too).
inline constexpr int kMaxRenderNth = 100000;

/// The size of a render time output's chunk.
inline constexpr std::size_t kRenderFramesBytes = 16;

/// The times a render makes, walked, never listed: `count` times from `first`, `step` ticks
/// apart. The last is the last frame made, which a range need not end on.
struct FrameWalk {
    int64_t first = 0;
    int64_t step = 1;
    int64_t count = 1;

    TimeValue At(int64_t i) const { return static_cast<TimeValue>(first + i * step); }
    TimeValue Last() const { return At(count - 1); }
};

/// Which frames a render makes.
///
/// Invariant of a valid one (Valid): `kind` is one of the three, `first` <= `last` and `nth` lies
/// in 1 to kMaxRenderNth.
struct RenderFrames {
    enum class Kind : uint32_t {
        kCurrent = 0, ///< the current frame
        kRange = 1,   ///< every frame of the animation range
        kFrames = 2,  ///< the frames from `first` to `last`
    };

    Kind kind = Kind::kCurrent;
    TimeValue first = 0;
    TimeValue last = 0;
    int nth = 1;

    bool operator==(const RenderFrames&) const = default;

    /// Whether the invariant holds.
    [[nodiscard]] bool Valid() const;

    /// The times of these frames: the animation range `range` stands for kRange and `now` for
    /// kCurrent; a step of `nth` frames at the host's frame rate.
    [[nodiscard]] FrameWalk Walk(Interval range, TimeValue now) const;

    /// The host's render time output as its interface holds it now.
    static RenderFrames FromHost();

    /// Makes this the host's render time output (the range is set for kFrames only, so that a
    /// range given once stays for when the user picks it again).
    void ToHost() const;

    /// The chunk's bytes (see above).
    [[nodiscard]] std::array<uint8_t, kRenderFramesBytes> Bytes() const;

    /// Reads a chunk's `size` bytes into `frames`; false with `error` set when the size is not
    /// kRenderFramesBytes or the values break the invariant (`frames` is then unchanged).
    static bool FromBytes(const uint8_t* bytes, std::size_t size, RenderFrames& frames,
                          std::string& error);
};

/// What a render of `frames` makes, in frames at the host's frame rate: "frame 5" for the current
/// frame 5, "frames 0 to 30", with ", every 10th" for a step and " (4 frames)" for the count; the
/// frames named are the first and the last made (Walk), as the console names them: "frames 0 to
/// 30, every 10th" for a range 0 to 35. The animation range `range` stands for kRange and `now`
/// for kCurrent.
std::string RenderFramesText(const RenderFrames& frames, Interval range, TimeValue now);

} // namespace host
