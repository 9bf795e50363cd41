// The record a writer leaves in a folder of pictures it makes (ReplaceSet.h), and the judgement
// of a folder's entries by it:
//
//     vorpane set record 1
//     scene<TAB><stem>
//     <name>            one line for each picture, a plain name of the folder
//     end
//
// Read as untrusted, within a bound of memory; every step goes through the folder's descriptor
// and follows no link.

#include "platform/win/ReplaceSet.h"
#include "platform/win/ReplaceSetInternal.h"
#include "platform/win/SaveFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using replace_set::UniqueFd;

constexpr std::string_view kRecordHeader = "vorpane set record 1";
constexpr std::string_view kRecordScene = "scene\t";
constexpr std::string_view kRecordEnd = "end";
// The largest record read (the names of a few hundred thousand frames).
constexpr off_t kMaxRecordBytes = off_t{64} << 20;

// The record's text of `stem` and `names` (names holding a line end left out).
std::string RecordText(const std::string& stem, const std::vector<std::string>& names) {
    std::string text(kRecordHeader);
    text += '\n';
    text += kRecordScene;
    text += stem;
    text += '\n';
    for (const std::string& name : names) {
        if (name.find('\n') == std::string::npos && IsPlainFileName(name)) {
            text += name;
            text += '\n';
        }
    }
    text += kRecordEnd;
    text += '\n';
    return text;
}

// Reads the record's text `text` into `r_scene` and `r_names`: false when it is no whole record.
bool ParseRecord(std::string_view text, std::string& r_scene, std::vector<std::string>& r_names) {
    const auto line = [&text](std::string_view& r_line) {
        const size_t end = text.find('\n');
        if (end == std::string_view::npos) {
            return false;
        }
        r_line = text.substr(0, end);
        text.remove_prefix(end + 1);
        return true;
    };
    std::string_view one;
    if (!line(one) || one != kRecordHeader || !line(one) || !one.starts_with(kRecordScene)) {
        return false;
    }
    r_scene.assign(one.substr(kRecordScene.size()));
    while (line(one)) {
        if (one == kRecordEnd) {
            return text.empty();
        }
        if (!IsPlainFileName(one)) {
            return false;
        }
        r_names.emplace_back(one);
    }
    return false;
}

} // namespace

int ReplaceSetOwnJudge::Read(int dir, const ReplaceSetOwnEntries& own) {
    m_own = own;
    m_recorded = false;
    m_taken = false;
    m_otherScene.clear();
    m_names.clear();
    const UniqueFd file(
        ::openat(dir, kReplaceSetRecordName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.IsOpen()) {
        if (errno == ENOENT) {
            return 0;
        }
        // Something is there (a link, a folder, one that cannot be opened): no record of ours.
        m_recorded = replace_set::ExistsAt(dir, kReplaceSetRecordName);
        return m_recorded ? errno : 0;
    }
    m_recorded = true;
    struct stat info;
    if (::fstat(file.Get(), &info) != 0) {
        return errno;
    }
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || info.st_size > kMaxRecordBytes) {
        return EINVAL;
    }
    std::string text(static_cast<size_t>(info.st_size), '\0');
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t got = ::read(file.Get(), text.data() + done, text.size() - done);
        if (got == 0) {
            break;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        done += static_cast<size_t>(got);
    }
    text.resize(done);
    std::string scene;
    std::vector<std::string> names;
    if (!ParseRecord(text, scene, names)) {
        return EINVAL;
    }
    m_names = std::move(names);
    std::sort(m_names.begin(), m_names.end());
    m_taken = own.stem.empty() || scene == own.stem;
    if (!m_taken) {
        m_otherScene = scene.empty() ? std::string("(no name)") : scene;
    }
    return 0;
}

bool ReplaceSetOwnJudge::Takes(std::string_view name) const {
    if (!m_recorded) {
        return m_own.Takes(name);
    }
    if (!m_taken) {
        return false;
    }
    return name == kReplaceSetRecordName ||
           std::binary_search(m_names.begin(), m_names.end(), name,
                              [](std::string_view a, std::string_view b) { return a < b; });
}

int WriteReplaceSetRecord(const TakenFolder& folder, const ReplaceSetOwnEntries& own,
                          const std::vector<std::string>& names) {
    if (!folder.IsOpen()) {
        return EBADF;
    }
    if (own.stem.find('\n') != std::string::npos) {
        return EINVAL;
    }
    const std::string text = RecordText(own.stem, names);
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
