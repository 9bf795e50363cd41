/*
 * Translates between renderer settings given by name and the chunks the renderer saves and loads,
 * held as a map from chunk id to raw bytes. SetRendererSetting finds the name in kFields and
 * encodes the text as the field's form asks. PutRendererChunks and GetRendererChunks carry the map
 * to and from the host's streams, while GetSavedRendererChunks has a renderer save into memory and
 * reads the result back. Output file names get more care: PlaceOutputNames puts relative ones
 * under the scene's folder and reports their ids, and RelativeOutputNames takes those ids to turn
 * the names back.
 */
#include "host/RendererSettings.h"

#include "platform/host/Chunks.h"
#include "platform/host/Renderer.h"
#include "platform/win/LastError.h"
#include "platform/win/Path.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

namespace host {
namespace {

// The form decides how SetRendererSetting treats a value: Flag becomes one byte, Double eight
// bytes and Text its characters with a closing NUL. The last two forms are refused with a message;
// NeverLoaded differs from NotInScenes in having a chunk id to name there.
enum class FieldForm { Flag, Double, Text, NotInScenes, NeverLoaded };

/// The range of a number: the one the Render Setup page's spinner keeps.
struct Range {
    // Both ends are allowed: maxFps takes 10 and 1000, but not 9.99.
    double low;
    double high;
};

/// No range: a field that is not a number.
constexpr Range kNoRange{0.0, 0.0};

// A Double row has to bring its own range, since under the default kNoRange the check in
// SetRendererSetting would let only 0 through. The variable serves the refusal messages alone.
struct Field {
    const char* name;
    USHORT chunk; ///< 0: none
    FieldForm form;
    const char* variable;   ///< the environment variable that sets it instead, or null
    Range range = kNoRange; ///< FieldForm::Double: the values a scene may give
};

// The renderer's output settings by name.
constexpr Field kFields[] = {
    {"controllerFileOutput", 12, FieldForm::Flag, nullptr},
    {"controllerFile", 13, FieldForm::Text, nullptr},
    {"displayWhileRendering", 14, FieldForm::NeverLoaded, nullptr},
    {"quickRendering", 15, FieldForm::Flag, nullptr},
    {"dynamicRendering", 16, FieldForm::Flag, nullptr},
    {"loadIntoDeviceMemory", 17, FieldForm::NeverLoaded, "vorPaneMaxLoad"},
    {"customFrameRateOn", 18, FieldForm::Flag, nullptr},
    {"maxFps", 19, FieldForm::Double, nullptr, {10.0, 1000.0}},
    {"customFrameRate", 20, FieldForm::Double, nullptr, {0.1, 1000.0}},
    {"maxFpsOn", 21, FieldForm::Flag, nullptr},
    {"swfOutput", 22, FieldForm::Flag, nullptr},
    {"swfFile", 23, FieldForm::Text, nullptr},
    {"protectSwfLpv", 24, FieldForm::Flag, nullptr},
    {"ildaOutput", 25, FieldForm::Flag, nullptr},
    {"ildaFile", 26, FieldForm::Text, nullptr},
    {"ldsOutput", 27, FieldForm::Flag, nullptr},
    {"ldsFile", 28, FieldForm::Text, nullptr},
    {"lpvOutput", 30, FieldForm::Flag, nullptr},
    {"lpvFile", 31, FieldForm::Text, nullptr},
    {"lastSceneFileName", 0, FieldForm::NotInScenes, nullptr},
    {"swfLineWidth", 0, FieldForm::NotInScenes, "vorPaneMaxSwfLineWidth"},
    {"durationGiven", 0, FieldForm::NotInScenes, "vorPaneMaxTimeDuration"},
    {"timeRelStart", 0, FieldForm::NotInScenes, "vorPaneMaxTimeRelStart"},
    {"timeRelEnd", 0, FieldForm::NotInScenes, "vorPaneMaxTimeRelEnd"},
    {"timeDuration", 0, FieldForm::NotInScenes, "vorPaneMaxTimeDuration"},
    {"paletteName", 0, FieldForm::NotInScenes, "vorPaneMaxColor"},
};

// Giving both end iterators makes std::equal compare the lengths too, so a mere prefix of a name
// does not match. The casts are needed because tolower is undefined for negative char values.
bool EqualNoCase(const std::string& a, const char* b) {
    const std::string other(b);
    return std::equal(a.begin(), a.end(), other.begin(), other.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

/// `value` as a user writes it: 10, 0.1.
std::string NumberText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// The words must match in case as well, unlike field names: "on" is taken, "On" is not. `on` is
// left alone when the result is false.
bool ParseFlag(const std::string& value, bool& on) {
    for (const char* word : {"on", "true", "yes", "1"}) {
        if (value == word) {
            on = true;
            return true;
        }
    }
    for (const char* word : {"off", "false", "no", "0"}) {
        if (value == word) {
            on = false;
            return true;
        }
    }
    return false;
}

// The character filter also keeps out "inf", "nan" and leading spaces, which strtod would accept.
// What passes it can still be malformed: "1e" stops strtod at the 'e', so the end check refuses
// it. `number` may have been written even when the result is false.
bool ParseFinite(const std::string& value, double& number) {
    // Decimal only: strtod would take hexadecimal ("0x10", "0x1p3") too.
    if (value.empty() || value.find_first_not_of("0123456789+-.eE") != std::string::npos) {
        return false;
    }
    // strtod sets errno on overflow but does not clear it on success, so an old ERANGE would
    // refuse a good number.
    errno = 0;
    char* end = nullptr;
    number = std::strtod(value.c_str(), &end);
    return *end == '\0' && errno != ERANGE && std::isfinite(number);
}

// Shifting gives the same bytes on any machine: 0x0102 with a count of 2 becomes 02 01. `count`
// may be 8 at most, as a shift by 64 bits is undefined.
std::vector<uint8_t> LittleEndian(uint64_t value, int count) {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < count; ++i) {
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    return bytes;
}

// The text of an output name's chunk (up to its NUL); empty for none.
std::string NameIn(const RendererChunks& chunks, USHORT id) {
    const auto found = chunks.find(id);
    if (found == chunks.end()) {
        return std::string();
    }
    const std::vector<uint8_t>& bytes = found->second;
    // Without a NUL, find gives the end and the whole chunk is the name.
    const auto end = std::find(bytes.begin(), bytes.end(), uint8_t{0});
    return std::string(bytes.begin(), end);
}

void SetName(RendererChunks& chunks, USHORT id, const std::string& name) {
    std::vector<uint8_t> text(name.begin(), name.end());
    text.push_back(0);
    chunks[id] = std::move(text);
}

// Whether `name` is written the renderer's way from a root: "\\show.swf" or with a drive,
// "D:\\out\\show.swf" (the host knows no such folder to put it relative to).
bool HasWindowsRoot(const std::string& name) {
    // A drive counts as a root even with no separator after it, so "D:show.swf" is not relative
    // either.
    return (!name.empty() && name[0] == '\\') ||
           (name.size() >= 2 && name[1] == ':' &&
            std::isalpha(static_cast<unsigned char>(name[0])));
}

// An empty name is not relative, which keeps PlaceOutputNames from turning an unset output into
// the bare folder.
bool IsRelativeName(const std::string& name) {
    return !name.empty() && name[0] != '/' && !HasWindowsRoot(name);
}

// Narrower than HasWindowsRoot: a name that starts with '\\' has no drive, so RelativeOutputNames
// can still turn it back into a Linux path.
bool HasDrive(const std::string& name) {
    return name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]));
}

// Whether the drive of the file name `name` of the setting `field` stands for a folder: false
// with `error` naming the variable to set when neither the environment nor the scene's
// `environment` (its last word) sets it.
bool DriveHasFolder(const std::string& field, const std::string& name,
                    const SceneEnvironment& environment, std::string& error) {
    const char drive = UnmappedDriveOf(name.c_str());
    if (drive == 0) {
        return true;
    }
    const std::string variable = std::string("VORPANE_DRIVE_") + drive;
    // Searching from the back makes the last setting of the variable count. If that one is empty
    // the drive has no folder, even when an earlier line gave one, hence the break.
    for (auto set = environment.rbegin(); set != environment.rend(); ++set) {
        if (set->first == variable) {
            if (!set->second.empty()) {
                return true;
            }
            break;
        }
    }
    error = field + " '" + name + "': the drive " + drive +
            ": stands for no folder here, and the name would be written at the top of the file "
            "system in its place; set " +
            variable + " to the folder it stands for (in the environment, or with env " + variable +
            " FOLDER above this line)";
    return false;
}

} // namespace

