/*
 * Opens the plug-in's shared library, resolves its four entry points, checks its version and
 * collects its class descriptors, then offers their action tables to the host's action manager.
 * The Find methods search the collected descriptors in the order the library numbers them, so the
 * first match wins. PluginPath only picks the file name; it does not check that the file exists.
 */
#include "host/PluginLoader.h"

#include "platform/host/Action.h"
#include "platform/host/Interface.h"

#include <cctype>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <sstream>

namespace host {
namespace {

using VersionExport = ULONG (*)();
using DescriptionExport = const char* (*)();
using CountExport = int (*)();
using ClassExport = ClassDesc* (*)(int);

// A null `b` compares as an empty name. The casts keep tolower defined for characters above 127,
// which may be negative as plain char.
bool SameName(const std::string& a, const char* b) {
    const std::string other = b ? b : "";
    if (a.size() != other.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(other[i]))) {
            return false;
        }
    }
    return true;
}

std::string Hex(ULONG value) {
    std::ostringstream out;
    // The prefix is written by hand because std::uppercase would turn one made by showbase into
    // "0X".
    out << "0x" << std::hex << std::uppercase << value;
    return out.str();
}

} // namespace

ClassDesc* Plugin::FindClass(const std::string& name) const {
    for (ClassDesc* desc : classes) {
        if (SameName(name, desc->InternalName())) {
            return desc;
        }
    }
    return nullptr;
}

ClassDesc* Plugin::FindKind(SClass_ID kind) const {
    for (ClassDesc* desc : classes) {
        if (desc->SuperClassID() == kind) {
            return desc;
        }
    }
    return nullptr;
}

ClassDesc* Plugin::FindClass(SClass_ID kind, Class_ID id) const {
    for (ClassDesc* desc : classes) {
        if (desc->SuperClassID() == kind && desc->ClassID() == id) {
            return desc;
        }
    }
    return nullptr;
}

bool LoadPlugin(const std::string& path, Plugin& plugin, std::string& error) {
    const std::string name = "plug-in '" + path + "'";
    // Never closed: see the header.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = dlerror();
        error = "cannot load " + name + ": " + (why ? why : "unknown error");
        return false;
    }
    const auto find = [library, &name, &error](const char* symbol) -> void* {
        dlerror();
        void* address = dlsym(library, symbol);
        if (address == nullptr) {
            error = name + " does not export '" + symbol + "'";
        }
        return address;
    };
    // Each lookup runs only when the one before it succeeded, so `error` names the first missing
    // export and a null `pc` stands for any of the four.
    const auto pv = reinterpret_cast<VersionExport>(find("pv"));
    const auto pd = pv ? reinterpret_cast<DescriptionExport>(find("pd")) : nullptr;
    const auto pn = pd ? reinterpret_cast<CountExport>(find("pn")) : nullptr;
    const auto pc = pn ? reinterpret_cast<ClassExport>(find("pc")) : nullptr;
    if (pc == nullptr) {
        return false;
    }
    // The version is compared before any descriptor is asked for, as these are C++ objects whose
    // layout both sides must agree on.
    const ULONG version = pv();
    if (version != kHostVersion) {
        error = name + " is built for host version " + Hex(version) + "; this host offers " +
                Hex(kHostVersion);
        return false;
    }
    // Failures above leave the caller's `plugin` as it was; those below leave it partly filled, so
    // it is to be used only after true.
    plugin = Plugin();
    plugin.path = path;
    plugin.description = ClassDescName(pd());
    const int count = pn();
    // A count of 0 passes and gives a plug-in without classes; 1001 is refused before `pc` is
    // called.
    if (count < 0 || count > kMaxPluginClasses) {
        error = name + " names " + std::to_string(count) + " classes (0 to " +
                std::to_string(kMaxPluginClasses) + " are allowed)";
        return false;
    }
    for (int i = 0; i < count; ++i) {
        ClassDesc* desc = pc(i);
        if (desc == nullptr) {
            error = name + " names " + std::to_string(count) +
                    " classes and gives none for class " + std::to_string(i);
            return false;
        }
        plugin.classes.push_back(desc);
    }
    // Tables are registered only once every descriptor is there, so a missing class leaves the
    // action manager unchanged.
    IActionManager* actions = GetCOREInterface()->GetActionManager();
    for (ClassDesc* desc : plugin.classes) {
        for (int j = 0; j < desc->NumActionTables(); ++j) {
            ActionTable* table = desc->GetActionTable(j);
            // A table the manager refuses is deleted here; one it accepts is left alone.
            if (table != nullptr && !actions->RegisterActionTable(table)) {
                delete table;
            }
        }
    }
    return true;
}

std::string PluginPath(const std::string& option) {
    if (!option.empty()) {
        return option;
    }
    // A variable that is set but empty counts as not set.
    if (const char* variable = std::getenv("VORPANE_PLUGIN"); variable && variable[0] != '\0') {
        return variable;
    }
    std::error_code failure;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failure);
    // When the link cannot be read, the result is "./libvorpanemax.so"; its slash makes dlopen
    // take it as a path instead of searching the library folders.
    const std::filesystem::path folder = failure ? std::filesystem::path(".") : self.parent_path();
    return (folder / "libvorpanemax.so").string();
}

} // namespace host
