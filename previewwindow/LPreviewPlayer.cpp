// The Super Preview's player: the playback commands over the stream playback and its sound. The
// playback's own state and steps: LPreviewPlayback; the sound's: LPreviewSound.

#include "previewwindow/LPreviewPlayer.h"

#include "dialogs/LFileDialog.h"
#include "platform/classlib/Wnd.h"
#include "platform/controls/MessageBox.h"
#include "platform/user/Input.h"
#include "platform/user/Paint.h"
#include "platform/user/ShellLink.h"
#include "platform/win/Find.h"
#include "platform/win/Path.h"
#include "previewwindow/LPreviewFrameClock.h"
#include "previewwindow/LPreviewPlayerHost.h"
#include "previewwindow/PreviewInput.h"
#include "previewwindow/PreviewWindowInternal.h"
#include "stream/LLaserPreviewImage.h"
#include "system/base/StrHelpers.h"
#include "system/files/CDirItor.h"
#include "system/files/Timecode.h"
#include "system/files/XAFsName.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace {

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

// A file's path in a box as the user reads it: the Linux form (the system's when it has none).
std::string ShownPath(const std::string& path) {
    std::string shown = path;
    static_cast<void>(UserPathOf(path.c_str(), PathText::kWindows1252, shown));
    return shown;
}

} // namespace

// --- The play-list ---

bool LPreviewPlayer::AddFile(const char* path) {
    if (m_host.PlayerWindow() == nullptr) {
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
    if (!m_play.Append(entry)) {
        return false;
    }
    if (m_play.PlayList().CurrentIndex() >= 0) {
        m_host.UpdateCaption();
        return true;
    }
    return OpenFileAt(0, false, true);
}

void LPreviewPlayer::DropFiles(HDROP drop) {
    XArray<XAString<char>> list;
    std::set<std::string> visited;
    bool complete = true;
    const UINT count = DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0);
    // Room for every name at once: a list that grows one name at a time is quadratic.
    complete = list.SetReserve(
        static_cast<int32_t>(std::min<UINT>(count, INT32_MAX - kPreviewDropListRoom)) +
        kPreviewDropListRoom);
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

HWND LPreviewPlayer::BoxOwner() {
    const CWnd* owner = m_host.PlayerDialogParent();
    return owner != nullptr && owner->GetSafeHwnd() != nullptr ? owner->GetSafeHwnd()
                                                               : m_host.PlayerWindow();
}

void LPreviewPlayer::ShowLoadFailure(const char* path, const XAString<char>& text,
                                     const char* caption) {
    if (m_dropFailures != nullptr) {
        m_dropFailures->push_back(
            LSuperPreviewLoadFailure{path != nullptr ? path : "", text.CStr(), caption});
        return;
    }
    std::string message = ShownPath(path != nullptr ? path : "");
    message += "\n\n";
    message += text.CStr();
    ::MessageBoxA(BoxOwner(), message.c_str(), caption, MB_OK | MB_ICONERROR);
}

void LPreviewPlayer::ShowDropFailures(const std::vector<LSuperPreviewLoadFailure>& failures) {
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
        message += "\n\n" + ShownPath(failures[i].path) + "\n" +
                   TrimmedFailureText(failures[i].text.c_str());
    }
    if (failures.size() > kDropFailuresNamed) {
        message += "\n\n... and " + std::to_string(failures.size() - kDropFailuresNamed) + " more.";
    }
    ::MessageBoxA(BoxOwner(), message.c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
}

bool LPreviewPlayer::OpenDroppedFiles(XArray<XAString<char>>& list, bool replace) {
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
            static_cast<void>(m_host.LoadDroppedSettings(name.CStr()));
        } else if (is("png") || is("jpg") || is("jpeg") || is("bmp")) {
            // Into the first background without a file.
            imagesLoaded = m_host.LoadDroppedImage(name.CStr()) && imagesLoaded;
        }
    }
    m_dropFailures = outer;
    ShowDropFailures(failures);
    m_host.RedrawNow();
    return imagesLoaded;
}

