#pragma once

// Fakes of what the conversion engine uses from outside: a clock the tests move by hand, a
// controller link that records every request (and can refuse, fail or hold them), a Super Preview
// hand-off that records what it got, and a pass table of recording stubs.

#include "conversion/engine/CvtPassTable.h"
#include "conversion/engine/LCvtLink.h"
#include "conversion/engine/LSuperPreviewHandOffInterface.h"
#include "conversion/passes/LCvtClock.h"
#include "conversion/passes/LCvtCtx.h"
#include "conversion/picture/LPic.h"
#include "conversion/picture/PicRecord.h"
#include "conversion/record/LCvtPars.h"
#include "system/archive/CError.h"
#include "system/base/XRef.h"
#include "system/tasks/LTimerEvent.h"
#include "tests/support/Gate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

/// Every pass switch off and no output: only the passes that always run remain.
inline void SetQuietPars(LCvtPars& p) {
    p.o_map_black_to_white = true;
    p.o_clip_explicit = false;
    p.o_overlap_removal = false;
    p.o_recombine = false;
    p.o_recombine2 = false;
    p.o_recombine_ignore_color = false;
    p.o_touchup_blanks_enable_vec = false;
    p.o_to_dot = false;
    p.o_dist_thin = false;
    p.o_straighten = false;
    p.o_keep_right = false;
    p.o_smoothing = false;
    p.o_deanchor_by_angle = false;
    p.o_anchor3d_by_angle = false;
    p.o_anchor_by_angle = false;
    p.o_anchor_by_scansim = false;
    p.o_max_anchor_min_max = false;
    p.o_reshuffle_cc = false;
    p.o_straighten_late = false;
    p.o_optimize_blanking = false;
    p.o_reshuffle_pic = false;
    p.o_animation_korrelation = false;
    p.o_sort_to_ref = false;
    p.o_overlap_cc = false;
    p.o_smart_interpolate = false;
    p.o_softblank = false;
    p.o_point_limit_min = false;
    p.o_auto_maximize = false;
    p.o_time_limit_en = false;
    p.o_local_write = false;
    p.o_zdv_display = false;
    p.o_zdv_tavro = false;
    p.o_zdv_memory = false;
}

/// A clock that stands still until a test moves it. Timers fire on the thread that moves the
/// clock past their due tick.
class FakeCvtClock final : public LCvtClockInterface {
public:
    int32_t GetTicks() override {
        std::lock_guard lock(m_mutex);
        ++m_reads;
        m_changed.notify_all();
        return m_now;
    }

    bool StartTimer(LTimerEvent& event, int32_t delay, LTimerCallbackInterface* callback) override {
        {
            std::lock_guard lock(m_mutex);
            Remove(event);
            m_delays.push_back(delay);
            if (delay > 0) {
                m_timers.push_back({&event, m_now + delay, callback});
                return true;
            }
        }
        callback->OnTimer();
        return true;
    }

    void CancelTimer(LTimerEvent& event) override {
        std::lock_guard lock(m_mutex);
        Remove(event);
        ++m_cancels;
    }

