#include "host/HostSession.h"

#include "host/SceneDescription.h"
#include "host/SceneImport.h"
#include "host/VorpaneProgram.h"
#include "platform/controls/FileDialog.h"
#include "platform/host/HostWindows.h"
#include "platform/host/Interface.h"
#include "platform/host/Notify.h"
#include "platform/host/Time.h"
#include "platform/user/Screen.h"
#include "platform/user/Window.h"
#include "platform/win/Path.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <optional>
#include <string_view>
#include <unistd.h>

namespace host {
namespace {

/// The caption of the host's own boxes.
constexpr const char* kHostCaption = "vorPane max host";

/// The renderer's variable that names the folder of its output files.
constexpr const char* kDestVariable = "vorPaneMaxDest";

/// The renderer's variables that switch its output files (and the controller's memory) on and
/// off.
constexpr const char* kOutputFileVariables[] = {"vorPaneMaxZdv", "vorPaneMaxIld", "vorPaneMaxLds",
                                                "vorPaneMaxSwf", "vorPaneMaxLpv", "vorPaneMaxLoad"};

bool EndsWithNoCase(const std::string& text, const std::string& end) {
    if (text.size() < end.size()) {
        return false;
    }
    return std::equal(end.begin(), end.end(), text.end() - static_cast<std::ptrdiff_t>(end.size()),
                      [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                      });
}

/// What the host calls a class of the super class `kind`.
std::string KindName(SClass_ID kind) {
    switch (kind) {
    case GEOMOBJECT_CLASS_ID:
        return "object";
    case CAMERA_CLASS_ID:
        return "camera";
    case LIGHT_CLASS_ID:
        return "light";
    case SHAPE_CLASS_ID:
        return "shape";
    case OSM_CLASS_ID:
        return "modifier";
    case RENDERER_CLASS_ID:
        return "renderer";
    default: {
        char text[32];
        std::snprintf(text, sizeof text, "class 0x%X", static_cast<unsigned>(kind));
        return text;
    }
    }
}

} // namespace

std::FILE* HostSession::OpenMirror(ErrorMirror& mirror) {
    cookie_io_functions_t functions{};
    functions.write = [](void* cookie, const char* data, size_t size) -> ssize_t {
        auto* target = static_cast<ErrorMirror*>(cookie);
        const size_t written = std::fwrite(data, 1, size, target->to);
        std::fflush(target->to);
        if (target->copy != nullptr) {
            try {
                target->copy->append(data, written);
            } catch (const std::bad_alloc&) {
                // The copy stops short; the stream itself goes on.
            }
        }
        return written == size ? static_cast<ssize_t>(written) : -1;
    };
    std::FILE* stream = fopencookie(&mirror, "w", functions);
    if (stream == nullptr) {
        return mirror.to;
    }
    std::setvbuf(stream, nullptr, _IONBF, 0);
    return stream;
}

HostSession::HostSession(std::FILE* out, std::FILE* err, bool quiet)
    : mirror{err, nullptr}, out(out), err(OpenMirror(mirror)), quiet(quiet), progress(err, quiet) {
    if (isatty(fileno(stdin)) && isatty(fileno(err))) {
        console = std::make_unique<MessageBoxConsoleResponder>(stdin, err);
        previousResponder = SetMessageBoxResponder(console.get());
        // File dialogs ask there too, unless the windows show on a screen.
        fileConsole = std::make_unique<FileDialogConsoleResponder>(stdin, err);
        previousFileResponder = SetFileDialogResponder(fileConsole.get());
    }
}

HostSession::~HostSession() {
    Interface* core = GetCOREInterface();
    if (started) {
        core->RunExitCallbacks();
        BroadcastNotification(NOTIFY_SYSTEM_SHUTDOWN);
        std::string error;
        if (!core->GetMenuManager()->SaveMenuFile(IMenuManager::DefaultMenuFile(), error)) {
            Say(err, "vorpane: %s\n", error.c_str());
        }
    }
    if (renderer != nullptr) {
        renderer->DeleteThis();
    }
    scene.reset();
    core->ResetScene();
    core->GetActionManager()->Reset();
    core->GetMenuManager()->Reset();
    if (console) {
        SetMessageBoxResponder(previousResponder);
        SetFileDialogResponder(previousFileResponder);
    }
    if (err != mirror.to) {
        std::fclose(err);
    }
}

int HostSession::LoadPlugin(const std::string& option, HostCommandTarget& menu) {
    const std::string path = PluginPath(option);
    std::string error;
    if (!host::LoadPlugin(path, plugin, error)) {
        std::fprintf(err, "vorpane: %s\n", error.c_str());
        return kExitPlugin;
    }
    Say(out, "plug-in '%s': %s (%zu classes)\n", path.c_str(), plugin.description.c_str(),
        plugin.classes.size());
    for (ClassDesc* desc : plugin.classes) {
        Say(out, "  %s '%s' (%s)\n", KindName(desc->SuperClassID()).c_str(),
            ClassDescName(desc->ClassName()), ClassDescName(desc->InternalName()));
    }
    Interface* core = GetCOREInterface();
    if (!core->GetMenuManager()->LoadMenuFile(IMenuManager::DefaultMenuFile(), error)) {
        Say(err, "vorpane: the menu bar is not restored: %s\n", error.c_str());
    }
    if (!InstallHostMenu(menu)) {
        Say(err, "vorpane: the host's menu cannot be made\n");
    }
    started = true;
    // What the plug-in finds wrong as it starts (a setting of its own out of range) is said now.
    const std::size_t logged = core->Log()->Entries().size();
    BroadcastNotification(NOTIFY_SYSTEM_STARTUP);
    PrintRendererWarnings(logged);
    return kExitDone;
}

int HostSession::LoadScene(const std::string& path, const ImportLimits& limits,
                           const std::string& dest, OutputFiles files, DestFor destFor) {
    Interface* core = GetCOREInterface();
    core->ResetScene();
    // The new views take their windows' sizes, which the framing below reads.
    UpdateHostViewports();
    SetFrameRate(30);
    scene = std::make_unique<HostScene>();
    core->SetRootNode(scene->Root());
    SetCurrentSceneFile(path);
    BroadcastNotification(NOTIFY_FILE_PRE_OPEN);
    std::string error;
    const bool loaded = ReadScene(path, limits, error);
    BroadcastNotification(NOTIFY_FILE_POST_OPEN);
    if (!loaded && saved && !saved->Source().empty() && error.rfind(path, 0) != 0) {
        // The saved file was read; its source was not: both are named.
        error = path + ": its source: " + error;
        if (!saved->SourceFound()) {
            error += " (looked for at " + saved->SourcePlaces() + ")";
        }
    }
    if (!loaded) {
        std::fprintf(err, "vorpane: %s\n", error.c_str());
        // What loaded before the fault is no scene: the windows show none, not a part of it in
        // views never framed for it.
        core->ResetScene();
        UpdateHostViewports();
        scene = std::make_unique<HostScene>();
        core->SetRootNode(scene->Root());
        return kExitScene;
    }
    scenePath = path;
    menuRenderFolder = dest;
    RenderView(*scene).FrameAxisViews();
    for (const auto& [name, value] : scene->environment) {
        setenv(name.c_str(), value.c_str(), 1);
    }
    if (files == OutputFiles::kOff) {
        for (const char* variable : kOutputFileVariables) {
            setenv(variable, "0", 1);
        }
    }
    renderer = NewRenderer();
    if (renderer != nullptr) {
        RendererChunks chunks;
        if (const int code = SettingsChunks(path, renderer, saved.get(), scene->rendererChunks,
                                            dest, destFor, chunks, relativeOutputNames, error);
            code != kExitDone) {
            std::fprintf(err, "vorpane: %s\n", error.c_str());
            return code;
        }
        // The renderer's warnings of its settings (a variable of its own read otherwise than
        // it reads) are said as they are loaded.
        const std::size_t logged = core->Log()->Entries().size();
        if (!LoadRendererSettings(renderer, chunks)) {
            std::fprintf(err, "vorpane: the renderer cannot load the settings of '%s'\n",
                         path.c_str());
            return kExitScene;
        }
        PrintRendererWarnings(logged);
    }
    return kExitDone;
}

int HostSession::SettingsChunks(const std::string& path, Renderer* renderer, const SceneFile* file,
                                const RendererChunks& described, const std::string& dest,
                                DestFor destFor, RendererChunks& r_chunks,
                                std::vector<USHORT>& r_relative, std::string& error) {
    // The settings of the saved file, else of the description; the output names they give
    // relative to themselves are relative to the file that holds them.
    std::string folder = std::filesystem::path(path).parent_path().string();
    if (file != nullptr && !file->RendererChunksFor(renderer, r_chunks)) {
        r_chunks = described;
        folder = std::filesystem::path(file->Source()).parent_path().string();
    } else if (file == nullptr) {
        r_chunks = described;
    }
    if (!PlaceOutputNames(r_chunks, folder, r_relative, error)) {
        error = path + ": " + error;
        return kExitScene;
    }
    if (!dest.empty() && std::getenv(kDestVariable) == nullptr) {
        std::string folderName;
        if (!RendererPathOf(dest, folderName, error)) {
            error = "the output folder '" + dest + "' cannot be given to the renderer: " + error +
                    (destFor == DestFor::kFileMenu
                         ? "; the scene was not opened, as File > Render would render into it "
                           "(give --out another folder)"
                         : "; nothing was written (render into another folder)");
            return kExitOutput;
        }
        FillOutputNames(r_chunks, DefaultOutputNames(folderName));
    }
    return kExitDone;
}

std::vector<RenderOutputFolder>
HostSession::PlannedOutputFolders(const std::string& path, const std::string& dest,
                                  std::vector<RenderOutputPlace>* r_outputs) {
    // The settings LoadScene gives the renderer, read as far as they can be without the import:
    // the saved file's, or its description's renderer statements and variables (set while a
    // renderer of its own reads them, as LoadScene sets them for good).
    // A folder, a pipe or a device is read by nothing here: the load refuses it.
    std::vector<RenderOutputFolder> folders;
    std::string error;
    std::unique_ptr<SceneFile> file;
    std::string described = path;
    if (IsNoSceneFile(path, error)) {
        return folders;
    }
    if (IsSceneFile(path)) {
        file = std::make_unique<SceneFile>();
        if (!file->Read(path, error) || IsNoSceneFile(file->Source(), error)) {
            return folders;
        }
        described = file->Source();
    }
    HostScene settings;
    if ((EndsWithNoCase(described, ".vpscene") || LooksLikeSceneDescription(described)) &&
        !ReadDescriptionSettings(described, settings, error)) {
        return folders;
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> before;
    for (const auto& [name, value] : settings.environment) {
        const char* was = std::getenv(name.c_str());
        before.emplace_back(name, was != nullptr ? std::optional<std::string>(was) : std::nullopt);
        setenv(name.c_str(), value.c_str(), 1);
    }
    if (Renderer* probe = NewRenderer()) {
        RendererChunks chunks;
        std::vector<USHORT> relative;
        if (SettingsChunks(path, probe, file.get(), settings.rendererChunks, dest, DestFor::kRender,
                           chunks, relative, error) == kExitDone &&
            LoadRendererSettings(probe, chunks)) {
            folders = probe->GetOutputFolders();
            if (r_outputs != nullptr) {
                *r_outputs = probe->GetOutputs();
            }
        }
        probe->DeleteThis();
    }
    for (auto it = before.rbegin(); it != before.rend(); ++it) {
        if (it->second) {
            setenv(it->first.c_str(), it->second->c_str(), 1);
        } else {
            unsetenv(it->first.c_str());
        }
    }
    return folders;
}

Renderer* HostSession::NewRenderer() {
    ClassDesc* desc = plugin.FindKind(RENDERER_CLASS_ID);
    auto* object = desc != nullptr ? static_cast<Animatable*>(desc->Create(TRUE)) : nullptr;
    auto* made = object != nullptr ? dynamic_cast<Renderer*>(object) : nullptr;
    if (made == nullptr && object != nullptr) {
        object->DeleteThis();
    }
    return made;
}

RendererChunks HostSession::DefaultOutputNames(const std::string& dest) {
    // As the user wrote it (relative stays relative), so that its messages name its files as
    // the user would ("out/show.swf" once shown in the Linux form).
    const std::string folder = dest.back() == '\\' ? dest : dest + "\\";
    setenv(kDestVariable, folder.c_str(), 1);
    RendererChunks names;
    if (Renderer* probe = NewRenderer()) {
        if (LoadRendererSettings(probe, {})) {
            static_cast<void>(GetSavedRendererChunks(probe, names));
        }
        probe->DeleteThis();
    }
    unsetenv(kDestVariable);
    return names;
}

void HostSession::PrintRendererWarnings(std::size_t logged) {
    const std::vector<LogSys::Entry> entries = GetCOREInterface()->Log()->Entries();
    for (std::size_t i = logged; i < entries.size(); ++i) {
        if ((entries[i].type & (SYSLOG_ERROR | SYSLOG_WARN)) != 0) {
            std::fprintf(err, "vorpane: %s: %s\n", entries[i].title.c_str(),
                         entries[i].text.c_str());
        }
    }
}

bool HostSession::ReadScene(const std::string& path, const ImportLimits& limits,
                            std::string& error) {
    std::string source = path;
    // A folder, a pipe or a device is refused before anything reads it: the importer's time
    // limit would only apply once it runs.
    if (IsNoSceneFile(path, error)) {
        return false;
    }
    if (IsSceneFile(path)) {
        saved = std::make_unique<SceneFile>();
        if (!saved->Read(path, error)) {
            return false;
        }
        source = saved->Source();
    }
    std::error_code failure;
    const std::filesystem::path absolute = std::filesystem::absolute(source, failure);
    scene->source = failure ? source : absolute.string();
    if (IsNoSceneFile(source, error)) {
        return false;
    }
    if (IsSceneFile(source)) {
        error = path + ": its source '" + source + "' is a saved scene itself";
        return false;
    }
    const auto importing = [this](const std::string& file, ImportStage stage) {
        progress.Importing(file, stage);
    };
    if (EndsWithNoCase(source, ".vpscene") || LooksLikeSceneDescription(source)) {
        DescriptionOptions options;
        options.classes = [this](const std::string& name) { return plugin.FindClass(name); };
        options.import.limits = limits;
        options.import.progress = importing;
        const bool loaded = LoadSceneDescription(source, *scene, options, error);
        progress.Finish();
        if (!loaded) {
            return false;
        }
    } else {
        ImportSummary summary;
        ImportOptions options;
        options.limits = limits;
        options.progress = importing;
        const bool imported = ImportScene(source, scene->Root(), summary, error, options);
        progress.Finish();
        if (!imported) {
            if (!IsImportFileName(source)) {
                error += "; a scene description is read as one when its name ends in "
                         ".vpscene or its first statement starts with a keyword of the "
                         "format";
            }
            return false;
        }
        if (!scene->NoteNames() || !scene->NoteCameraAspects(summary.cameraAspects)) {
            error = "cannot import '" + source + "': out of memory";
            return false;
        }
        for (const std::string& companion : summary.companions) {
            scene->companions.push_back({companion, source});
        }
        for (const std::string& texture : summary.textures) {
            scene->textures.push_back({texture, source});
        }
        if (!summary.animation.Empty()) {
            GetCOREInterface()->SetAnimRange(summary.animation);
        }
    }
    if (saved) {
        // The frames the user chose when the scene was saved stand over its source's.
        if (saved->Frames()) {
            saved->Frames()->ToHost();
        }
        std::vector<std::string> warnings;
        saved->LoadDescriptors(plugin, warnings);
        for (const std::string& warning : warnings) {
            Say(err, "vorpane: %s\n", warning.c_str());
        }
    }
    return true;
}

void HostSession::Say(std::FILE* to, const char* format, ...) const {
    if (quiet && to != err) {
        return;
    }
    va_list args;
    va_start(args, format);
    std::vfprintf(to, format, args);
    va_end(args);
}

void HostSession::Note(const char* format, ...) const {
    if (quiet) {
        return;
    }
    std::fputs("vorpane: ", err);
    va_list args;
    va_start(args, format);
    std::vfprintf(err, format, args);
    va_end(args);
    std::fputc('\n', err);
    std::fflush(err);
}

void HostSession::ShowErrors(const std::string& said, HWND owner) const {
    if (!WindowsShowOnServer()) {
        return;
    }
    constexpr std::string_view kProgram = "vorpane: ";
    std::string text;
    bool inError = false;
    size_t at = 0;
    while (at < said.size()) {
        const size_t end = std::min(said.find('\n', at), said.size());
        std::string_view line(said.data() + at, end - at);
        at = end + 1;
        // An error's own lines follow it indented; progress lines and the rest stay out.
        const bool opens = line.starts_with(kProgram);
        if (opens) {
            line.remove_prefix(kProgram.size());
            inError = true;
        } else if (!inError || !line.starts_with("  ") || line.find('\r') != line.npos) {
            inError = false;
            continue;
        }
        if (!text.empty()) {
            text += '\n';
        }
        const size_t first = text.size();
        text += line;
        // Each error reads as a sentence of the box.
        if (opens && first < text.size() && text[first] >= 'a' && text[first] <= 'z') {
            text[first] = static_cast<char>(text[first] - 'a' + 'A');
        }
    }
    if (!text.empty()) {
        // The console's UTF-8 in the box's Windows-1252, the paths' characters as they are.
        static_cast<void>(
            MessageBoxA(owner != nullptr && IsWindow(owner) != FALSE ? owner : nullptr,
                        WindowTextOf(text).c_str(), kHostCaption, MB_OK | MB_ICONERROR));
    }
}

bool HostSession::OpenRenderer(RenderParams& params, INode* camera) {
    return renderer->Open(GetCOREInterface()->GetRootNode(), camera, &params.view, params.rp,
                          nullptr, params.lightless ? &params.light : nullptr,
                          params.lightless ? 1 : 0, &progress) != 0;
}

void SetCurrentSceneFile(const std::string& path) {
    const std::string name = RendererSceneFile(path);
    GetCOREInterface()->SetCurFilePath(name.c_str());
    if (name.find_first_of("\\/") == std::string::npos) {
        // The renderer has the file's name alone: its folder has no name of the system's.
        std::error_code failure;
        const std::filesystem::path absolute = std::filesystem::absolute(path, failure);
        if (!failure) {
            SetFileDialogStartLinuxFolder(absolute.parent_path().c_str());
        }
    }
}

} // namespace host
