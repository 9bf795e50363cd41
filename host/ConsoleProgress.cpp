#include "host/ConsoleProgress.h"

#include "host/CommandChecks.h"
#include "platform/win/Time.h"

#include <algorithm>
#include <filesystem>
#include <unistd.h>

namespace host {

ConsoleProgress::ConsoleProgress(std::FILE* err, bool quiet)
    : err(err), quiet(quiet), terminal(isatty(fileno(err)) != 0) {}

void ConsoleProgress::Importing(const std::string& file, ImportStage stage) {
    if (quiet || !terminal) {
        return;
    }
    const Clock::time_point now = Clock::now();
    if (importStart == Clock::time_point()) {
        importStart = now;
    }
    if (drawn && now - lastDrawn < kRedrawEvery && stage == importStage) {
        return;
    }
    importStage = stage;
    std::fprintf(err, "\r%c importing '%s': %s, %.0f s\x1b[K", Spinner(),
                 std::filesystem::path(file).filename().c_str(),
                 stage == ImportStage::kReading ? "reading the file" : "building the scene",
                 Seconds(now - importStart));
    Drawn(now);
}

void ConsoleProgress::Start(int64_t count) {
    Finish();
    this->count = count;
    done = 0;
    renderStart = Clock::now();
    heldAtStart = TimeHeld();
    asked = false;
    stopHeard = false;
}

void ConsoleProgress::Frame(int64_t index, int frame) {
    this->index = index;
    this->frame = frame;
    frameStart = Clock::now();
    heldAtFrameStart = TimeHeld();
    title.clear();
    Draw(true);
    if (watcher != nullptr) {
        watcher->FrameStarts(index, count, frame);
    }
}

void ConsoleProgress::FrameDone() {
    done = index + 1;
    if (watcher != nullptr) {
        watcher->FrameDone();
    }
    if (quiet) {
        return;
    }
    if (terminal) {
        Draw(true);
        return;
    }
    std::fprintf(err, "frame %d (%lld of %lld) rendered in %.2f s; %s\n", frame,
                 static_cast<long long>(index + 1), static_cast<long long>(count),
                 Seconds(Clock::now() - frameStart - (TimeHeld() - heldAtFrameStart)),
                 RateAndTimeLeft().c_str());
    std::fflush(err);
}

void ConsoleProgress::SetTitle(const char* text) {
    title = text != nullptr ? text : "";
    if (watcher != nullptr) {
        watcher->StepNamed(title);
    }
    if (quiet) {
        return;
    }
    if (terminal) {
        Draw(false);
    } else if (title.find("failed") != std::string::npos) {
        std::fprintf(err, "frame %d (%lld of %lld): %s\n", frame, static_cast<long long>(index + 1),
                     static_cast<long long>(count), title.c_str());
        std::fflush(err);
    }
}

int ConsoleProgress::Progress(int, int) {
    Draw(false);
    // A stop signal, or the user's Cancel in the host's windows, ends the render at the
    // renderer's next step, not only between host frames. The renderer asks at every laser
    // frame, thousands in a host frame paced by the laser's output; the windows are asked a few
    // times a second, which hears a Cancel as soon as a person sees it taken.
    if (StopSignals::Caught() != 0 || stopHeard) {
        return RENDPROG_ABORT;
    }
    if (watcher != nullptr && (!asked || timeGetTime() - lastAsked >= kAskEveryMs)) {
        stopHeard = watcher->StopAsked();
        // Counted from the windows' turn's end: a long turn (they ran their messages) is no time
        // the render went on in, and the next steps render before the windows are asked again.
        asked = true;
        lastAsked = timeGetTime();
    }
    return stopHeard ? RENDPROG_ABORT : RENDPROG_CONTINUE;
}

void ConsoleProgress::Finish() {
    if (drawn) {
        std::fputc('\n', err);
        std::fflush(err);
        drawn = false;
    }
    importStart = Clock::time_point();
    count = 0;
}

std::string ConsoleProgress::RateAndTimeLeft() {
    // The time the render waited for the user (a box, a dialog) is no time it took.
    const double elapsed = Seconds(Clock::now() - renderStart - (TimeHeld() - heldAtStart));
    if (done <= 0 || elapsed <= 0.0) {
        return "-- frames/s, --:--:-- left";
    }
    const double rate = static_cast<double>(done) / elapsed;
    const double left = static_cast<double>(count - done) / rate;
    const auto whole = static_cast<long long>(std::min(left, 359999.0) + 0.5);
    char text[64];
    std::snprintf(text, sizeof text, "%.*f frames/s, %lld:%02lld:%02lld left", rate < 10.0 ? 2 : 1,
                  rate, whole / 3600, whole / 60 % 60, whole % 60);
    return text;
}

void ConsoleProgress::Drawn(Clock::time_point now) {
    std::fflush(err);
    drawn = true;
    lastDrawn = now;
}

void ConsoleProgress::Draw(bool now) {
    if (quiet || !terminal || count <= 0) {
        return;
    }
    const Clock::time_point at = Clock::now();
    if (!now && drawn && at - lastDrawn < kRedrawEvery) {
        return;
    }
    const int filled =
        static_cast<int>(std::clamp<int64_t>(done * kBarWidth / count, 0, kBarWidth));
    std::fprintf(err, "\r[%s%s] %lld/%lld %s  %c frame %d: %.40s\x1b[K",
                 std::string(filled, '#').c_str(), std::string(kBarWidth - filled, '.').c_str(),
                 static_cast<long long>(done), static_cast<long long>(count),
                 RateAndTimeLeft().c_str(), Spinner(), frame, title.c_str());
    Drawn(at);
}

} // namespace host
