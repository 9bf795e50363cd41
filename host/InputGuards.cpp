#include "host/InputGuards.h"

#include "platform/host/Menu.h"
#include "platform/win/RegistryBackend.h"
#include "platform/win/RegistryTree.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>
#include <utility>

namespace host {
namespace {

/// A file as the file system knows it.
struct FileId {
    dev_t device = 0;
    ino_t inode = 0;

    bool operator==(const FileId&) const = default;
};

FileId IdOf(const struct stat& info) {
    return {info.st_dev, info.st_ino};
}

/// The real path of `path` (links followed); empty when it does not exist.
std::string RealPath(const std::string& path) {
    const std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr),
                                                           &std::free);
    return real ? std::string(real.get()) : std::string();
}

/// `path` without a separator at its end ("a/b/" is "a/b").
std::filesystem::path WithoutEndSeparator(std::filesystem::path path) {
    if (!path.has_filename() && path.has_relative_path()) {
        path = path.parent_path();
    }
    return path;
}

/// `path` made absolute and without "." and ".." (the file system not asked).
std::filesystem::path NormalPath(const std::string& path) {
    std::error_code failure;
    const std::filesystem::path absolute = std::filesystem::absolute(path, failure);
    return WithoutEndSeparator(
        (failure ? std::filesystem::path(path) : absolute).lexically_normal());
}

/// `path` as NormalPath gives it, with the links of the part of it that is there followed (the
/// name of a file not yet made, in a folder reached through a link, where it would be made).
std::filesystem::path ResolvedPath(const std::string& path) {
    const std::filesystem::path normal = NormalPath(path);
    std::error_code failure;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(normal, failure);
    return failure ? normal : WithoutEndSeparator(resolved);
}

/// Whether the name `inner` is the name `outer` or one in the folder it names.
bool IsOrLiesIn(const std::filesystem::path& inner, const std::filesystem::path& outer) {
    return std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end()).first ==
           outer.end();
}

/// What a companion of an import is to a command, for its messages.
std::string CompanionWhat(const HostScene::Companion& companion) {
    return "a file the import of '" + companion.of + "' reads";
}

/// What a texture an import's materials name is to a command, for its messages.
std::string TextureWhat(const HostScene::Companion& texture) {
    return "a texture the materials of '" + texture.of + "' name";
}

/// What a run reads besides the scene's own file and its source: the files the scene imports,
/// their companions and textures, the plug-in, the files the command loads and the program's
/// settings, added to `reads`.
void AddOtherReads(const HostSession& session, std::vector<ReadFile>& reads) {
    if (session.scene != nullptr) {
        for (const std::string& file : session.scene->imported) {
            reads.push_back({file, "a file the scene imports"});
        }
        for (const HostScene::Companion& companion : session.scene->companions) {
            reads.push_back({companion.path, CompanionWhat(companion)});
        }
        for (const HostScene::Companion& texture : session.scene->textures) {
            reads.push_back({texture.path, TextureWhat(texture)});
        }
    }
    if (!session.plugin.path.empty()) {
        reads.push_back({session.plugin.path, "the plug-in"});
    }
    for (const std::string& file : session.loadedFiles) {
        reads.push_back({file, "a file the command loads"});
    }
    const std::string store = RegistryStoreFolder();
    if (store.empty()) {
        return;
    }
    // The folder first, so that a place that holds it is said to hold it; then the file of each
    // hive, which a file written in its place would replace, the file the store's calls take
    // turns by and the host's menus, whether or not they are there yet.
    const std::string settings = "the program's settings (with the remembered laser device)";
    reads.push_back({store, settings});
    for (int hive = 0; hive < kRegistryHiveCount; ++hive) {
        reads.push_back(
            {store + "/" + win32_registry::HiveName(static_cast<RegistryHive>(hive)) + ".txt",
             settings});
    }
    reads.push_back({store + "/" + kRegistryLockFileName, settings});
    reads.push_back({IMenuManager::DefaultMenuFile(), settings});
}

/// Whether the place `place`, whose ids (as named, and as a link leads) are `ids` with how
/// each is shown, meets the read file `read`: by device and inode (the file itself or a folder
/// above it) and by name. Fills `clash` when it does.
bool Meets(const std::string& place, const std::vector<std::pair<FileId, std::string>>& ids,
           const ReadFile& read, ReadClash& clash) {
    const std::string real = RealPath(read.path);
    if (!real.empty()) {
        // The file itself, then each folder above it up to the root.
        for (std::filesystem::path at(real);; at = at.parent_path()) {
            struct stat info {};
            if (stat(at.c_str(), &info) == 0) {
                for (const auto& [id, shown] : ids) {
                    if (id == IdOf(info)) {
                        clash = {place, shown, read, at != real};
                        return true;
                    }
                }
            }
            if (at == at.root_path() || !at.has_relative_path()) {
                break;
            }
        }
    }
    // By name: the file as named and as its links resolve, in the place or the place itself.
    const std::filesystem::path placeNames[] = {NormalPath(place), ResolvedPath(place)};
    const std::filesystem::path readNames[] = {NormalPath(read.path), ResolvedPath(read.path)};
    for (const std::filesystem::path& readName : readNames) {
        for (const std::filesystem::path& placeName : placeNames) {
            if (IsOrLiesIn(readName, placeName)) {
                clash = {place, "'" + place + "'", read, readName != placeName};
                return true;
            }
        }
    }
    return false;
}

