#include "host/InputGuards.h"

#include "platform/win/RegistryBackend.h"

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

/// `path` made absolute and without "." and ".." (the file system not asked).
std::filesystem::path NormalPath(const std::string& path) {
    std::error_code failure;
    const std::filesystem::path absolute = std::filesystem::absolute(path, failure);
    return (failure ? std::filesystem::path(path) : absolute).lexically_normal();
}

/// What a companion of an import is to a command, for its messages.
std::string CompanionWhat(const HostScene::Companion& companion) {
    return "a file the import of '" + companion.of + "' reads";
}

} // namespace

bool ReplacesNothingRead(const std::vector<std::string>& places, const std::vector<ReadFile>& reads,
                         std::string& error) {
    // Each place as named, and a link also as what it names (a replace may take either), with
    // how it is named in a message.
    std::vector<std::pair<FileId, std::string>> replaced;
    for (const std::string& place : places) {
        struct stat info {};
        if (lstat(place.c_str(), &info) != 0) {
            continue;
        }
        replaced.emplace_back(IdOf(info), "'" + place + "'");
        if (S_ISLNK(info.st_mode) && stat(place.c_str(), &info) == 0) {
            replaced.emplace_back(IdOf(info),
                                  "'" + place + "' (a link to '" + RealPath(place) + "')");
        }
    }
    if (replaced.empty()) {
        return true;
    }
    for (const ReadFile& read : reads) {
        const std::string real = RealPath(read.path);
        if (real.empty()) {
            continue;
        }
        // The file itself, then each folder above it up to the root.
        for (std::filesystem::path at(real);; at = at.parent_path()) {
            struct stat info {};
            if (stat(at.c_str(), &info) == 0) {
                for (const auto& [id, shown] : replaced) {
                    if (id == IdOf(info)) {
                        error = "the render would replace " + shown + ", which " +
                                (at == real ? "is '" : "holds '") + read.path + "' (" + read.what +
                                "): a render never deletes what it reads, and this one wrote "
                                "nothing (keep it out of the render's outputs, or render into "
                                "another folder)";
                        return false;
                    }
                }
            }
            if (at == at.root_path() || !at.has_relative_path()) {
                break;
            }
        }
    }
    return true;
}

std::vector<ReadFile> RenderReads(const HostSession& session) {
    std::vector<ReadFile> reads;
    if (!session.scenePath.empty()) {
        reads.push_back({session.scenePath, "the scene"});
    }
    if (session.scene != nullptr) {
        if (!session.scene->source.empty() &&
            NormalPath(session.scene->source) != NormalPath(session.scenePath)) {
            reads.push_back({session.scene->source, "the scene's source"});
        }
        for (const std::string& file : session.scene->imported) {
            reads.push_back({file, "a file the scene imports"});
        }
        for (const HostScene::Companion& companion : session.scene->companions) {
            reads.push_back({companion.path, CompanionWhat(companion)});
        }
    }
    if (!session.plugin.path.empty()) {
        reads.push_back({session.plugin.path, "the plug-in"});
    }
    for (const std::string& file : session.loadedFiles) {
        reads.push_back({file, "a file the command loads"});
    }
    if (const std::string store = RegistryStoreFolder(); !store.empty()) {
        reads.push_back({store, "the program's settings (with the remembered laser device)"});
    }
    return reads;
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
    std::string error;
    if (ReplacesNothingRead(places, RenderReads(session), error)) {
        return true;
    }
    std::fprintf(session.err, "vorpane: %s\n", error.c_str());
    return false;
}

bool SavesOverItsSource(const HostSession& session, const std::string& target, std::string& error) {
    if (session.scene == nullptr) {
        return false;
    }
    std::vector<ReadFile> sources;
    if (!session.scene->source.empty()) {
        sources.push_back({session.scene->source, "the scene's source (the file it is read from)"});
    }
    for (const std::string& file : session.scene->imported) {
        sources.push_back({file, "a file the scene imports"});
    }
    for (const HostScene::Companion& companion : session.scene->companions) {
        sources.push_back({companion.path, CompanionWhat(companion)});
    }
    struct stat targetInfo {};
    const bool targetExists = stat(target.c_str(), &targetInfo) == 0;
    for (const ReadFile& source : sources) {
        struct stat sourceInfo {};
        const bool same = NormalPath(target) == NormalPath(source.path) ||
                          (targetExists && stat(source.path.c_str(), &sourceInfo) == 0 &&
                           IdOf(targetInfo) == IdOf(sourceInfo));
        if (same) {
            error = "'" + target + "' is " + source.what +
                    ": saving over it would lose the scene, and nothing was written (save it "
                    "to another file)";
            return true;
        }
    }
    return false;
}

} // namespace host
