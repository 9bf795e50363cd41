// The record a writer leaves in a folder of pictures it makes (ReplaceSet.h), and the judgement
// of a folder's entries by it:
//
//     vorpane set record 2
//     scene<TAB><scene>                               the scene's whole name
//     pictures<TAB><stem><TAB><extension><TAB><cut>   their form (cut: nameLength, 0 for none)
//     frames<TAB><first><TAB><count><TAB><step>       a run of frames, one line each
//     picture<TAB><name>                              a picture of no run, one line each
//     end
//
// The scene is kept with its control bytes, '\\' and '/' as "\xHH"; the earlier form ("vorpane set
// record 1": the stem, then a name a line) is read too. Read as untrusted (ReplaceSet.h).

#include "platform/win/ReplaceSet.h"
#include "platform/win/ReplaceSetInternal.h"
#include "platform/win/SaveFile.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using replace_set::UniqueFd;

constexpr std::string_view kRecordHeader = "vorpane set record 2";
constexpr std::string_view kEarlierHeader = "vorpane set record 1";
constexpr std::string_view kRecordEnd = "end";
// The most digits a picture's number has (beyond them no frame count reaches).
constexpr size_t kMostDigits = 18;
// The most runs of frames a record holds (a render's are one; a controller's a few).
constexpr size_t kMaxRuns = 4096;
// The extensions writers give pictures: a sweep, which knows no writer, takes no other.
constexpr std::string_view kPictureExtensions[] = {".png", ".PIC"};

// Whether `c` is a control byte (a line end or a tab included).
bool IsControlByte(char c) noexcept {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
}

// The decimal number `text` (a '-' before it or not) in `r_value`: false for anything else, or
// one out of int64_t's range.
bool ParseInteger(std::string_view text, int64_t& r_value) noexcept {
    const char* end = text.data() + text.size();
    return !text.empty() && text.size() <= kMostDigits + 1 &&
           std::from_chars(text.data(), end, r_value) == std::from_chars_result{end, std::errc()};
}

// Whether `form` is one a record may state: a stem and an extension that are parts of plain
// names, and fit on its line.
bool IsForm(const ReplaceSetOwnEntries& form) noexcept {
    return !form.stem.empty() && !form.extension.empty() &&
           form.stem.find_first_of("\t\n/") == std::string::npos &&
           form.extension.find_first_of("\t\n/") == std::string::npos &&
           form.stem.size() <= NAME_MAX && form.extension.size() <= NAME_MAX &&
           form.nameLength <= NAME_MAX;
}

// The scene's name `scene` as a record holds it.
std::string RecordedScene(std::string_view scene) {
    std::string text;
    for (const char c : scene) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(c));
        text += IsControlByte(c) || c == '\\' || c == '/' ? escaped : std::string(1, c);
    }
    return text;
}

// The next line of `r_text` in `r_line`, taken off it; false before a line without its end.
bool NextLine(std::string_view& r_text, std::string_view& r_line) noexcept {
    const size_t end = r_text.find('\n');
    if (end == std::string_view::npos) {
        return false;
    }
    r_line = r_text.substr(0, end);
    r_text.remove_prefix(end + 1);
    return true;
}

// The N fields of `line` after its first, split at tabs: false when it holds another count.
template <size_t N>
bool SplitFields(std::string_view line, std::string_view (&r_fields)[N]) noexcept {
    for (size_t i = 0; i < N; ++i) {
        const size_t tab = line.find('\t');
        if (tab == std::string_view::npos) {
            return false;
        }
        line.remove_prefix(tab + 1);
        const size_t next = line.find('\t');
        r_fields[i] = line.substr(0, next);
    }
    return line.find('\t') == std::string_view::npos;
}

// Reads the run of frames `fields` into `r_run`: false when it is no run a writer makes.
bool ParseRun(const std::string_view (&fields)[3], ReplaceSetPictures::Run& r_run) noexcept {
    constexpr int64_t kMost = std::numeric_limits<int32_t>::max();
    if (!ParseInteger(fields[0], r_run.first) || !ParseInteger(fields[1], r_run.count) ||
        !ParseInteger(fields[2], r_run.step)) {
        return false;
    }
    // Frames are within int32_t: the last one computed cannot overflow.
    return r_run.first >= -kMost && r_run.first <= kMost && r_run.count >= 1 &&
           r_run.count <= kMost && r_run.step >= 1 && r_run.step <= kMost &&
           r_run.first + (r_run.count - 1) * r_run.step <= kMost;
}