// `chunks` changes only on success, where the field's chunk is added or replaced; every refusal
// returns before the assignment. Messages use the table's spelling of the name, whatever case the
// caller wrote.
bool SetRendererSetting(const std::string& field, const std::string& value, RendererChunks& chunks,
                        std::string& error, const SceneEnvironment& environment) {
    const Field* found = nullptr;
    for (const Field& candidate : kFields) {
        if (EqualNoCase(field, candidate.name)) {
            found = &candidate;
            break;
        }
    }
    if (found == nullptr) {
        error = "the renderer has no setting '" + field + "'";
        return false;
    }
    const std::string name = found->name;
    const std::string instead =
        found->variable ? std::string("; set it with env ") + found->variable : "";
    switch (found->form) {
    case FieldForm::NotInScenes:
        error = "renderer setting '" + name + "' is not kept in scenes" + instead;
        return false;
    case FieldForm::NeverLoaded:
        error = "renderer setting '" + name + "' (chunk " + std::to_string(found->chunk) +
                ") is never taken from a scene" + instead;
        return false;
    case FieldForm::Flag: {
        bool on = false;
        if (!ParseFlag(value, on)) {
            error = "expected on or off for " + name + ", not '" + value + "'";
            return false;
        }
        chunks[found->chunk] = {static_cast<uint8_t>(on ? 1 : 0)};
        return true;
    }
    case FieldForm::Double: {
        double number = 0.0;
        if (!ParseFinite(value, number)) {
            error = "expected a number for " + name + ", not '" + value + "'";
            return false;
        }
        if (number < found->range.low || number > found->range.high) {
            error = name + " " + value + " is outside its range " + NumberText(found->range.low) +
                    " to " + NumberText(found->range.high);
            return false;
        }
        // The chunk holds the double's own bits, low byte first: 10.0 is 0x4024000000000000 and is
        // stored as 00 00 00 00 00 00 24 40.
        chunks[found->chunk] = LittleEndian(std::bit_cast<uint64_t>(number), 8);
        return true;
    }
    case FieldForm::Text: {
        // Checked before storing, so a name on a drive without a folder never reaches the chunks.
        if (!DriveHasFolder(name, value, environment, error)) {
            return false;
        }
        std::vector<uint8_t> text(value.begin(), value.end());
        text.push_back(0);
        chunks[found->chunk] = std::move(text);
        return true;
    }
    }
    // Every form returns from its own case; this is for the compiler and for a form added without
    // one.
    return false;
}

