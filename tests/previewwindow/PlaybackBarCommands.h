#pragma once

// For the playback bar's tests: a command target that notes each command it is given, and the
// screen points of a drag of the slider's thumb to its middle.

#include "platform/controls/CommonControls.h"
#include "platform/user/Window.h"
#include "previewwindow/LSuperPreviewPlaybackCallback.h"

#include <string>
#include <utility>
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

/// Where a drag of `slider`'s thumb starts (the thumb's centre) and ends (the slider's middle),
/// in screen coordinates.
inline std::pair<POINT, POINT> PlaybackBarThumbToMiddle(HWND slider) {
    RECT thumb{};
    SendMessageA(slider, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    RECT client{};
    GetClientRect(slider, &client);
    POINT from{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2};
    POINT to{(client.left + client.right) / 2, from.y};
    ClientToScreen(slider, &from);
    ClientToScreen(slider, &to);
    return {from, to};
}

} // namespace preview_window_test
