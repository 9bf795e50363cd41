#pragma once

// A command target for the playback bar's tests that notes each command it is given.

#include "previewwindow/LSuperPreviewPlayback.h"

#include <string>
#include <vector>

namespace preview_window_test {

/// The commands the bar gave, one line each ("seek 0.500000", "play", "forward", ...).
class PlaybackBarCommands final : public LSuperPreviewPlaybackCallback {
public:
    void SeekFraction(float fraction) override {
        calls.push_back("seek " + std::to_string(fraction));
    }
    void Play() override { calls.emplace_back("play"); }
    void Pause() override { calls.emplace_back("pause"); }
    void TogglePlayPause() override { calls.emplace_back("toggle"); }
    void Stop() override { calls.emplace_back("stop"); }
    void StepBackward() override { calls.emplace_back("back"); }
    void StepForward() override { calls.emplace_back("forward"); }
    void PreviousFile() override { calls.emplace_back("prev"); }
    void NextFile() override { calls.emplace_back("next"); }
    void ToggleMute() override { calls.emplace_back("mute"); }

    std::vector<std::string> calls;
};

} // namespace preview_window_test
