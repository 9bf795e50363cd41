// Fuzz target: a laser-preview stream played through the Super Preview window's play-list (an
// opened window drawing with llvmpipe, on manual clocks, with the null sound device): opened as
// one to four entries, then driven by a script of frames, seeks, steps, file steps, pauses and
// closes, which runs the end-of-stream rule at every frame.
//
// Input: a list byte (bits 0-1: entries - 1; bit 2: paused before the first entry opens), a step
// count n (the byte modulo 33), n steps of 5 bytes (below), then the payload, which the target
// enciphers behind a plain head into a whole stream file under the default key.
//
// A step: an op byte and a 32-bit little-endian value v. Op modulo 10: 0 a frame after v modulo
// 2^21 microseconds; 1 an absolute seek to the stream's start + v milliseconds (op bit 7: clamped,
// bit 6: external); 2 a relative seek of v milliseconds (the same bits); 3 Step(v & 0x6F); 4 a seek
// to the fraction v / 2^16 - 1; 5 play or pause; 6 the next (v bit 0) or previous file, at its end
// with v bit 1; 7 closing the current file; 8 stop; 9 the file added once more.
//
// Checked: the play-list never holds more entries than were added; with a stream open its entry
// is in the play-list and without one the index is -1; position and available part lie in 0..1;
// every step returns (a stream at an end when it opens, or a list of them, must neither recurse
// nor keep opening files).

#include "platform/controls/MessageBox.h"
#include "platform/user/MessageQueue.h"
#include "platform/user/Window.h"
#include "platform/win/RegistryBackend.h"
#include "previewwindow/LSuperPreview.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/FuzzFile.h"
#include "tests/fuzz/LpvFuzzFile.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace {

constexpr int32_t kMaxPlaybackSteps = 32;
constexpr size_t kPlaybackStepBytes = 5;

uint32_t& PlaybackMicroseconds() {
    static uint32_t now = 5'000'000;
    return now;
}
uint32_t ReadPlaybackMicroseconds() {
    return PlaybackMicroseconds();
}
int& PlaybackTicks() {
    static int ticks = 1000;
    return ticks;
}
int ReadPlaybackTicks() {
    return PlaybackTicks();
}

class PlaybackBoxes final : public MessageBoxResponder {
public:
    int Answer(const char* /*text*/, const char* /*caption*/, UINT /*type*/) override {
        return IDOK;
    }
};

struct PlaybackHarness {
    PlaybackBoxes boxes;
    std::unique_ptr<LSuperPreview> window;

    PlaybackHarness() {
        // The default key: a registry store without a key setting.
        static_cast<void>(SetRegistryBackend(MakeMemoryRegistryBackend()));
        static_cast<void>(SetMessageBoxResponder(&boxes));
        window = std::make_unique<LSuperPreview>(false);
        window->FrameClock().SetTickSource(&ReadPlaybackTicks);
        window->Player().Playback().SetMicrosecondSource(&ReadPlaybackMicroseconds);
        window->Player().Sound().SetDevice("null");
        RECT rect{0, 0, 32, 24};
        AdjustWindowRectEx(&rect, WS_POPUP | WS_OVERLAPPEDWINDOW, FALSE, 0);
        fuzz::Check(window->Open(nullptr, &rect));
    }
};

PlaybackHarness& Harness() {
    static PlaybackHarness harness;
    return harness;
}

// Runs the messages posted so far (the failure of a stream found while drawing).
void PumpPlayback() {
    MSG message{};
    MessagePass pass;
    while (pass.Next(&message) != FALSE) {
        DispatchMessageA(&message);
    }
}

int64_t Milliseconds(uint32_t value) {
    return int64_t{static_cast<int32_t>(value)} * 1000;
}

void RunStep(LSuperPreview& window, uint8_t op, uint32_t value, const std::string& path) {
    const bool clamp = (op & 0x80) != 0;
    const bool external = (op & 0x40) != 0;
    switch (op % 10) {
    case 0:
        PlaybackMicroseconds() += value % (1U << 21);
        PlaybackTicks() += 1;
        window.RedrawNow();
        break;
    case 1: {
        int64_t target = 0;
        if (__builtin_add_overflow(window.Player().Playback().Stream().GetStartTime(),
                                   Milliseconds(value), &target)) {
            target = value < 0x80000000U ? INT64_MAX : INT64_MIN;
        }
        static_cast<void>(window.Player().Seek(target, true, clamp, external));
        break;
    }
    case 2:
        static_cast<void>(window.Player().Seek(Milliseconds(value), false, clamp, external));
        break;
    case 3:
        static_cast<void>(window.Player().Step(static_cast<int>(value & 0x6F)));
        break;
    case 4:
        window.SeekFraction(static_cast<float>(value) / 65536.0F - 1.0F);
        break;
    case 5:
        window.TogglePlayPause();
        break;
    case 6:
        static_cast<void>(window.Player().StepFile((value & 1) != 0, (value & 2) != 0));
        break;
    case 7:
        window.Player().CloseCurrentFile();
        break;
    case 8:
        window.Stop();
        break;
    default:
        static_cast<void>(window.Player().AddFile(path.c_str()));
        break;
    }
    PumpPlayback();
}

void CheckPlayback(const LSuperPreview& window, int added) {
    const LPreviewPlayback& play = window.Player().Playback();
    const int count = window.Player().GetPlayListCount();
    fuzz::Check(count >= 0 && count <= added);
    const int index = play.PlayList().CurrentIndex();
    if (play.IsOpen()) {
        fuzz::Check(index >= 0 && index < count && play.IsReady());
    } else {
        fuzz::Check(index == -1 && !play.IsReady());
    }
    fuzz::Check(play.Position() >= 0.0F && play.Position() <= 1.0F);
    fuzz::Check(play.Available() >= 0.0F && play.Available() <= 1.0F);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    const int entries = (data[0] & 3) + 1;
    const bool paused = (data[0] & 4) != 0;
    const int32_t steps = data[1] % (kMaxPlaybackSteps + 1);
    const size_t header = 2 + static_cast<size_t>(steps) * kPlaybackStepBytes;
    if (size < header) {
        return 0;
    }
    const XAString<char> file = fuzz::LpvFileOf(data + header, static_cast<int32_t>(size - header));
    const std::string& path =
        fuzz::WriteInputFile(reinterpret_cast<const uint8_t*>(file.CStr()),
                             static_cast<size_t>(file.GetLength()), "play.lpv");

    LSuperPreview& window = *Harness().window;
    window.Player().ClosePlayback(true);
    if (paused) {
        // Pausing needs a stream: the first entry opens, pauses and opens again as the list's.
        static_cast<void>(window.Player().AddFile(path.c_str()));
        window.Pause();
        window.Player().CloseCurrentFile();
    }
    int added = 0;
    for (int i = 0; i < entries; ++i) {
        static_cast<void>(window.Player().AddFile(path.c_str()));
        ++added;
        PumpPlayback();
        CheckPlayback(window, added);
    }
    for (int32_t i = 0; i < steps; ++i) {
        const uint8_t* step = data + 2 + static_cast<size_t>(i) * kPlaybackStepBytes;
        const uint32_t value =
            static_cast<uint32_t>(step[1]) | (static_cast<uint32_t>(step[2]) << 8) |
            (static_cast<uint32_t>(step[3]) << 16) | (static_cast<uint32_t>(step[4]) << 24);
        if (step[0] % 10 == 9) {
            ++added;
        }
        RunStep(window, step[0], value, path);
        CheckPlayback(window, added);
    }
    window.Player().ClosePlayback(true);
    PumpPlayback();
    return 0;
}
