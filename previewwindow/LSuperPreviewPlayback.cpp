// Stream playback of the Super Preview window: the play-list, opening and closing, the play
// states, seeking and stepping, the end-of-stream rule, the per-frame clock and drawing, and the
// status reports to the playback bar.

#include "previewwindow/LSuperPreviewPlayback.h"

#include "dialogs/LFileDialog.h"
#include "platform/classlib/Wnd.h"
#include "platform/controls/MessageBox.h"
#include "platform/user/Input.h"
#include "platform/user/Paint.h"
#include "platform/user/ShellLink.h"
#include "platform/win/Find.h"
#include "previewwindow/LSuperPreview.h"
#include "previewwindow/PreviewWindowInternal.h"
#include "stream/LLaserPreviewImage.h"
#include "system/base/FormatText.h"
#include "system/base/StrHelpers.h"
#include "system/files/Timecode.h"
#include "system/files/XAFsName.h"
#include "system/tasks/SysTime.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

namespace {

// A second before the end is where a file opened at its end starts.
constexpr int64_t kPlaybackEndLead = 1'000'000;
// How far beyond an end the end-of-stream rule waits: one file loops after the short margin (the
// long one while a sound device is open), several move on a second after the end.
constexpr int64_t kPlaybackLoopMargin = 10'000;
constexpr int64_t kPlaybackLoopMarginSound = 100'000;
constexpr int64_t kPlaybackNextFileMargin = 1'000'000;
// Relative steps.
constexpr int64_t kPlaybackStepTime = 500'000;
constexpr int64_t kPlaybackStepTimeLong = 2'000'000;
constexpr int64_t kPlaybackStepTimeShort = 10'000;
// Near the end: five seconds before it, or three quarters in for shorter streams.
constexpr int64_t kPlaybackNearEnd = 5'000'000;
// Time-code frames are 1/25 s.
constexpr int64_t kPlaybackTimecodeFrame = 40'000;
// The time code is written in exactly this many columns.
constexpr int32_t kPlaybackTimecodeColumns = 11;

// The stream file dialog's flags: hide read-only, keep the folder, several files, existing
// files only, explorer style, sizeable.
constexpr DWORD kPlaybackDialogFlags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_ALLOWMULTISELECT |
                                       OFN_FILEMUSTEXIST | OFN_EXPLORER | OFN_ENABLESIZING;
static_assert(kPlaybackDialogFlags == 0x88120C);

// The caption of the box of a stream that does not open.
constexpr const char* kPlaybackFailureCaption = "OpenLpv failed!";

// A drop's one message names this many failures at most, then counts the rest.
constexpr size_t kDropFailuresNamed = 10;

// `text` without the line ends and blanks it ends with (the system's texts end in CR LF).
std::string TrimmedFailureText(const char* text) {
    std::string trimmed = text != nullptr ? text : "";
    while (!trimmed.empty() &&
           (trimmed.back() == '\n' || trimmed.back() == '\r' || trimmed.back() == ' ')) {
        trimmed.pop_back();
    }
    return trimmed;
}

// a + b, limited to the 64-bit range: times come from files and may lie anywhere in it.
int64_t PlaybackAdd(int64_t a, int64_t b) noexcept {
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    }
    return sum;
}

// start + (end - start) x 3 / 4 as 64-bit integer arithmetic would give it (truncated toward
// start), for any two times: the distance is taken unsigned, so it cannot overflow.
int64_t PlaybackThreeQuarters(int64_t start, int64_t end) noexcept {
    const bool forward = end >= start;
    const uint64_t distance = forward ? static_cast<uint64_t>(end) - static_cast<uint64_t>(start)
                                      : static_cast<uint64_t>(start) - static_cast<uint64_t>(end);
    const uint64_t part = distance / 4 * 3 + distance % 4 * 3 / 4;
    return static_cast<int64_t>(forward ? static_cast<uint64_t>(start) + part
                                        : static_cast<uint64_t>(start) - part);
}

} // namespace

