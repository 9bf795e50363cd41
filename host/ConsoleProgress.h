#pragma once

// The host's progress display on stderr (see ConsoleProgress).

#include "host/SceneImport.h"
#include "platform/host/Renderer.h"
#include "platform/win/Win32Types.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace host {

/// Hears where a render is, besides the console: the host's windows show it.
class RenderWatcher {
public:
    /// Host frame `frame`, the `index`-th of the render's `count` (from 0), starts.
    virtual void FrameStarts(int64_t index, int64_t count, int frame) = 0;

    /// The host frame that started last is rendered and written.
    virtual void FrameDone() {}

    /// The renderer names the step it is at (its progress title: "Rendering failed! Retry 3...").
    virtual void StepNamed(const std::string& step) { static_cast<void>(step); }

    /// How long the render has waited for the user so far, held by a box or a dialog it raised
    /// (the rate and the time left leave it out).
    virtual std::chrono::steady_clock::duration TimeHeld() { return {}; }

    /// Asked between host frames, and by the renderer between its own steps within one (its
    /// laser frames: a host frame may hold thousands): whether the user asked the render to stop
    /// (it then stops at once, the host frame under way unmade). A watcher with windows runs
    /// their messages here.
    virtual bool StopAsked() { return false; }

protected:
    ~RenderWatcher() = default;
};

/// The host's progress display. On a terminal one line redrawn in place: while a file is
/// imported, what the import does and for how long; while a render runs, a bar of the frames
/// done with the rate and the time left, and the renderer's step. Off a terminal (a pipe, a log
/// file) one line per rendered host frame, and the renderer's warnings (the steps that say that
/// something failed, such as a retry) as they come; the renderer's other steps, which repeat
/// for every laser frame, are not written there.
class ConsoleProgress final : public RendProgressCallback {
public:
    ConsoleProgress(std::FILE* err, bool quiet);
    ~ConsoleProgress() override { Finish(); }

    /// The import of `file` is at `stage`: redrawn on a terminal, a few times a second.
    void Importing(const std::string& file, ImportStage stage);

    /// A render of `count` host frames starts.
    void Start(int64_t count);

    /// Host frame `frame`, the `index`-th of the render (from 0), starts.
    void Frame(int64_t index, int frame);

    /// The current host frame is rendered and written.
    void FrameDone();

    void SetTitle(const char* text) override;

    /// Asked by the renderer at its steps: RENDPROG_ABORT once a stop signal came or the
    /// watcher said that the user asked the render to stop, else RENDPROG_CONTINUE. The watcher
    /// is asked at most every kAskEveryMs after its last answer, however often the renderer
    /// asks and however long it took to answer.
    int Progress(int, int) override;

    /// Ends the line drawn on a terminal, and with it the import's or the render's display.
    void Finish();

    void SetSceneStats(int, int, int, int, int) override {}

    /// Makes `watcher` hear the render's frames from now on; null: none. It must outlive its use.
    void SetWatcher(RenderWatcher* watcher) noexcept {
        this->watcher = watcher;
        asked = false;
        stopHeard = false;
    }

    /// Whether the watcher (when there is one) says that the user asked the render to stop.
    bool StopAsked() { return watcher != nullptr && watcher->StopAsked(); }

private:
    using Clock = std::chrono::steady_clock;

    /// How often the line on a terminal is redrawn at most, between frames.
    static constexpr Clock::duration kRedrawEvery = std::chrono::milliseconds(100);
    /// How often the renderer's steps ask the watcher at most, in milliseconds of timeGetTime:
    /// its windows run their messages then, and a Cancel is heard within this time.
    static constexpr DWORD kAskEveryMs = 50;
    /// The width of the bar, in characters.
    static constexpr int kBarWidth = 20;

    static double Seconds(Clock::duration span) {
        return std::chrono::duration<double>(span).count();
    }

    /// The render's rate in host frames a second of wall time (less the watcher's TimeHeld), and
    /// the time its frames left take at that rate; dashes before a frame is done.
    std::string RateAndTimeLeft();

    Clock::duration TimeHeld() {
        return watcher != nullptr ? watcher->TimeHeld() : Clock::duration();
    }

    void Drawn(Clock::time_point now);

    /// Redraws the render's line on a terminal: at once when `now`, else a few times a second.
    void Draw(bool now);

    char Spinner() { return "|/-\\"[spin++ % 4]; }

    std::FILE* err;
    bool quiet;
    bool terminal;
    bool drawn = false;
    Clock::time_point lastDrawn;
    unsigned spin = 0;
    // The import
    Clock::time_point importStart;
    ImportStage importStage = ImportStage::kReading;
    // The render
    Clock::time_point renderStart;
    Clock::duration heldAtStart{};
    Clock::time_point frameStart;
    Clock::duration heldAtFrameStart{};
    int64_t count = 0;
    int64_t done = 0;
    int64_t index = 0;
    int frame = 0;
    std::string title;
    RenderWatcher* watcher = nullptr;
    // Whether and when (timeGetTime) the renderer's steps asked the watcher last, and whether it
    // said stop then.
    bool asked = false;
    DWORD lastAsked = 0;
    bool stopHeard = false;
};

} // namespace host