// Whether `number` is a frame of `run`.
bool InRun(const ReplaceSetPictures::Run& run, int64_t number) noexcept {
    return number >= run.first && (number - run.first) % run.step == 0 &&
           (number - run.first) / run.step < run.count;
}

// The record's text of `own` and `pictures` (names not of `own`'s form left out).
std::string RecordText(const ReplaceSetOwnEntries& own, const ReplaceSetPictures& pictures) {
    std::string text = std::string(kRecordHeader) + "\nscene\t" + RecordedScene(own.SceneName()) +
                       "\npictures\t" + own.stem + '\t' + own.extension + '\t' +
                       std::to_string(own.nameLength) + '\n';
    for (const ReplaceSetPictures::Run& run : pictures.runs) {
        text += "frames\t" + std::to_string(run.first) + '\t' + std::to_string(run.count) + '\t' +
                std::to_string(run.step) + '\n';
    }
    int64_t number = 0;
    for (const std::string& name : pictures.names) {
        if (IsPlainFileName(name) && name.find_first_of("\t\n") == std::string::npos &&
            own.NumberOf(name, number)) {
            text += "picture\t" + name + '\n';
        }
    }
    return text + std::string(kRecordEnd) + '\n';
}

} // namespace

std::string ReplaceSetOwnEntries::PictureName(int64_t number) const {
    char digits[32];
    std::snprintf(digits, sizeof digits, number < 0 ? "-%04lld" : "%04lld",
                  static_cast<long long>(number < 0 ? -number : number));
    const std::string_view text = digits;
    std::string_view kept = stem;
    if (nameLength != 0 && kept.size() + text.size() > nameLength) {
        kept = kept.substr(0, nameLength > text.size() ? nameLength - text.size() : 0);
    }
    return std::string(kept) + std::string(text) + extension;
}

bool ReplaceSetOwnEntries::NumberOf(std::string_view name, int64_t& r_number) const {
    if (extension.empty() || !name.ends_with(extension)) {
        return false;
    }
    const std::string_view body = name.substr(0, name.size() - extension.size());
    // The stem whole, or (names cut to a length) cut as a longer number cuts it.
    const size_t shortest = nameLength == 0 ? stem.size() : 0;
    for (size_t kept = std::min(stem.size(), body.size()) + 1; kept-- > shortest;) {
        if (kept > stem.size() || !body.starts_with(std::string_view(stem).substr(0, kept))) {
            continue;
        }
        // PictureName gives the number's digits back only for a number of the writer's form.
        int64_t value = 0;
        if (ParseInteger(body.substr(kept), value) && PictureName(value) == name) {
            r_number = value;
            return true;
        }
    }
    return false;
}

void ReplaceSetPictures::AddFrame(int64_t number) {
    if (!runs.empty()) {
        Run& last = runs.back();
        const int64_t end = last.first + (last.count - 1) * last.step;
        if (last.count == 1 && number > last.first) {
            last.step = number - last.first;
            last.count = 2;
            return;
        }
        if (number == end + last.step) {
            ++last.count;
            return;
        }
    }
    runs.push_back({number, 1, 1});
}

void ReplaceSetPictures::AddName(const ReplaceSetOwnEntries& own, const std::string& name) {
    int64_t number = 0;
    if (own.NumberOf(name, number)) {
        AddFrame(number);
    } else {
        names.push_back(name);
    }
}

uint64_t ReplaceSetPictures::Count() const noexcept {
    uint64_t count = names.size();
    for (const Run& run : runs) {
        count += static_cast<uint64_t>(run.count);
    }
    return count;
}