// --- The modal scope ---

LSuperPreviewModalScope::LSuperPreviewModalScope(LSuperPreview& window) noexcept
    : m_window(window) {
    m_window.m_pointer.RaiseModalNesting();
    m_window.ShowCursorForAWhile();
}

LSuperPreviewModalScope::~LSuperPreviewModalScope() {
    m_window.m_pointer.LowerModalNesting();
}

// --- Clock and switches ---

void LSuperPreview::SetMicrosecondSource(uint32_t (*microseconds)()) noexcept {
    m_play.microseconds = microseconds;
}

int32_t LSuperPreviewPlaybackState::Now() const {
    const uint32_t now = microseconds != nullptr ? microseconds() : GetSysTimeUsNoResync();
    return static_cast<int32_t>(now);
}

int32_t LSuperPreview::PlaybackNow() const {
    return m_play.Now();
}

void LSuperPreview::SetPlaybackClock(int64_t time) {
    m_play.clock.Set(time, m_play.paused ? 0 : LPlaybackClock::kRealTime, PlaybackNow());
}

void LSuperPreview::SetStreamInfoSwitches(bool timecode, bool audioFormat,
                                          bool diagnostics) noexcept {
    m_play.displayInfosTimecode = timecode;
    m_play.infoSelect = audioFormat;
    m_play.diagnosticStatus = diagnostics;
}

// --- The play-list ---

bool LSuperPreview::AddFile(const char* path) {
    if (m_hWnd == nullptr) {
        return false;
    }
    LSuperPreviewFileEntry entry;
    entry.path = (path == nullptr || *path == '\0') ? "<lpv>" : path;
    // A shortcut adds its target; one that does not resolve stays (and fails to open).
    if (StrCompareNoCase(XAFsName<char>(entry.path).GetExtension().CStr(), "lnk") == 0) {
        char target[MAX_PATH];
        const CWnd* main = AfxGetMainWnd();
        if (ResolveShortcut(main != nullptr ? main->m_hWnd : nullptr, entry.path.CStr(), target,
                            MAX_PATH) != FALSE) {
            entry.path = target;
        }
    }
    if (!m_play.list.Append(entry)) {
        return false;
    }
    if (m_play.list.CurrentIndex() >= 0) {
        UpdateCaption();
        return true;
    }
    return OpenFileAt(0, false, true);
}

void LSuperPreview::OnDropFiles(HDROP drop) {
    XArray<XAString<char>> list;
    std::set<std::string> visited;
    bool complete = true;
    const UINT count = DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0);
    for (UINT i = 0; i < count && complete; ++i) {
        const UINT length = DragQueryFileA(drop, i, nullptr, 0);
        std::string name(static_cast<size_t>(length) + 1, '\0');
        complete = DragQueryFileA(drop, i, name.data(), length + 1) == length;
        name.resize(length);
        complete = complete && CollectDroppedPath(name.c_str(), list, visited);
    }
    DragFinish(drop);
    if (complete) {
        const bool replace = GetAsyncKeyState(VK_SHIFT) >= 0 && GetAsyncKeyState(VK_CONTROL) >= 0;
        static_cast<void>(OpenDroppedFiles(list, replace));
    }
}

void LSuperPreview::ShowLoadFailure(const char* path, const XAString<char>& text,
                                    const char* caption) {
    if (m_dropFailures != nullptr) {
        m_dropFailures->push_back(
            LSuperPreviewLoadFailure{path != nullptr ? path : "", text.CStr(), caption});
        return;
    }
    std::string message = path != nullptr ? path : "";
    message += "\n\n";
    message += text.CStr();
    ::MessageBoxA(GetSafeHwnd(), message.c_str(), caption, MB_OK | MB_ICONERROR);
}