    /// Moves the clock on by `ticks` and fires every timer that falls due.
    void Advance(int32_t ticks) {
        std::vector<LTimerCallbackInterface*> due;
        {
            std::lock_guard lock(m_mutex);
            m_now += ticks;
            for (auto it = m_timers.begin(); it != m_timers.end();) {
                if (it->due <= m_now) {
                    due.push_back(it->callback);
                    it = m_timers.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (LTimerCallbackInterface* callback : due) {
            callback->OnTimer();
        }
    }

    /// Waits until the clock has been read `n` times in all.
    void WaitForReads(int n) {
        std::unique_lock lock(m_mutex);
        ASSERT_TRUE(
            m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_reads >= n; }));
    }

    std::vector<int32_t> Delays() {
        std::lock_guard lock(m_mutex);
        return m_delays;
    }
    int PendingTimers() {
        std::lock_guard lock(m_mutex);
        return static_cast<int>(m_timers.size());
    }
    int Cancels() {
        std::lock_guard lock(m_mutex);
        return m_cancels;
    }

private:
    struct Timer {
        LTimerEvent* event;
        int32_t due;
        LTimerCallbackInterface* callback;
    };

    void Remove(LTimerEvent& event) {
        std::erase_if(m_timers, [&](const Timer& t) { return t.event == &event; });
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    int32_t m_now = 1000;
    int m_reads = 0;
    int m_cancels = 0;
    std::vector<Timer> m_timers;
    std::vector<int32_t> m_delays;
};

/// One frame request as the fake controller received it.
struct SentFrame {
    std::string device;
    std::vector<PicRecord> records;
    bool withColors = false;
    int32_t pointEstimate = 0;
    bool display = false;
    bool editor = false;
    bool memory = false;
    std::string catalogueName;
    std::string pictureName;
    bool noWait = false;
};

/// The controller behind the fake link: records connects, frames, disconnects and shutdowns, and
/// answers as the test says. Thread-safe.
class FakeController {
public:
    /// Controllers that Connect finds; any other name fails with "Cannot connect to ZDV!".
    void SetReachable(std::vector<std::string> devices) {
        std::lock_guard lock(m_mutex);
        m_reachable = std::move(devices);
    }
    /// Frame requests fail with "Frame refused" while set.
    void SetFailFrames(bool fail) {
        std::lock_guard lock(m_mutex);
        m_failFrames = fail;
    }
    /// Frame requests wait for `gate` while it is set (null: they do not wait). `entered` opens
    /// when the first held request has arrived.
    void HoldFrames(Gate* gate) {
        std::lock_guard lock(m_mutex);
        m_hold = gate;
    }
    Gate entered;

    bool Connect(const std::string& device, CError& r_error) {
        std::lock_guard lock(m_mutex);
        m_events.push_back("connect " + device);
        if (std::find(m_reachable.begin(), m_reachable.end(), device) == m_reachable.end()) {
            r_error.SetError("Cannot connect to ZDV!", 1010);
            return false;
        }
        return true;
    }

    bool Send(SentFrame frame) {
        Gate* hold = nullptr;
        {
            std::lock_guard lock(m_mutex);
            hold = m_hold;
        }
        if (hold != nullptr) {
            entered.Open();
            hold->Wait();
        }
        std::lock_guard lock(m_mutex);
        m_events.push_back("frame " + frame.device);
        m_frames.push_back(std::move(frame));
        m_changed.notify_all();
        return !m_failFrames;
    }

    void Note(const std::string& event) {
        std::lock_guard lock(m_mutex);
        m_events.push_back(event);
        m_changed.notify_all();
    }

    /// Waits until `n` frames have arrived.
    void WaitForFrames(std::size_t n) {
        std::unique_lock lock(m_mutex);
        ASSERT_TRUE(m_changed.wait_for(lock, std::chrono::seconds(30),
                                       [&] { return m_frames.size() >= n; }));
    }
    /// Waits until `event` has happened.
    void WaitForEvent(const std::string& event) {
        std::unique_lock lock(m_mutex);
        ASSERT_TRUE(m_changed.wait_for(lock, std::chrono::seconds(30), [&] {
            return std::find(m_events.begin(), m_events.end(), event) != m_events.end();
        }));
    }

    std::vector<SentFrame> Frames() {
        std::lock_guard lock(m_mutex);
        return m_frames;
    }
    std::vector<std::string> Events() {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    int Count(const std::string& event) {
        std::lock_guard lock(m_mutex);
        return static_cast<int>(std::count(m_events.begin(), m_events.end(), event));
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_reachable{"Laser 1"};
    bool m_failFrames = false;
    Gate* m_hold = nullptr;
    std::vector<std::string> m_events;
    std::vector<SentFrame> m_frames;
};

/// A connection of the fake link.
class FakeConnection final : public LCvtConnectionInterface {
public:
    void SetDeviceName(const char* name) override {
        const std::string given = name != nullptr ? name : "";
        if (given != m_device) {
            m_connected = false;
            m_device = given;
        }
    }

    bool Connect(CError& r_error) override {
        if (!m_connected) {
            m_connected = m_controller->Connect(m_device, r_error);
        }
        return m_connected;
    }

    bool SendFrame(const LCvtFrame& frame) override {
        SentFrame sent;
        sent.device = m_device;
        sent.records.assign(frame.records, frame.records + frame.count);
        sent.withColors = frame.colors != nullptr;
        sent.pointEstimate = frame.pointEstimate;
        sent.display = frame.display;
        sent.editor = frame.editor;
        sent.memory = frame.memory;
        sent.catalogueName = frame.catalogueName != nullptr ? frame.catalogueName : "";
        sent.pictureName = frame.pictureName != nullptr ? frame.pictureName : "";
        sent.noWait = frame.noWait;
        if (!m_controller->Send(std::move(sent))) {
            m_lastError = CError("Frame refused", 7);
            return false;
        }
        return true;
    }

    CError GetLastError(bool clear) override {
        CError error = m_lastError;
        if (clear) {
            m_lastError = CError();
        }
        return error;
    }

    void Disconnect() override {
        m_connected = false;
        m_controller->Note("disconnect " + m_device);
    }

    FakeController* m_controller = nullptr;
    std::string m_device;
    bool m_connected = false;
    CError m_lastError;
};

/// A controller link over one fake controller. `failConnections` makes it give no connection.
class FakeLink final : public LCvtLinkInterface {
public:
    explicit FakeLink(FakeController& controller) : m_controller(controller) {}

    XRef<LCvtConnectionInterface> GetConnection(const char* deviceName) override {
        m_controller.Note(std::string("get ") + (deviceName != nullptr ? deviceName : ""));
        return Make(deviceName != nullptr ? deviceName : "");
    }

    XRef<LCvtConnectionInterface> NewConnection() override {
        m_controller.Note("new");
        return Make("");
    }

    void Shutdown() override { m_controller.Note("shutdown"); }

    bool failConnections = false;

private:
    XRef<LCvtConnectionInterface> Make(const std::string& device) {
        if (failConnections) {
            return {};
        }
        XRef<FakeConnection> connection;
        connection.New();
        connection->m_controller = &m_controller;
        connection->m_device = device;
        return connection;
    }

    FakeController& m_controller;
};

/// A Super Preview hand-off that records what it was given and installs itself for its life.
class RecordingHandOff final : public LSuperPreviewHandOffInterface {
public:
    RecordingHandOff() { m_previous = SetSuperPreviewHandOff(this); }
    ~RecordingHandOff() { SetSuperPreviewHandOff(m_previous); }
    RecordingHandOff(const RecordingHandOff&) = delete;
    RecordingHandOff& operator=(const RecordingHandOff&) = delete;

    void HandPictureToSuperPreview(const LCvtCtx& /*context*/, const XRef<LPic>& picture,
                                   float aspectX, float aspectY) override {
        pictures.push_back(picture);
        aspects.emplace_back(aspectX, aspectY);
    }

    std::vector<XRef<LPic>> pictures;
    std::vector<std::pair<float, float>> aspects;

private:
    LSuperPreviewHandOffInterface* m_previous = nullptr;
};

/// One recorded pass call.
struct PassCallRecord {
    LCvtPass pass;
    LCvtPassArgs args;
};

/// A pass table of stubs that record every call in one trace and answer with the result the
/// test gives (0 by default); `action` runs inside every stub (to move a clock, raise the abort
/// flag or throw). One set of stubs at a time.
class StubPasses {
public:
    StubPasses() : m_table(MakeTable(std::make_index_sequence<kCvtPassCount>())) {
        s_current = this;
        m_results.fill(0);
    }
    ~StubPasses() { s_current = nullptr; }
    StubPasses(const StubPasses&) = delete;
    StubPasses& operator=(const StubPasses&) = delete;

    const LCvtPassTable& Table() const { return m_table; }

    void SetResult(LCvtPass pass, int32_t result) {
        m_results[static_cast<std::size_t>(pass)] = result;
    }

    /// The trace as text, one entry per call: the pass's name, with the mode, class, factor or
    /// amount where its call sites differ in them ("Straighten 1", "AnchorByAngle 1/2",
    /// "Scale x2", "PadToMinimumPoints 40").
    std::vector<std::string> Trace() const {
        std::vector<std::string> trace;
        for (const PassCallRecord& call : calls) {
            trace.push_back(Describe(call));
        }
        return trace;
    }

    static std::string Describe(const PassCallRecord& call) {
        const LCvtPass pass = call.pass;
        std::string text = GetCvtPassName(pass);
        if (pass == LCvtPass::Straighten || pass == LCvtPass::Recombine ||
            pass == LCvtPass::OptimizePath || pass == LCvtPass::ClosedContourOverlap) {
            text += " " + std::to_string(call.args.mode);
        } else if (pass == LCvtPass::AnchorByAngle || pass == LCvtPass::AnchorByScannerSimulation) {
            text += " " + std::to_string(call.args.mode) + "/" + std::to_string(call.args.index);
        } else if (pass == LCvtPass::Scale) {
            std::ostringstream factor;
            factor << call.args.factor;
            text += " x" + factor.str();
        } else if (pass == LCvtPass::PadToMinimumPoints) {
            text += " " + std::to_string(call.args.amount);
        }
        return text;
    }

    std::vector<PassCallRecord> calls;
    std::function<void(LCvtPassCall&)> action;

private:
    template <std::size_t I>
    static int32_t StubFor(LCvtPassCall& call) {
        StubPasses& self = *s_current;
        self.calls.push_back({static_cast<LCvtPass>(I), call.args});
        if (self.action) {
            self.action(call);
        }
        return self.m_results[I];
    }

    template <std::size_t... I>
    static LCvtPassTable MakeTable(std::index_sequence<I...> /*passes*/) {
        return {&StubFor<I>...};
    }

    static inline StubPasses* s_current = nullptr;
    LCvtPassTable m_table;
    std::array<int32_t, kCvtPassCount> m_results{};
};