void PutRendererChunks(ISave& save, const RendererChunks& chunks) {
    for (const auto& [id, content] : chunks) {
        save.BeginChunk(id);
        ULONG written = 0;
        // An empty chunk is still begun and ended, so that its id survives a round trip;
        // GetRendererChunks skips the read for it in the same way.
        if (!content.empty()) {
            save.Write(content.data(), static_cast<ULONG>(content.size()), &written);
        }
        save.EndChunk();
    }
}

bool GetSavedRendererChunks(Renderer* renderer, RendererChunks& chunks) {
    ISave save;
    // The renderer's chunks go inside one outer chunk. Reading back has to mirror that: the header
    // first, then OpenChunk to step into the outer chunk, then its contents. The outer id is not
    // looked at.
    save.BeginChunk(1);
    const IOResult result = renderer->Save(&save);
    save.EndChunk();
    if (result != IO_OK || !save.Good()) {
        return false;
    }
    const std::vector<uint8_t> file = save.FileBytes();
    ILoad load(file.data(), file.size());
    std::string unused;
    return load.ReadHeader(unused) && load.OpenChunk() == IO_OK && GetRendererChunks(load, chunks);
}

// Adds to what `chunks` already holds: an id that is there, or that comes twice in the stream,
// ends with the content read last. Chunks read before a failure stay in the map.
bool GetRendererChunks(ILoad& load, RendererChunks& chunks) {
    IOResult result = IO_OK;
    while ((result = load.OpenChunk()) == IO_OK) {
        std::vector<uint8_t> content(load.CurChunkLength());
        ULONG read = 0;
        if (!content.empty() &&
            load.Read(content.data(), static_cast<ULONG>(content.size()), &read) != IO_OK) {
            return false;
        }
        // The id has to be asked for while the chunk is still open.
        chunks[load.CurChunkID()] = std::move(content);
        load.CloseChunk();
    }
    // The loop also stops at the normal end of the chunks, so only IO_ERROR counts as a failure.
    return result != IO_ERROR;
}

bool RendererPathOf(const std::string& path, std::string& out, std::string& error) {
    if (WindowsPathOf(path.c_str(), out)) {
        return true;
    }
    // The reason is the last error left by WindowsPathOf; another call put in between could
    // overwrite it.
    error = GetLastError() == ERROR_INVALID_NAME
                ? "it holds a '\\', which the renderer's file names take for a separator"
                : "it holds a character the renderer's file names cannot hold (they are written in "
                  "Windows-1252)";
    return false;
}

