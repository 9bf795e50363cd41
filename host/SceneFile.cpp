/*
 * Writes a saved scene as a file of chunks and reads it back: where its source lies, the render's
 * frames, the data of plug-in classes and the renderer's settings. When saving, a class chunk goes
 * ahead of each class's or renderer's data to name its owner, and the chunk walk pairs the two
 * again when loading. SceneFile::Read comes first: it keeps the file's bytes and settles the
 * source, and the later loading methods walk those same bytes. The path checks tell beforehand
 * whether a path can be opened and whether it holds such a file.
 */
#include "host/SceneFile.h"

#include "host/RendererSettings.h"
#include "platform/host/Chunks.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace host {
namespace {

/// What an entry of `mode` that is neither a file nor a folder is, in a message.
const char* SpecialKind(mode_t mode) {
    if (S_ISFIFO(mode)) {
        return "a pipe";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return S_ISCHR(mode) || S_ISBLK(mode) ? "a device" : "something else";
}

// Names the owner of the data chunk that follows, so it must be written directly before that
// chunk. The three numbers are laid out low byte first whatever the machine's byte order:
// 0x01020304 becomes 04 03 02 01. GetClass reads the same 12 bytes.
void PutClass(ISave& save, SClass_ID kind, Class_ID id) {
    uint8_t bytes[12];
    const ULONG values[3] = {kind, id.PartA(), id.PartB()};
    for (int v = 0; v < 3; ++v) {
        for (int b = 0; b < 4; ++b) {
            bytes[4 * v + b] = static_cast<uint8_t>(values[v] >> (8 * b));
        }
    }
    save.BeginChunk(kClassChunk);
    ULONG written = 0;
    save.Write(bytes, sizeof bytes, &written);
    save.EndChunk();
}

/// Reads a class chunk's content; false when it is short.
bool GetClass(ILoad& load, SClass_ID& kind, Class_ID& id) {
    uint8_t bytes[12];
    ULONG read = 0;
    // Returning here leaves kind and id as the caller had them, since they are assigned after a
    // successful read.
    if (load.Read(bytes, sizeof bytes, &read) != IO_OK) {
        return false;
    }
    ULONG values[3];
    for (int v = 0; v < 3; ++v) {
        values[v] = 0;
        // Starts from the highest byte, which was stored last, and shifts it up as the lower ones
        // join: 04 03 02 01 gives 0x01020304 again.
        for (int b = 3; b >= 0; --b) {
            values[v] = (values[v] << 8) | bytes[4 * v + b];
        }
    }
    kind = values[0];
    id = Class_ID(values[1], values[2]);
    return true;
}

/// Walks the top chunks, calling `visit` (kind and id of the last class chunk, the loader)
/// inside each renderer and descriptor chunk.
template <class Visit>
void WalkChunks(const std::vector<uint8_t>& bytes, Visit visit) {
    ILoad load(bytes.data(), bytes.size());
    std::string unused;
    // Bytes without a valid header give no visits and no message; SceneFile::Read has already
    // reported such a file.
    if (!load.ReadHeader(unused)) {
        return;
    }
    SClass_ID kind = 0;
    Class_ID id;
    // True while a class chunk waits for its data chunk. Data without a class ahead of it has no
    // known owner and is skipped.
    bool haveClass = false;
    while (load.OpenChunk() == IO_OK) {
        const USHORT chunk = load.CurChunkID();
        if (chunk == kClassChunk) {
            // A short class chunk clears the flag, so the data after it is not credited to the
            // class read before.
            haveClass = GetClass(load, kind, id);
        } else if ((chunk == kRendererChunk || chunk == kDescriptorChunk) && haveClass) {
            visit(chunk, kind, id, load);
            // One class chunk speaks for one data chunk; a second data chunk needs its own.
            haveClass = false;
        }
        // Closes visited and skipped chunks alike, so that the next OpenChunk starts at the top
        // level again.
        load.CloseChunk();
    }
}

} // namespace

// Gathers the chunks in memory and writes the file in the last step, so a class or renderer that
// fails leaves whatever is at `path` as it was. On a false return, failedClass tells the causes
// apart: true for the plug-in's classes, renderer or chunks, false when writing the file failed. A
// null renderer is allowed and leaves out its settings.
bool SaveSceneFile(const std::string& path, const std::string& source, const Plugin& plugin,
                   Renderer* renderer, bool& failedClass, std::string& error,
                   const std::vector<USHORT>& relativeNames) {
    failedClass = false;
    const std::string folder = std::filesystem::path(path).parent_path().string();
    std::error_code failure;
    // Resolved against the current folder. If that fails, the source is stored below just as it
    // was given.
    const std::filesystem::path absolute = std::filesystem::absolute(source, failure);
    ISave save;
    save.BeginChunk(kSourceChunk);
    // Two places are stored: this one relative to the saved scene's folder, which survives moving
    // both together, and the absolute one, which survives moving the saved scene alone.
    save.WriteCString(RelativePath(source, folder).c_str());
    save.EndChunk();
    save.BeginChunk(kSavedFromChunk);
    save.WriteCString(failure ? source.c_str() : absolute.lexically_normal().c_str());
    save.EndChunk();
    save.BeginChunk(kRenderFramesChunk);
    const auto framesBytes = RenderFrames::FromHost().Bytes();
    ULONG framesWritten = 0;
    save.Write(framesBytes.data(), static_cast<ULONG>(framesBytes.size()), &framesWritten);
    save.EndChunk();
    for (ClassDesc* desc : plugin.classes) {
        if (!desc->NeedsToSave()) {
            continue;
        }
        PutClass(save, desc->SuperClassID(), desc->ClassID());
        save.BeginChunk(kDescriptorChunk);
        const IOResult result = desc->Save(&save);
        // The chunk is closed before the result is looked at, which keeps begin and end paired on
        // both outcomes.
        save.EndChunk();
        if (result != IO_OK) {
            failedClass = true;
            error = "class '" + std::string(ClassDescName(desc->ClassName())) +
                    "' could not save its data";
            return false;
        }
    }
    if (renderer != nullptr) {
        RendererChunks chunks;
        if (!GetSavedRendererChunks(renderer, chunks)) {
            failedClass = true;
            error = "the renderer could not save its settings";
            return false;
        }
        // Changes the names in the local chunks, after the renderer's settings were collected and
        // before they are written.
        RelativeOutputNames(chunks, relativeNames, folder);
        PutClass(save, renderer->SuperClassID(), renderer->ClassID());
        save.BeginChunk(kRendererChunk);
        PutRendererChunks(save, chunks);
        save.EndChunk();
    }
    // Plug-in code writes into the same saver and can open or close chunks of its own, so the
    // balance is checked once everything has been written.
    if (!save.Good()) {
        failedClass = true;
        error = "the plug-in left its chunks unbalanced";
        return false;
    }
    return save.WriteFile(path, error);
}

bool IsSpecialFile(const std::string& path, std::string& error) {
    // Asked of the entry (a link followed), never by opening it: opening a pipe waits for its
    // other end.
    struct stat info {};
    // A path that cannot be examined, such as a missing one, is not called special; it returns
    // false with `error` untouched, and CanReadFile is the one to explain it.
    if (::stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) {
        return false;
    }
    error = "'" + path + "' is " + SpecialKind(info.st_mode) + ", not a file";
    return true;
}

// Goes from the kind of entry to a real attempt at opening it, because the mode alone does not
// settle whether this process may read it. On false, `reason` holds the bare cause, which the
// caller puts into a sentence.
bool CanReadFile(const std::string& path, std::string& reason) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        reason = std::generic_category().message(errno);
        return false;
    }
    // Opening a folder for reading can succeed, so it has to be caught here instead of by the open
    // below.
    if (S_ISDIR(info.st_mode)) {
        reason = std::generic_category().message(EISDIR);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        reason = std::string("it is ") + SpecialKind(info.st_mode) + ", not a file";
        return false;
    }
    // A file that is there may still refuse its reader (its permissions); non-blocking, should
    // it have become a pipe since.
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (file < 0) {
        reason = std::generic_category().message(errno);
        return false;
    }
    ::close(file);
    return true;
}