std::string ParseReplaceSetRecord(std::string_view text, const ReplaceSetOwnEntries& own,
                                  ReplaceSetRecordScene scene, std::string& r_scene,
                                  ReplaceSetOwnEntries& r_form, ReplaceSetPictures& r_pictures) {
    constexpr const char* kNotWhole = "it is not a whole record of this form";
    if (text.size() > kMaxReplaceSetRecordBytes) {
        return "it is larger than a record can be";
    }
    std::string_view line;
    if (!NextLine(text, line) || (line != kRecordHeader && line != kEarlierHeader)) {
        return kNotWhole;
    }
    const bool earlier = line == kEarlierHeader;
    std::string_view scenes[1];
    if (!NextLine(text, line) || !line.starts_with("scene\t") || !SplitFields(line, scenes)) {
        return kNotWhole;
    }
    if (scenes[0].empty() || std::any_of(scenes[0].begin(), scenes[0].end(), IsControlByte) ||
        scenes[0].find('/') != line.npos) {
        return "its scene's name is empty or holds a control byte or a '/'";
    }
    r_scene.assign(scenes[0]);
    r_form = ReplaceSetOwnEntries();
    if (earlier) {
        r_form.stem = r_scene;
        r_form.extension = own.extension;
    } else {
        std::string_view form[3];
        int64_t cut = 0;
        if (!NextLine(text, line) || !line.starts_with("pictures\t") || !SplitFields(line, form) ||
            !ParseInteger(form[2], cut) || cut < 0 || cut > NAME_MAX) {
            return kNotWhole;
        }
        r_form.stem.assign(form[0]);
        r_form.extension.assign(form[1]);
        r_form.nameLength = static_cast<size_t>(cut);
    }
    r_form.scene = r_scene;
    if (!IsForm(r_form)) {
        return "its pictures' form is no form of a writer's";
    }
    // A record of the writer's own scene names the writer's own pictures; a sweep takes the
    // pictures of a writer's form alone.
    const bool own_scene =
        scene == ReplaceSetRecordScene::Own && r_scene == RecordedScene(own.SceneName());
    if (own_scene && (r_form.stem != own.stem || r_form.extension != own.extension ||
                      r_form.nameLength != own.nameLength)) {
        return "it names pictures of another form than this render gives its own";
    }
    if (scene == ReplaceSetRecordScene::Any &&
        std::find(std::begin(kPictureExtensions), std::end(kPictureExtensions), r_form.extension) ==
            std::end(kPictureExtensions)) {
        return "it names files that are no pictures";
    }
    while (NextLine(text, line)) {
        if (line == kRecordEnd) {
            if (!text.empty()) {
                return kNotWhole;
            }
            std::sort(r_pictures.names.begin(), r_pictures.names.end());
            const auto twice = std::adjacent_find(r_pictures.names.begin(), r_pictures.names.end());
            if (twice != r_pictures.names.end()) {
                return "it names " + replace_set::ShownName(*twice) + " twice";
            }
            return std::string();
        }
        std::string_view name = line;
        if (!earlier) {
            std::string_view fields[3];
            if (line.starts_with("frames\t") && SplitFields(line, fields)) {
                ReplaceSetPictures::Run run;
                if (!ParseRun(fields, run)) {
                    return "it names a run of frames no render makes";
                }
                if (r_pictures.runs.size() >= kMaxRuns) {
                    return "it names more runs of frames than a render makes";
                }
                r_pictures.runs.push_back(run);
                continue;
            }
            std::string_view picture[1];
            if (!line.starts_with("picture\t") || !SplitFields(line, picture)) {
                return kNotWhole;
            }
            name = picture[0];
        }
        int64_t number = 0;
        if (!IsPlainFileName(name)) {
            return "it names " + replace_set::ShownName(name) +
                   ", which is no plain name of its folder";
        }
        if (!r_form.NumberOf(name, number)) {
            return "it names " + replace_set::ShownName(name) +
                   ", which is no picture of the scene " + replace_set::ShownName(r_scene);
        }
        r_pictures.names.emplace_back(name);
    }
    return kNotWhole;
}