std::string RendererSceneFile(const std::string& path) {
    std::error_code failure;
    const std::string absolute = std::filesystem::absolute(path, failure).string();
    std::string name;
    std::string unused;
    // Tries the absolute path first (or the path as given when that cannot be formed), then the
    // bare file name. A scene in a folder whose name the renderer cannot hold is thus still known
    // by its own name; the result is empty only when that fails too.
    if (RendererPathOf(failure ? path : absolute, name, unused) ||
        RendererPathOf(std::filesystem::path(path).filename().string(), name, unused)) {
        return name;
    }
    return {};
}

std::string SceneNameRefusal(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    std::string unused;
    std::string why;
    // Only the last part of the path is tested, because RendererSceneFile can do without the
    // folder. An empty result means no refusal.
    if (RendererPathOf(name, unused, why)) {
        return {};
    }
    return path + ": the renderer names its output files after the scene, and the scene's name '" +
           name + "' cannot be given to it: " + why +
           "; nothing was written (give the scene a name without such characters)";
}

bool PlaceOutputNames(RendererChunks& chunks, const std::string& folder,
                      std::vector<USHORT>& placed, std::string& error) {
    std::string prefix;
    // The work is done on a copy, so a failure leaves both `chunks` and `placed` as they were.
    RendererChunks result = chunks;
    std::vector<USHORT> relative;
    for (const USHORT id : kOutputNameChunks) {
        const std::string name = NameIn(chunks, id);
        if (!IsRelativeName(name)) {
            continue;
        }
        // The folder is converted at the first relative name, so one the renderer cannot take
        // matters only when some name depends on it. With an empty folder the names stay as
        // written, yet their ids are still reported.
        if (!folder.empty() && prefix.empty()) {
            std::string why;
            if (!RendererPathOf(folder, prefix, why)) {
                error = "the output name '" + name + "' is relative to the scene's folder '" +
                        folder + "', which cannot be given to the renderer: " + why +
                        " (name the output from the root, or keep the scene elsewhere)";
                return false;
            }
            // A folder that already ends in a separator, such as the root, must not get a second
            // one. The prefix "\\home\\a" and the name "show.swf" give "\\home\\a\\show.swf".
            if (prefix.back() != '\\') {
                prefix += '\\';
            }
        }
        SetName(result, id, prefix + name);
        relative.push_back(id);
    }
    chunks = std::move(result);
    placed = std::move(relative);
    return true;
}

// A name already set is kept, and an empty default adds no chunk. Names filled in before
// PlaceOutputNames runs are placed under the scene's folder like any other.
void FillOutputNames(RendererChunks& chunks, const RendererChunks& defaults) {
    for (const USHORT id : kOutputNameChunks) {
        if (NameIn(chunks, id).empty() && !NameIn(defaults, id).empty()) {
            SetName(chunks, id, NameIn(defaults, id));
        }
    }
}

void RelativeOutputNames(RendererChunks& chunks, const std::vector<USHORT>& ids,
                         const std::string& folder) {
    // Going by the ids from PlaceOutputNames leaves alone the names that were written from a root
    // to begin with.
    for (const USHORT id : ids) {
        const std::string name = NameIn(chunks, id);
        // A name the renderer took from a drive (or emptied) meanwhile is left as it is; the
        // others are compared as the Linux paths they name.
        std::string linux;
        std::string relative;
        std::string unused;
        // The order matters: each step uses what the one before it produced, and a name that fails
        // any of them keeps its present text.
        if (!name.empty() && !HasDrive(name) && UserPathOf(name.c_str(), PathText::kUtf8, linux) &&
            RendererPathOf(RelativePath(linux, folder), relative, unused)) {
            SetName(chunks, id, relative);
        }
    }
}

// Works on the text of the paths, so the files need not exist and symbolic links are not followed:
// "/a/b/c.swf" seen from "/a/d" is "../b/c.swf". An empty folder means the current directory.
std::string RelativePath(const std::string& path, const std::string& folder) {
    std::error_code failure;
    const std::filesystem::path from = std::filesystem::absolute(path, failure).lexically_normal();
    const std::filesystem::path base =
        std::filesystem::absolute(folder.empty() ? "." : folder, failure).lexically_normal();
    if (failure) {
        return path;
    }
    const std::filesystem::path relative = from.lexically_relative(base);
    // lexically_relative gives an empty path when there is no way from one to the other; the path
    // then comes back as it was given.
    return relative.empty() ? path : relative.string();
}

} // namespace host