bool LPreviewPlayer::OpenFileDialog(bool append) {
    if (!m_host.BeginFileDialog()) {
        return false;
    }
    XArray<XAString<char>> paths;
    bool chosen = false;
    {
        LFileDialog dialog(TRUE, "lpv", nullptr, kPlaybackDialogFlags,
                           "Lpv Files (*.lpv)|*.lpv|All Files (*.*)|*.*||",
                           m_host.PlayerDialogParent());
        chosen = dialog.DoModal() == IDOK && dialog.GetPathNames(paths);
    }
    m_host.EndFileDialog();
    if (!chosen) {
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

bool LPreviewPlayer::OpenFileAt(int index, bool atEnd, bool showError) {
    // A failed entry is removed and its neighbour tried without a box, so the loop ends at the
    // first file that opens or at an empty play-list. (A loop, not a chain of calls: a long
    // play-list of missing files must not run the stack out.)
    bool failed = false;
    for (;;) {
        const int count = m_play.PlayList().GetCount();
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

bool LPreviewPlayer::OpenEntry(int index, bool atEnd) {
    if (!m_play.Open(index)) {
        return false;
    }
    PostStatus(kPlaybackStatusFileIndex);
    PostStatus(kPlaybackStatusPlayState);
    const int64_t t = m_play.OpenTime(atEnd);
    // The new file keeps the paused state of the previous one.
    m_play.SetClock(t);
    if (m_play.Stream().GetSoundTrackLength() <= 0 ||
        !m_sound.Start(m_host.PlayerWindow(), t, m_play.IsPaused(), true)) {
        m_sound.Stop();
    }
    // Starting the sound takes time: the clock starts again after it.
    m_host.BuildStreamTextures(m_play.Stream());
    m_play.SetClock(t);
    // A stream the end-of-stream rule would leave at once (its end before its start, say)
    // counts towards the run that stops the playback.
    m_play.CountOpen(t, m_sound.HasBuffer());
    m_host.UpdateCaption();
    // The frame whose end-of-stream rule opened this entry draws it: a redraw here would paint
    // inside that paint, and apply the rule again.
    if (!m_play.IsSwitching()) {
        m_host.RedrawNow();
    }
    m_host.ApplyParameters(m_play.Stream().GetUserData(0));
    DeliverStatus();
    return true;
}

bool LPreviewPlayer::StepFile(bool next, bool atEnd) {
    return OpenFileAt(m_play.PlayList().CurrentIndex() + (next ? 1 : -1), atEnd, true);
}

int LPreviewPlayer::RemoveFailedEntry(bool showError) {
    CError error;
    m_play.Stream().GetError(error);
    const XAString<char> path = m_play.PlayList().CurrentPath();
    const int index = m_play.PlayList().CurrentIndex();
    CloseStream();
    m_play.Remove(index);
    if (showError) {
        ShowLoadFailure(path.CStr(), error.GetErrorText(), kPlaybackFailureCaption);
    }
    return index;
}

void LPreviewPlayer::ShowPendingFailure() {
    LSuperPreviewPendingFailure failure;
    if (!m_play.TakeFailure(failure)) {
        return;
    }
    // The stream was closed when the failure was found. Unless another stream was opened or the
    // play-list changed meanwhile, the entry that failed goes and its neighbour is tried.
    const int index = failure.index;
    const bool sameEntry = !m_play.IsOpen() && m_play.PlayList().IsEntry(index, failure.path);
    if (sameEntry) {
        m_play.Remove(index);
    }
    ShowLoadFailure(failure.path.CStr(), failure.error.GetErrorText(), kPlaybackFailureCaption);
    if (sameEntry) {
        static_cast<void>(OpenFileAt(index, false, false));
    }
}

// --- Dropped files ---

namespace {

// Appends a dropped name to the list; its room grows by doubling when it is full (appending one
// by one to a list without room to spare is quadratic). False when the append fails.
bool AppendDropped(XArray<XAString<char>>& list, const XAFsName<char>& path) {
    if (list.GetCount() >= list.GetReserve() &&
        !list.SetReserve(list.GetCount() < kPreviewDropListRoom / 2 ? kPreviewDropListRoom
                                                                    : list.GetCount() * 2)) {
        return false;
    }
    return list.Append(path);
}

// Appends the files under `root` (a folder, visited once by its full path) to `list`, folders
// at most `kPreviewDropMaxDepth` below it; a walk never enters a link. False when an
// append fails.
bool CollectDroppedFolder(const XAFsName<char>& root, XArray<XAString<char>>& list,
                          std::set<std::string>& visited) {
    struct Pending {
        XAFsName<char> folder;
        int depth;
    };
    std::vector<Pending> pending{{root, 0}};
    visited.insert(root.CStr());
    while (!pending.empty()) {
        const Pending current = pending.back();
        pending.pop_back();
        CDirItor walk;
        walk.OpenDir(current.folder.CStr(), DirKind::File | DirKind::Folder);
        for (; walk.IsCurrent(); walk.Skip()) {
            XAFsName<char> path = walk.GetFullPath();
            if (walk.GetKind() == DirKind::File) {
                if (!AppendDropped(list, path)) {
                    return false;
                }
            } else if (walk.IsEnterableFolder() && current.depth < kPreviewDropMaxDepth &&
                       visited.insert(path.CStr()).second) {
                pending.push_back({path, current.depth + 1});
            }
        }
    }
    return true;
}

} // namespace

bool LPreviewPlayer::CollectDroppedPath(const char* name, XArray<XAString<char>>& list,
                                        std::set<std::string>& visited) {
    XAFsName<char> path(name != nullptr ? name : "");
    // A dropped shortcut stands for its target (the files found in folders are taken as they are).
    if (StrCompareNoCase(path.GetExtension().CStr(), "lnk") == 0) {
        char target[MAX_PATH];
        const CWnd* main = AfxGetMainWnd();
        if (ResolveShortcut(main != nullptr ? main->m_hWnd : nullptr, path.CStr(), target,
                            MAX_PATH) != FALSE) {
            path = XAFsName<char>(target);
        }
    }
    if (path.IsEmpty()) {
        return true;
    }
    // A folder is walked under its full name (the name it is kept by); a file stays as named.
    XAFsName<char> folder = path;
    char full[MAX_PATH];
    const DWORD length = GetFullPathNameA(path.CStr(), MAX_PATH, full, nullptr);
    if (length > 0 && length < MAX_PATH) {
        // Without a closing separator, as the walk names the folders inside.
        DWORD end = length;
        while (end > 1 && (full[end - 1] == '/' || full[end - 1] == '\\')) {
            --end;
        }
        full[end] = '\0';
        folder = XAFsName<char>(full);
    }
    const CDirItor self(folder.CStr(), DirKind::File | DirKind::Folder);
    if (self.IsCurrent() && self.GetKind() == DirKind::Folder) {
        // A folder dropped twice, or inside one already walked, adds nothing more.
        return visited.count(folder.CStr()) != 0 || CollectDroppedFolder(folder, list, visited);
    }
    return AppendDropped(list, path);
}

// --- Closing ---

void LPreviewPlayer::CloseStream() {
    m_sound.Stop();
    m_host.DeleteStreamTextures();
    if (m_play.Close()) {
        m_host.ResetChannelParameters();
    }
    m_host.UpdateCaption();
    PostStatus(kPlaybackStatusFileIndex);
    PostStatus(kPlaybackStatusPlayState);
}

void LPreviewPlayer::CloseCurrentFile() {
    const int index = m_play.PlayList().CurrentIndex();
    CloseStream();
    if (index >= 0 && index < m_play.PlayList().GetCount()) {
        m_play.Remove(index);
        static_cast<void>(OpenFileAt(index, false, true));
    }
    m_host.InvalidatePicture();
}

void LPreviewPlayer::ClosePlayback(bool dropLivePicture) {
    if (dropLivePicture) {
        m_host.DropLivePicture();
    }
    CloseStream();
    m_play.ClearPlayList();
    m_host.UpdateCaption();
    m_host.InvalidatePicture();
}

void LPreviewPlayer::CloseAllFiles() {
    ClosePlayback(false);
    m_host.RedrawNow();
}

// --- Play states ---

bool LPreviewPlayer::PlayStream() {
    if (!m_play.IsOpen()) {
        return false;
    }
    if (!m_play.IsPaused()) {
        return true;
    }
    m_play.Resume();
    static_cast<void>(m_sound.Resume(m_play.Time()));
    return true;
}

bool LPreviewPlayer::PauseStream() {
    if (!m_play.IsOpen()) {
        return false;
    }
    if (m_play.IsPaused()) {
        return true;
    }
    m_sound.AdoptClock();
    m_play.Pause();
    static_cast<void>(m_sound.Pause(m_play.Time()));
    return true;
}

bool LPreviewPlayer::StopStream() {
    if (!m_play.IsOpen()) {
        return false;
    }
    m_play.StopAtStart();
    static_cast<void>(m_sound.Pause(m_play.Stream().GetStartTime()));
    return true;
}

void LPreviewPlayer::TogglePlayPause() {
    if (m_play.IsPaused()) {
        static_cast<void>(PlayStream());
    } else {
        static_cast<void>(PauseStream());
    }
}

void LPreviewPlayer::PreviousFile() {
    static_cast<void>(OpenFileAt(m_play.PlayList().CurrentIndex() - 1, false, true));
    static_cast<void>(PlayStream());
}

void LPreviewPlayer::NextFile() {
    static_cast<void>(OpenFileAt(m_play.PlayList().CurrentIndex() + 1, false, true));
    static_cast<void>(PlayStream());
}

// --- Seeking ---

void LPreviewPlayer::SeekFraction(float fraction) {
    static_cast<void>(SeekAbsolute(m_play.FractionTime(fraction), false));
}

bool LPreviewPlayer::Seek(int64_t time, bool absolute, bool clamp, bool external) {
    if (!m_play.IsOpen() || !m_play.IsReady()) {
        return false;
    }
    m_sound.AdoptClock();
    const int64_t target = m_play.SeekTarget(time, absolute, clamp, external);
    if (SwitchFileAtEnds(target)) {
        return true;
    }
    m_play.SetClock(target);
    static_cast<void>(m_sound.Sync(target, false, false));
    m_host.RedrawNow();
    DeliverStatus();
    return true;
}

bool LPreviewPlayer::Step(int flags) {
    const LPreviewPlaybackSeek seek = m_play.StepTarget(flags);
    return Seek(seek.time, seek.absolute, seek.absolute, false);
}

bool LPreviewPlayer::SwitchFileAtEnds(int64_t t) {
    switch (m_play.EndOfStreamRule(t, m_sound.HasBuffer())) {
    case LPreviewEndOfStream::Stay:
        return false;
    case LPreviewEndOfStream::Pause:
        static_cast<void>(PauseStream());
        return false;
    case LPreviewEndOfStream::Previous:
        static_cast<void>(StepFile(false, true));
        return true;
    case LPreviewEndOfStream::Next:
        static_cast<void>(StepFile(true, false));
        return true;
    }
    return false;
}

// --- The frame ---

void LPreviewPlayer::UpdateClock() {
    // Feeds the sound, takes its clock and advances the stream's time; false without a stream.
    const auto advance = [this] {
        if (!m_play.IsOpen()) {
            PostStatus(kPlaybackStatusPlayState);
            return false;
        }
        m_sound.Pump();
        m_sound.AdoptClock();
        m_play.AdvanceClock();
        return true;
    };
    if (!advance()) {
        return;
    }
    int64_t t = m_play.Time();
    // The rule runs once per frame, and not in a frame drawn while it opens another entry.
    bool switched = false;
    if (!m_play.IsSwitching()) {
        const LPreviewPlayback::SwitchScope switching(m_play);
        switched = SwitchFileAtEnds(t);
    }
    if (switched) {
        m_play.ClearPosition();
        if (!advance()) {
            return;
        }
        t = m_play.Time();
    }
    m_play.UpdatePosition(t);
    PostStatus(kPlaybackStatusPlayState);
}

void LPreviewPlayer::DrawStreamFrame() {
    if (!m_play.IsOpen()) {
        return;
    }
    m_host.DrawStreamBitmaps();
    const int64_t t = m_play.Time();
    LLaserPreviewImage* image = m_play.FrameImage();
    if (image != nullptr) {
        const int32_t channels = m_play.Stream().GetChannelIndexCount();
        for (int32_t channel = 0; channel < channels; ++channel) {
            if (m_play.Stream().GetImage(channel, t, *image)) {
                const int32_t server = m_play.Stream().GetServer(channel);
                m_host.DrawStreamImage(*image, m_play.Stream().GetChannelTable(server));
            }
        }
    }
    if (m_play.KeepStreamFailure()) {
        // A box shown from inside the paint would let the timer draw again under it: the stream
        // closes now and the box (with the rest of the failure chain) follows the paint.
        CloseStream();
        if (m_host.PlayerWindow() != nullptr) {
            ::PostMessageA(m_host.PlayerWindow(), kSuperPreviewPlaybackFailureMessage, 0, 0);
        }
        return;
    }
    if (m_clock.IsShown(LPreviewOverlayItem::Infos)) {
        m_play.AppendInfo(t, m_clock, m_sound);
    }
}

// --- Status ---

void LPreviewPlayer::PostStatus(int flags) {
    m_play.PostStatus(flags);
    if (m_play.PendingStatus() != 0 && !m_clock.IsTimerRunning()) {
        DeliverStatus();
    }
}

void LPreviewPlayer::DeliverStatus() {
    m_play.DeliverStatus(m_host.GetCaption());
}

bool LPreviewPlayer::SetMute(bool muted) {
    if (m_play.SetMuted(muted)) {
        PostStatus(kPlaybackStatusMute);
        static_cast<void>(m_sound.Sync(-1, muted, false));
    }
    return true;
}

// --- Screenshot names ---

void LPreviewPlayer::ScreenshotBaseName(std::string& name) const {
    name.clear();
    if (!m_play.IsOpen()) {
        return;
    }
    const int64_t frames = m_play.Time() / 40000;
    const int32_t clipped = static_cast<int32_t>(std::clamp<int64_t>(
        frames, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    std::string code = FrameToTimecode(clipped);
    const size_t first = code.find_first_not_of(' ');
    code.erase(0, first == std::string::npos ? code.size() : first);
    while (!code.empty() && code.back() == ' ') {
        code.pop_back();
    }
    std::replace(code.begin(), code.end(), ':', '.');
    std::replace(code.begin(), code.end(), ',', '.');
    name = XAFsName<char>(m_play.PlayList().CurrentPath()).GetBaseName().CStr();
    name += '-';
    name += code;
}