void LSuperPreview::ShowDropFailures(const std::vector<LSuperPreviewLoadFailure>& failures) {
    if (failures.empty()) {
        return;
    }
    if (failures.size() == 1) {
        ShowLoadFailure(failures[0].path.c_str(), XAString<char>(failures[0].text.c_str()),
                        failures[0].caption.c_str());
        return;
    }
    // One box for the whole drop: the caption all failures share (else the loads'), then each
    // path with its reason, the first ones only.
    std::string caption = failures[0].caption;
    for (const LSuperPreviewLoadFailure& failure : failures) {
        if (failure.caption != caption) {
            caption = "Load failed";
        }
    }
    std::string message =
        std::to_string(failures.size()) + " of the dropped files could not be loaded:";
    for (size_t i = 0; i < failures.size() && i < kDropFailuresNamed; ++i) {
        message += "\n\n" + failures[i].path + "\n" + TrimmedFailureText(failures[i].text.c_str());
    }
    if (failures.size() > kDropFailuresNamed) {
        message += "\n\n... and " + std::to_string(failures.size() - kDropFailuresNamed) + " more.";
    }
    ::MessageBoxA(GetSafeHwnd(), message.c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
}

bool LSuperPreview::OpenDroppedFiles(XArray<XAString<char>>& list, bool replace) {
    std::sort(list.begin(), list.begin() + list.GetCount(),
              [](const XAString<char>& a, const XAString<char>& b) {
                  return StrCompareNatural(a.CStr(), b.CStr()) < 0;
              });
    // Every file of the drop is tried; what fails is told in one message at the end.
    std::vector<LSuperPreviewLoadFailure> failures;
    std::vector<LSuperPreviewLoadFailure>* const outer = m_dropFailures;
    m_dropFailures = &failures;
    bool imagesLoaded = true;
    bool first = true;
    for (int i = 0; i < list.GetCount(); ++i) {
        const XAFsName<char> name(list[i]);
        const XAFsName<char> extension = name.GetExtension();
        const auto is = [&extension](const char* text) {
            return StrCompareNoCase(extension.CStr(), text) == 0;
        };
        if (is("lpv")) {
            if (first && replace) {
                ClosePlayback(true);
            }
            first = false;
            static_cast<void>(AddFile(name.CStr()));
        } else if (is("lpp")) {
            static_cast<void>(LoadSettings(name.CStr()));
        } else if (is("png") || is("jpg") || is("jpeg") || is("bmp")) {
            // Into the first background without a file.
            imagesLoaded = LoadBackgroundImage(name.CStr(), -1, nullptr) && imagesLoaded;
        }
    }
    m_dropFailures = outer;
    ShowDropFailures(failures);
    RedrawNow();
    return imagesLoaded;
}

bool LSuperPreview::OpenFileDialog(bool append) {
    if (m_fileDialogBusy) {
        return false;
    }
    SuperPreviewRestoreFlag busy(m_fileDialogBusy, true);
    LSuperPreviewModalScope scope(*this);
    LFileDialog dialog(TRUE, "lpv", nullptr, kPlaybackDialogFlags,
                       "Lpv Files (*.lpv)|*.lpv|All Files (*.*)|*.*||", this);
    if (dialog.DoModal() != IDOK) {
        return false;
    }
    XArray<XAString<char>> paths;
    if (!dialog.GetPathNames(paths)) {
        return false;
    }
    if (!append) {
        ClosePlayback(true);
    }
    for (int i = 0; i < paths.GetCount(); ++i) {
        if (!AddFile(paths[i].CStr())) {
            return false;
        }
    }
    return true;
}

bool LSuperPreview::OpenFileAt(int index, bool atEnd, bool showError) {
    // A failed entry is removed and its neighbour tried without a box, so the loop ends at the
    // first file that opens or at an empty play-list. (A loop, not a chain of calls: a long
    // play-list of missing files must not run the stack out.)
    bool failed = false;
    for (;;) {
        const int count = m_play.list.GetCount();
        if (count == 0) {
            return false;
        }
        if (index < 0) {
            index = count - 1;
        } else if (index >= count) {
            index = 0;
        }
        if (OpenEntry(index, atEnd)) {
            return !failed;
        }
        failed = true;
        const int removed = RemoveFailedEntry(showError);
        if (removed < 0) {
            return false;
        }
        index = atEnd ? removed - 1 : removed;
        showError = false;
    }
}

bool LSuperPreview::OpenEntry(int index, bool atEnd) {
    m_play.list.SetCurrent(index);
    m_play.ready = true;
    if (!m_play.stream.OpenFile(m_play.list.CurrentPath().CStr())) {
        return false;
    }
    m_play.available = m_play.stream.GetAvailableShare();
    PostStatus(kPlaybackStatusFileIndex);
    PostStatus(kPlaybackStatusPlayState);
    const int64_t start = m_play.stream.GetStartTime();
    int64_t t = start;
    if (atEnd) {
        t = PlaybackAdd(m_play.stream.GetEndTime(), -kPlaybackEndLead);
        if (t < start) {
            t = start;
        }
    }
    // The new file keeps the paused state of the previous one.
    SetPlaybackClock(t);
    if (m_play.stream.GetSoundTrackLength() <= 0 ||
        !m_sound.Start(m_hWnd, t, m_play.paused, true)) {
        m_sound.Stop();
    }
    // Starting the sound takes time: the clock starts again after it.
    m_textures.BuildStreamTextures(m_play.stream);
    SetPlaybackClock(t);
    // A stream the end-of-stream rule would leave at once (its end before its start, say)
    // counts towards the run that stops the playback.
    m_play.list.CountOpen(EndOfStreamStep(t) != 0);
    UpdateCaption();
    // The frame whose end-of-stream rule opened this entry draws it: a redraw here would paint
    // inside that paint, and apply the rule again.
    if (!m_play.switching) {
        RedrawNow();
    }
    ApplyParameters(m_play.stream.GetUserData(0));
    DeliverStatus();
    return true;
}

bool LSuperPreview::StepFile(bool next, bool atEnd) {
    return OpenFileAt(m_play.list.CurrentIndex() + (next ? 1 : -1), atEnd, true);
}

int LSuperPreview::RemoveFailedEntry(bool showError) {
    CError error;
    m_play.stream.GetError(error);
    const XAString<char> path = m_play.list.CurrentPath();
    const int index = m_play.list.CurrentIndex();
    CloseStream();
    m_play.list.Remove(index);
    if (showError) {
        ShowLoadFailure(path.CStr(), error.GetErrorText(), kPlaybackFailureCaption);
    }
    return index;
}

void LSuperPreview::ReportOpenFailure(bool atEnd, bool showError) {
    const int index = RemoveFailedEntry(showError);
    if (index >= 0) {
        static_cast<void>(OpenFileAt(atEnd ? index - 1 : index, atEnd, false));
    }
}

LRESULT LSuperPreview::OnPlaybackFailureMessage(WPARAM, LPARAM) {
    if (!m_play.failure.pending) {
        return 0;
    }
    const LSuperPreviewPendingFailure failure = m_play.failure;
    m_play.failure = LSuperPreviewPendingFailure{};
    // The stream was closed when the failure was found. Unless another stream was opened or the
    // play-list changed meanwhile, the entry that failed goes and its neighbour is tried.
    const int index = failure.index;
    const bool sameEntry = !IsStreamOpen() && m_play.list.IsEntry(index, failure.path);
    if (sameEntry) {
        m_play.list.Remove(index);
    }
    ShowLoadFailure(failure.path.CStr(), failure.error.GetErrorText(), kPlaybackFailureCaption);
    if (sameEntry) {
        static_cast<void>(OpenFileAt(index, false, false));
    }
    return 0;
}

// --- Closing ---

void LSuperPreview::CloseStream() {
    m_sound.Stop();
    m_textures.DeleteStreamTextures();
    static_cast<void>(m_play.stream.Close(true));
    m_play.clock.Reset();
    const bool wasOpen = IsStreamOpen();
    m_play.ready = false;
    m_play.freePosition = false;
    m_play.list.ClearCurrent();
    m_play.position = 0.0F;
    m_play.available = 0.0F;
    if (wasOpen) {
        ResetChannelParameters();
    }
    UpdateCaption();
    PostStatus(kPlaybackStatusFileIndex);
    PostStatus(kPlaybackStatusPlayState);
}

void LSuperPreview::CloseCurrentFile() {
    const int index = m_play.list.CurrentIndex();
    CloseStream();
    if (index >= 0 && index < m_play.list.GetCount()) {
        m_play.list.Remove(index);
        static_cast<void>(OpenFileAt(index, false, true));
    }
    if (m_hWnd != nullptr) {
        ::InvalidateRect(m_hWnd, nullptr, FALSE);
    }
}

void LSuperPreview::ClosePlayback(bool dropLivePicture) {
    if (dropLivePicture) {
        XRef<LPic> dropped;
        LLivePictureValues values;
        static_cast<void>(m_mailbox.Take(dropped, values));
        static_cast<void>(m_mailbox.TakeArrived());
        m_livePicture = XRef<LPic>();
    }
    CloseStream();
    m_play.list.Clear();
    m_play.paused = false;
    UpdateCaption();
    if (m_hWnd != nullptr) {
        ::InvalidateRect(m_hWnd, nullptr, FALSE);
    }
}

void LSuperPreview::CloseAllFiles() {
    ClosePlayback(false);
    RedrawNow();
}

// --- Play states ---

bool LSuperPreview::PlayStream() {
    if (!IsStreamOpen()) {
        return false;
    }
    if (!m_play.paused) {
        return true;
    }
    m_play.paused = false;
    m_play.clock.Set(m_play.clock.baseTime, LPlaybackClock::kRealTime, PlaybackNow());
    static_cast<void>(m_sound.Resume(m_play.clock.baseTime));
    return true;
}

bool LSuperPreview::PauseStream() {
    if (!IsStreamOpen()) {
        return false;
    }
    if (m_play.paused) {
        return true;
    }
    m_sound.AdoptClock();
    const int32_t now = PlaybackNow();
    m_play.clock.Advance(now);
    m_play.clock.Set(m_play.clock.baseTime, 0, now);
    m_play.paused = true;
    static_cast<void>(m_sound.Pause(m_play.clock.baseTime));
    return true;
}

bool LSuperPreview::StopStream() {
    if (!IsStreamOpen()) {
        return false;
    }
    m_play.clock.Set(m_play.stream.GetStartTime(), 0, PlaybackNow());
    m_play.paused = true;
    static_cast<void>(m_sound.Pause(m_play.stream.GetStartTime()));
    return true;
}

void LSuperPreview::TogglePlayPause() {
    if (m_play.paused) {
        static_cast<void>(PlayStream());
    } else {
        static_cast<void>(PauseStream());
    }
}

void LSuperPreview::PreviousFile() {
    static_cast<void>(OpenFileAt(m_play.list.CurrentIndex() - 1, false, true));
    static_cast<void>(PlayStream());
}

void LSuperPreview::NextFile() {
    static_cast<void>(OpenFileAt(m_play.list.CurrentIndex() + 1, false, true));
    static_cast<void>(PlayStream());
}

LSuperPreviewPlayState LSuperPreview::CurrentPlayState() const {
    if (!IsStreamOpen()) {
        return LSuperPreviewPlayState::NoStream;
    }
    if (!m_play.paused) {
        return LSuperPreviewPlayState::Playing;
    }
    return m_play.clock.baseTime <= m_play.stream.GetStartTime()
               ? LSuperPreviewPlayState::StoppedAtStart
               : LSuperPreviewPlayState::Paused;
}

// --- Seeking ---

void LSuperPreview::SeekFraction(float fraction) {
    const int64_t start = m_play.stream.GetStartTime();
    const int64_t end = m_play.stream.GetEndTime();
    // In doubles: the range of a damaged file may be wider than a 64-bit difference.
    const double span = static_cast<double>(end) - static_cast<double>(start);
    const double offset = span * static_cast<double>(fraction);
    // Out-of-range fractions (and NaN) land on the ends before the conversion.
    constexpr double kLargest = 0x1p63;
    int64_t target = start;
    if (offset >= span) {
        target = end;
    } else if (offset > 0.0) {
        target = std::min(end, PlaybackAdd(start, offset < kLargest
                                                      ? static_cast<int64_t>(offset)
                                                      : std::numeric_limits<int64_t>::max()));
    }
    static_cast<void>(SeekAbsolute(target, false));
}

bool LSuperPreview::Seek(int64_t time, bool absolute, bool clamp, bool external) {
    if (!IsStreamOpen() || !m_play.ready) {
        return false;
    }
    m_play.freePosition = m_play.paused && external;
    m_sound.AdoptClock();
    const int64_t current = m_play.clock.TimeAt(PlaybackNow());
    // Saturating: a relative seek never wraps around the time line.
    int64_t target = absolute ? time : PlaybackAdd(current, time);
    if (clamp && !m_play.freePosition) {
        const int64_t lastAvailable = PlaybackAdd(m_play.stream.GetAvailableTime(), -1);
        if (m_play.stream.GetAvailableSize() > 0 && target > lastAvailable) {
            target = lastAvailable;
        }
        if (target < m_play.stream.GetStartTime()) {
            target = m_play.stream.GetStartTime();
        } else if (target > m_play.stream.GetEndTime()) {
            target = m_play.stream.GetEndTime();
        }
    }
    if (SwitchFileAtEnds(target)) {
        return true;
    }
    SetPlaybackClock(target);
    static_cast<void>(m_sound.Sync(target, false, false));
    RedrawNow();
    DeliverStatus();
    return true;
}

bool LSuperPreview::Step(int flags) {
    const int64_t start = m_play.stream.GetStartTime();
    const int64_t end = m_play.stream.GetEndTime();
    if ((flags & kPlaybackStepToStart) != 0) {
        return Seek(0, true, true, false);
    }
    if ((flags & kPlaybackStepNearEnd) != 0) {
        const int64_t fromEnd = PlaybackAdd(end, -kPlaybackNearEnd);
        const int64_t threeQuarters = PlaybackThreeQuarters(start, end);
        return Seek(fromEnd > threeQuarters ? fromEnd : threeQuarters, true, true, false);
    }
    int64_t step = kPlaybackStepTime;
    if ((flags & kPlaybackStepLong) != 0) {
        step = kPlaybackStepTimeLong;
    } else if ((flags & kPlaybackStepShort) != 0) {
        step = kPlaybackStepTimeShort;
    }
    if ((flags & kPlaybackStepBackward) != 0) {
        step = -step;
    }
    return Seek(step, false, false, false);
}

bool LSuperPreview::SwitchFileAtEnds(int64_t t) {
    if (!IsStreamOpen()) {
        return false;
    }
    if (m_play.freePosition) {
        if (m_play.paused) {
            return false;
        }
        m_play.freePosition = false;
    }
    const int step = EndOfStreamStep(t);
    if (step == 0) {
        return false;
    }
    if (m_play.list.AllOpenedAtAnEnd()) {
        // Every entry was at an end when it opened: opening them in turn would go on for ever.
        // The playback pauses where it is; playing again tries the list once more.
        static_cast<void>(PauseStream());
        return false;
    }
    if (step > 0) {
        m_play.pendingStatus |= kPlaybackStatusFileSwitched;
    }
    static_cast<void>(StepFile(step > 0, step < 0));
    return true;
}

int LSuperPreview::EndOfStreamStep(int64_t t) const {
    // The distances are taken unsigned: the times may lie anywhere in the 64-bit range.
    const auto beyond = [](int64_t later, int64_t earlier, int64_t margin) {
        return later >= earlier && static_cast<uint64_t>(later) - static_cast<uint64_t>(earlier) >=
                                       static_cast<uint64_t>(margin);
    };
    int64_t margin = m_sound.HasBuffer() ? kPlaybackLoopMarginSound : kPlaybackLoopMargin;
    // More than the margin before the start: back to the previous entry, at its end.
    if (beyond(m_play.stream.GetStartTime(), t, margin + 1)) {
        return -1;
    }
    if (m_play.list.GetCount() > 1) {
        margin = kPlaybackNextFileMargin;
    }
    return beyond(t, m_play.stream.GetEndTime(), margin) ? 1 : 0;
}

// --- The frame ---

void LSuperPreview::UpdateClock() {
    // Feeds the sound, takes its clock and advances the stream's time; false without a stream.
    const auto advance = [this] {
        if (!IsStreamOpen()) {
            PostStatus(kPlaybackStatusPlayState);
            return false;
        }
        m_sound.Pump();
        m_sound.AdoptClock();
        m_play.clock.Advance(PlaybackNow());
        return true;
    };
    if (!advance()) {
        return;
    }
    int64_t t = m_play.clock.baseTime;
    // The rule runs once per frame, and not in a frame drawn while it opens another entry.
    bool switched = false;
    if (!m_play.switching) {
        SuperPreviewRestoreFlag switching(m_play.switching, true);
        switched = SwitchFileAtEnds(t);
    }
    if (switched) {
        m_play.position = 0.0F;
        if (!advance()) {
            return;
        }
        t = m_play.clock.baseTime;
    }
    const int64_t start = m_play.stream.GetStartTime();
    const int64_t end = m_play.stream.GetEndTime();
    if (t <= start) {
        m_play.position = 0.0F;
    } else if (t >= end) {
        m_play.position = 1.0F;
    } else {
        // In doubles: the range of a damaged file may be wider than a 64-bit difference.
        m_play.position =
            static_cast<float>((static_cast<double>(t) - static_cast<double>(start)) /
                               (static_cast<double>(end) - static_cast<double>(start)));
    }
    PostStatus(kPlaybackStatusPlayState);
}

void LSuperPreview::DrawStreamFrame() {
    if (!IsStreamOpen()) {
        return;
    }
    m_textures.DrawStreamBitmaps();
    const int64_t t = m_play.clock.baseTime;
    if (m_play.image == nullptr) {
        m_play.image.reset(new (std::nothrow) LLaserPreviewImage);
    }
    LLaserPreviewImage* image = m_play.image.get();
    if (image != nullptr) {
        const int32_t channels = m_play.stream.GetChannelIndexCount();
        for (int32_t channel = 0; channel < channels; ++channel) {
            if (m_play.stream.GetImage(channel, t, *image)) {
                const int32_t server = m_play.stream.GetServer(channel);
                m_beams.DrawImages(*image, m_play.stream.GetChannelTable(server));
            }
        }
    }
    CError error;
    m_play.stream.GetError(error);
    if (error.GetState() == 2 || error.GetState() == 3) {
        // A box shown from inside the paint would let the timer draw again under it: the stream
        // closes now and the box (with the rest of the failure chain) follows the paint.
        m_play.failure.pending = true;
        m_play.failure.error = error;
        m_play.failure.path = m_play.list.CurrentPath();
        m_play.failure.index = m_play.list.CurrentIndex();
        CloseStream();
        if (m_hWnd != nullptr) {
            ::PostMessageA(m_hWnd, kSuperPreviewPlaybackFailureMessage, 0, 0);
        }
        return;
    }
    if (m_clock.IsShown(LPreviewOverlayItem::Infos)) {
        AppendStreamInfo(t);
    }
}

void LSuperPreview::AppendStreamInfo(int64_t t) {
    char line[kFormatBufferSize];
    if (m_play.displayInfosTimecode) {
        const int64_t frames = t / kPlaybackTimecodeFrame;
        const int32_t clipped = frames > std::numeric_limits<int32_t>::max()
                                    ? std::numeric_limits<int32_t>::max()
                                    : (frames < std::numeric_limits<int32_t>::min()
                                           ? std::numeric_limits<int32_t>::min()
                                           : int32_t(frames));
        const XAFsName<char> base = XAFsName<char>(m_play.list.CurrentPath()).GetBaseName();
        FormatText(line, "%l %s", FrameToTimecode(clipped), kPlaybackTimecodeColumns, base.CStr());
        m_clock.AppendInfoLine(line);
        if (m_play.list.GetCount() > 1) {
            FormatText(line, " (%d of %d)", m_play.list.CurrentIndex() + 1, m_play.list.GetCount());
            m_clock.AppendInfo(line);
        }
    }
    if (m_play.paused) {
        m_clock.AppendInfo(" PAUSED");
    } else if (m_play.muted) {
        m_clock.AppendInfo(" MUTED");
    }
    if (m_play.infoSelect && m_sound.State().decoder.IsOpen()) {
        FormatText(line, "%d %s %d Kbit", m_sound.State().decoder.GetSampleRate(),
                   m_sound.State().decoder.GetChannels() > 1 ? "Stereo" : "Mono",
                   m_sound.State().decoder.GetNominalBitRate() / 1000);
        m_clock.AppendInfoLine(line);
    }
    if (m_play.diagnosticStatus) {
        // The read position in the file's payload, then the sound queued in the device.
        FormatText(line, "  %k", m_play.stream.GetPayloadArchive().Tell());
        m_clock.AppendInfo(line);
        int64_t played = 0;
        int64_t written = 0;
        if (m_sound.HasBuffer() && m_sound.GetPositions(played, written)) {
            FormatText(line, " %k", static_cast<int32_t>(static_cast<uint32_t>(written - played)));
            m_clock.AppendInfo(line);
        }
    }
}

// --- Status ---

void LSuperPreview::PostStatus(int flags) {
    m_play.pendingStatus |= flags;
    if (m_play.pendingStatus != 0 && !m_clock.IsTimerRunning()) {
        DeliverStatus();
    }
}

void LSuperPreview::DeliverStatus() {
    const int flags = m_play.pendingStatus;
    if (flags == 0) {
        return;
    }
    m_play.pendingStatus = 0;
    LSuperPreviewStatusCallback* bar = m_play.statusCallback;
    if (bar == nullptr) {
        return;
    }
    if ((flags & kPlaybackStatusTitle) != 0) {
        bar->SetTitle(XAString<char>(m_caption.c_str()));
    }
    if ((flags & kPlaybackStatusMute) != 0) {
        bar->SetMuted(m_play.muted);
    }
    if ((flags & (kPlaybackStatusFileIndex | kPlaybackStatusFileSwitched)) != 0) {
        bar->SetFileIndex(m_play.list.CurrentIndex(), m_play.list.GetCount(),
                          (flags & kPlaybackStatusFileSwitched) != 0);
    }
    if ((flags & kPlaybackStatusPlayState) != 0) {
        const bool multiple = m_play.list.GetCount() > 1;
        if (IsStreamOpen()) {
            bar->SetPlayState(static_cast<int>(CurrentPlayState()), multiple, m_play.ready);
            bar->SetPosition(m_play.position, m_play.available);
        } else {
            bar->SetPlayState(static_cast<int>(LSuperPreviewPlayState::NoStream), multiple, false);
        }
    }
}

bool LSuperPreview::SetMute(bool muted) {
    if (m_play.muted != muted) {
        m_play.muted = muted;
        PostStatus(kPlaybackStatusMute);
        static_cast<void>(m_sound.Sync(-1, muted, false));
    }
    return true;
}