/// The refusal of an output that meets what the run reads, in `words`.
std::string RefusalText(const ReadClash& clash, const OutputWords& words) {
    return std::string(words.writer) + " would replace " + clash.shown + ", which " +
           (clash.holds ? "holds '" : "is '") + clash.read.path + "' (" + clash.read.what +
           "): " + words.never + ", and this one wrote nothing (" + words.instead + ")";
}

/// The words of a render's refusal.
const OutputWords kRenderWords{
    "the render",
    "a render never deletes what it reads",
    "keep it out of the render's outputs, or render into another folder",
};

} // namespace

const OutputWords kScreenshotWords{
    "the screenshot",
    "a command never writes over what it reads",
    "name another file for it",
};

const OutputWords kViewportPictureWords{
    "the viewports' pictures",
    "a command never writes over what it reads",
    "write them into another folder",
};

bool ReplacesNothingRead(const std::vector<std::string>& places, const std::vector<ReadFile>& reads,
                         ReadClash& clash) {
    // Each place as named, and a link also as what it names (a replace may take either), with
    // how it is named in a message.
    std::vector<std::vector<std::pair<FileId, std::string>>> ids(places.size());
    for (size_t i = 0; i < places.size(); ++i) {
        const std::string& place = places[i];
        struct stat info {};
        if (lstat(place.c_str(), &info) != 0) {
            continue;
        }
        ids[i].emplace_back(IdOf(info), "'" + place + "'");
        if (S_ISLNK(info.st_mode) && stat(place.c_str(), &info) == 0) {
            ids[i].emplace_back(IdOf(info),
                                "'" + place + "' (a link to '" + RealPath(place) + "')");
        }
    }
    for (const ReadFile& read : reads) {
        for (size_t i = 0; i < places.size(); ++i) {
            // An empty name names nothing (not the folder it is relative to).
            if (!places[i].empty() && !read.path.empty() && Meets(places[i], ids[i], read, clash)) {
                return false;
            }
        }
    }
    return true;
}

std::vector<ReadFile> RunReads(const HostSession& session) {
    std::vector<ReadFile> reads;
    if (!session.scenePath.empty()) {
        reads.push_back({session.scenePath, "the scene"});
    }
    if (session.scene != nullptr && !session.scene->source.empty() &&
        NormalPath(session.scene->source) != NormalPath(session.scenePath)) {
        reads.push_back({session.scene->source, "the scene's source"});
    }
    AddOtherReads(session, reads);
    return reads;
}

bool OutputsKeepWhatItReads(HostSession& session, const std::vector<std::string>& places,
                            const OutputWords& words) {
    ReadClash clash;
    if (ReplacesNothingRead(places, RunReads(session), clash)) {
        return true;
    }
    std::fprintf(session.err, "vorpane: %s\n", RefusalText(clash, words).c_str());
    return false;
}

bool RenderKeepsWhatItReads(HostSession& session,
                            const std::vector<std::filesystem::path>& hostPlaces) {
    std::vector<std::string> places;
    for (const std::filesystem::path& place : hostPlaces) {
        places.push_back(place.string());
    }
    if (session.renderer != nullptr) {
        for (std::string& place : session.renderer->GetOutputPlaces()) {
            places.push_back(std::move(place));
        }
    }
    return OutputsKeepWhatItReads(session, places, kRenderWords);
}

bool SavesOverItsSource(const HostSession& session, const std::string& target, std::string& error) {
    if (session.scene == nullptr) {
        return false;
    }
    // Not the scene as the command named it: a saved scene may be saved over, as its source
    // stays; a scene read from its own file is its source.
    std::vector<ReadFile> reads;
    if (!session.scene->source.empty()) {
        reads.push_back({session.scene->source, "the scene's source (the file it is read from)"});
    }
    AddOtherReads(session, reads);
    ReadClash clash;
    if (ReplacesNothingRead({target}, reads, clash)) {
        return false;
    }
    error = "'" + target + "' " +
            (clash.holds ? "holds '" + clash.read.path + "', which is " : std::string("is ")) +
            clash.read.what +
            ": saving over it would lose the scene, and nothing was written (save it to another "
            "file)";
    return true;
}

} // namespace host