// True means that the path is refused and `error` says why. False means just that a readable file
// is there: its content is not looked at, which is IsSceneFile's part.
bool IsNoSceneFile(const std::string& path, std::string& error) {
    std::error_code failure;
    if (std::filesystem::is_directory(path, failure)) {
        error = "'" + path + "' is a folder, not a scene file";
        return true;
    }
    if (IsSpecialFile(path, error)) {
        return true;
    }
    // Said here whatever the name: the readers of each kind of file would each say it in words
    // of their own, or take a file that is not there for one of another format.
    std::string reason;
    if (!CanReadFile(path, reason)) {
        error = "cannot read '" + path + "': " + reason;
        return true;
    }
    return false;
}

bool IsSceneFile(const std::string& path) {
    std::string unused;
    // Asked first because opening a pipe would wait for its other end.
    if (IsSpecialFile(path, unused)) {
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    char magic[4] = {};
    // A file shorter than four bytes fails the read and so counts as another format.
    return file.read(magic, 4) && std::memcmp(magic, kChunkFileMagic, 4) == 0;
}

// Loads the whole file, checks its header and its top chunks, and settles where the source is.
// Later calls depend on `bytes` and `path`, so use them after this has returned true; a failure
// can leave them set to the refused file.
bool SceneFile::Read(const std::string& file, std::string& error) {
    path = file;
    std::error_code failure;
    const uintmax_t size = std::filesystem::file_size(file, failure);
    if (failure) {
        error = "cannot read '" + file + "': " + failure.message();
        return false;
    }
    // Checked before the buffer is sized, so an oversized file costs no memory.
    if (size > kMaxSceneFileBytes) {
        error = "cannot read '" + file + "': a saved scene of more than 256 MiB";
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    bytes.resize(static_cast<size_t>(size));
    if (!in ||
        !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
        error = "cannot read '" + file + "'";
        return false;
    }
    ILoad load(bytes.data(), bytes.size());
    std::string why;
    if (!load.ReadHeader(why)) {
        error = file + ": " + why;
        return false;
    }
    IOResult result = IO_OK;
    std::string written;
    std::string savedFrom;
    // Clears what an earlier Read left; the first frames chunk then counts and later ones are
    // skipped.
    frames.reset();
    while ((result = load.OpenChunk()) == IO_OK) {
        const USHORT id = load.CurChunkID();
        if (id == kRenderFramesChunk && !frames) {
            uint8_t framesBytes[kRenderFramesBytes] = {};
            const ULONG length = load.CurChunkLength();
            ULONG read = 0;
            RenderFrames kept;
            std::string why;
            // The content is read just when its length equals the buffer's, so a longer chunk
            // cannot overrun it. A wrong length is handed to FromBytes as it stands, and a failed
            // read as 0, so that it can explain the refusal.
            if (length == sizeof framesBytes && load.Read(framesBytes, length, &read) != IO_OK) {
                read = 0;
            }
            if (!RenderFrames::FromBytes(framesBytes, length == sizeof framesBytes ? read : length,
                                         kept, why)) {
                error = file + ": " + why;
                return false;
            }
            frames = kept;
        }
        // Refers to savedFrom for every other kind of chunk too; the test on the next line keeps
        // those out. The first text that is not empty wins.
        std::string& into = id == kSourceChunk ? written : savedFrom;
        if ((id == kSourceChunk || id == kSavedFromChunk) && into.empty()) {
            char* text = nullptr;
            if (load.ReadCStringChunk(&text) == IO_OK) {
                into = text;
            }
        }
        load.CloseChunk();
    }
    // The loop also stops at the ordinary end of the file; this result is the one that marks
    // damage.
    if (result == IO_ERROR) {
        error = file + ": a chunk runs past the end of the file";
        return false;
    }
    // One of the two is enough. Past this check `places` receives at least one entry, which makes
    // places[0] below valid.
    if (written.empty() && savedFrom.empty()) {
        error = file + ": the saved scene names no source";
        return false;
    }
    // Beside the file first: a folder that moved with its scene keeps it; then where it was.
    places.clear();
    if (!written.empty()) {
        // A relative name is joined to the folder of the saved scene and tidied: `../in/x` in a
        // scene saved in /work/out becomes /work/in/x.
        const std::filesystem::path beside =
            std::filesystem::path(written).is_absolute()
                ? std::filesystem::path(written)
                : std::filesystem::path(file).parent_path() / written;
        places.push_back(beside.lexically_normal().string());
    }
    // While nothing has moved the two places are normally the same text, and it is listed once.
    if (!savedFrom.empty() && (places.empty() || savedFrom != places[0])) {
        places.push_back(savedFrom);
    }
    // The first place stands in when none exists, with sourceFound false, so a message still has a
    // path to name.
    source = places[0];
    sourceFound = false;
    for (const std::string& place : places) {
        std::error_code failure;
        if (std::filesystem::exists(place, failure)) {
            source = place;
            sourceFound = true;
            break;
        }
    }
    return true;
}

// Joins the places for a message, as in '/a/x' or '/b/x'; no places give an empty text.
std::string SceneFile::SourcePlaces() const {
    std::string text;
    for (const std::string& place : places) {
        text += (text.empty() ? "'" : " or '") + place + "'";
    }
    return text;
}

// Hands each saved descriptor chunk to the plug-in class with the same kind and id. A class the
// plug-in lacks adds a warning and the walk goes on, so the other classes still get their data.
void SceneFile::LoadDescriptors(const Plugin& plugin, std::vector<std::string>& warnings) const {
    WalkChunks(bytes, [&plugin, &warnings, this](USHORT chunk, SClass_ID kind, Class_ID id,
                                                 ILoad& load) {
        if (chunk != kDescriptorChunk) {
            return;
        }
        ClassDesc* desc = plugin.FindClass(kind, id);
        if (desc == nullptr) {
            warnings.push_back(path + ": the plug-in has no class for the saved data of class (" +
                               std::to_string(id.PartA()) + ", " + std::to_string(id.PartB()) +
                               ")");
            return;
        }
        desc->Load(&load);
    });
}

// The first chunk saved for this very renderer class decides. The described settings are used when
// there is no such chunk, not when there is one and the renderer fails to load it: that returns
// false.
bool SceneFile::LoadRenderer(Renderer* renderer, const RendererChunks& described) const {
    bool loaded = false;
    bool ok = true;
    WalkChunks(bytes,
               [renderer, &loaded, &ok](USHORT chunk, SClass_ID kind, Class_ID id, ILoad& load) {
                   if (chunk == kRendererChunk && !loaded && kind == renderer->SuperClassID() &&
                       id == renderer->ClassID()) {
                       loaded = true;
                       ok = renderer->Load(&load) == IO_OK;
                   }
               });
    return loaded ? ok : LoadRendererSettings(renderer, described);
}

// Matches chunks as LoadRenderer does but copies the settings out and leaves the renderer
// unchanged. False covers both a missing chunk and an unreadable one; after an unreadable match no
// later chunk is tried.
bool SceneFile::RendererChunksFor(Renderer* renderer, RendererChunks& chunks) const {
    bool found = false;
    bool ok = false;
    WalkChunks(bytes, [renderer, &found, &ok, &chunks](USHORT chunk, SClass_ID kind, Class_ID id,
                                                       ILoad& load) {
        if (chunk == kRendererChunk && !found && kind == renderer->SuperClassID() &&
            id == renderer->ClassID()) {
            found = true;
            ok = GetRendererChunks(load, chunks);
        }
    });
    return found && ok;
}

// Packs the settings into a chunk file in memory so that they reach the renderer through the same
// Load as a saved scene's. No class chunk is needed, since the renderer is already known.
bool LoadRendererSettings(Renderer* renderer, const RendererChunks& chunks) {
    ISave save;
    save.BeginChunk(kRendererChunk);
    PutRendererChunks(save, chunks);
    save.EndChunk();
    const std::vector<uint8_t> file = save.FileBytes();
    ILoad load(file.data(), file.size());
    std::string unused;
    // Opening the chunk puts the loader inside the renderer's chunk, where WalkChunks also leaves
    // it for a visit.
    if (!load.ReadHeader(unused) || load.OpenChunk() != IO_OK) {
        return false;
    }
    return renderer->Load(&load) == IO_OK;
}

} // namespace host