int ReplaceSetOwnJudge::Read(int dir, const ReplaceSetOwnEntries& own,
                             ReplaceSetRecordScene scene) {
    *this = ReplaceSetOwnJudge();
    m_own = own;
    const auto refuse = [this](int error, std::string why) {
        m_refusal = std::move(why);
        return error;
    };
    const UniqueFd file(
        ::openat(dir, kReplaceSetRecordName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.IsOpen()) {
        const int error = errno;
        // Something is there (a link, one that cannot be opened): no record of a writer's.
        m_recorded = error != ENOENT && replace_set::ExistsAt(dir, kReplaceSetRecordName);
        if (!m_recorded) {
            return 0;
        }
        return refuse(error, error == ELOOP
                                 ? "it is a symbolic link, not a regular file"
                                 : std::string("it cannot be opened: ") + std::strerror(error));
    }
    m_recorded = true;
    struct stat info;
    if (::fstat(file.Get(), &info) != 0) {
        return refuse(errno, std::string("it cannot be read: ") + std::strerror(errno));
    }
    std::string why;
    if (!S_ISREG(info.st_mode)) {
        why =
            S_ISDIR(info.st_mode) ? "it is a folder, not a regular file" : "it is no regular file";
    } else if (info.st_uid != ::geteuid()) {
        why = "it belongs to another user (uid " + std::to_string(info.st_uid) + ")";
    } else if ((info.st_mode & S_IRUSR) == 0 || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        why = "its permissions are no writer's (others may write it, or its owner may not read it)";
    } else if (static_cast<uint64_t>(info.st_size) > kMaxReplaceSetRecordBytes) {
        why = "it is larger than a record can be (" + std::to_string(info.st_size) + " bytes; " +
              std::to_string(kMaxReplaceSetRecordBytes) + " at most)";
    }
    if (!why.empty()) {
        return refuse(EINVAL, std::move(why));
    }
    // One byte more than the bound tells a record that grew since.
    std::string text(static_cast<size_t>(info.st_size) + 1, '\0');
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t got = ::read(file.Get(), text.data() + done, text.size() - done);
        if (got == 0) {
            break;
        }
        if (got < 0 && errno != EINTR) {
            return refuse(errno, std::string("it cannot be read: ") + std::strerror(errno));
        }
        done += got > 0 ? static_cast<size_t>(got) : 0;
    }
    text.resize(done);
    std::string recorded;
    ReplaceSetPictures pictures;
    if (std::string why = ParseReplaceSetRecord(text, own, scene, recorded, m_form, pictures);
        !why.empty()) {
        m_form = ReplaceSetOwnEntries();
        return refuse(EINVAL, std::move(why));
    }
    m_pictures = std::move(pictures);
    m_taken = scene == ReplaceSetRecordScene::Any || recorded == RecordedScene(own.SceneName());
    if (!m_taken) {
        m_otherScene = std::move(recorded);
    }
    return 0;
}

bool ReplaceSetOwnJudge::Takes(std::string_view name) const {
    int64_t number = 0;
    if (!m_recorded || !m_taken || name == kReplaceSetRecordName) {
        return !m_recorded ? m_own.Takes(name) : m_taken;
    }
    // Every name the record names is of the form: a run's frames first, then the names.
    return (m_form.NumberOf(name, number) &&
            std::any_of(
                m_pictures.runs.begin(), m_pictures.runs.end(),
                [number](const ReplaceSetPictures::Run& run) { return InRun(run, number); })) ||
           std::binary_search(m_pictures.names.begin(), m_pictures.names.end(), name,
                              [](std::string_view a, std::string_view b) { return a < b; });
}

int WriteReplaceSetRecord(const TakenFolder& folder, const ReplaceSetOwnEntries& own,
                          const ReplaceSetPictures& pictures) {
    if (!folder.IsOpen()) {
        return EBADF;
    }
    if (!IsForm(own)) {
        return EINVAL;
    }
    const std::string text = RecordText(own, pictures);
    if (pictures.runs.size() > kMaxRuns || text.size() > kMaxReplaceSetRecordBytes) {
        return E2BIG;
    }
    const int dir = folder.Descriptor();
    const std::string made = replace_set::NewNameFor(kReplaceSetRecordName);
    UniqueFd file(CreateFileIn(folder, made, NewFileAccess::Write, 0644));
    if (!file.IsOpen()) {
        return errno;
    }
    int error = replace_set::WriteAndSync(file.Get(), text);
    if (file.Close() != 0 && error == 0) {
        error = errno;
    }
    // Over an earlier record, or over whatever is at its name (as a name, never followed).
    if (error == 0 && ::renameat(dir, made.c_str(), dir, kReplaceSetRecordName) != 0) {
        error = errno;
    }
    if (error != 0) {
        static_cast<void>(::unlinkat(dir, made.c_str(), 0));
    }
    return error;
}

int WriteReplaceSetRecord(const TakenFolder& folder, const ReplaceSetOwnEntries& own,
                          const std::vector<std::string>& names) {
    ReplaceSetPictures pictures;
    for (const std::string& name : names) {
        pictures.AddName(own, name);
    }
    return WriteReplaceSetRecord(folder, own, pictures);
}
