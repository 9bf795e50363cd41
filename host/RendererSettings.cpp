#include "host/RendererSettings.h"

#include "platform/host/Chunks.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

namespace host {
namespace {

enum class Form { Flag, Double, Text, NotInScenes, NeverLoaded };

struct Field {
    const char* name;
    USHORT chunk; ///< 0: none
    Form form;
    const char* variable; ///< the environment variable that sets it instead, or null
};

// The renderer's output settings by name.
constexpr Field kFields[] = {
    {"controllerFileOutput", 12, Form::Flag, nullptr},
    {"controllerFile", 13, Form::Text, nullptr},
    {"displayWhileRendering", 14, Form::NeverLoaded, nullptr},
    {"quickRendering", 15, Form::Flag, nullptr},
    {"dynamicRendering", 16, Form::Flag, nullptr},
    {"loadIntoDeviceMemory", 17, Form::NeverLoaded, "vorPaneMaxLoad"},
    {"customFrameRateOn", 18, Form::Flag, nullptr},
    {"maxFps", 19, Form::Double, nullptr},
    {"customFrameRate", 20, Form::Double, nullptr},
    {"maxFpsOn", 21, Form::Flag, nullptr},
    {"swfOutput", 22, Form::Flag, nullptr},
    {"swfFile", 23, Form::Text, nullptr},
    {"protectSwfLpv", 24, Form::Flag, nullptr},
    {"ildaOutput", 25, Form::Flag, nullptr},
    {"ildaFile", 26, Form::Text, nullptr},
    {"ldsOutput", 27, Form::Flag, nullptr},
    {"ldsFile", 28, Form::Text, nullptr},
    {"lpvOutput", 30, Form::Flag, nullptr},
    {"lpvFile", 31, Form::Text, nullptr},
    {"lastSceneFileName", 0, Form::NotInScenes, nullptr},
    {"swfLineWidth", 0, Form::NotInScenes, "vorPaneMaxSwfLineWidth"},
    {"durationGiven", 0, Form::NotInScenes, "vorPaneMaxTimeDuration"},
    {"timeRelStart", 0, Form::NotInScenes, "vorPaneMaxTimeRelStart"},
    {"timeRelEnd", 0, Form::NotInScenes, "vorPaneMaxTimeRelEnd"},
    {"timeDuration", 0, Form::NotInScenes, "vorPaneMaxTimeDuration"},
    {"paletteName", 0, Form::NotInScenes, "vorPaneMaxColor"},
};

bool EqualNoCase(const std::string& a, const char* b) {
    const std::string other(b);
    return std::equal(a.begin(), a.end(), other.begin(), other.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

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

bool ParseFinite(const std::string& value, double& number) {
    if (value.empty()) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    number = std::strtod(value.c_str(), &end);
    return *end == '\0' && errno != ERANGE && std::isfinite(number);
}

std::vector<uint8_t> LittleEndian(uint64_t value, int count) {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < count; ++i) {
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    return bytes;
}

} // namespace

bool SetRendererSetting(const std::string& field, const std::string& value, RendererChunks& chunks,
                        std::string& error) {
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
    case Form::NotInScenes:
        error = "renderer setting '" + name + "' is not kept in scenes" + instead;
        return false;
    case Form::NeverLoaded:
        error = "renderer setting '" + name + "' (chunk " + std::to_string(found->chunk) +
                ") is never taken from a scene" + instead;
        return false;
    case Form::Flag: {
        bool on = false;
        if (!ParseFlag(value, on)) {
            error = "expected on or off for " + name + ", not '" + value + "'";
            return false;
        }
        chunks[found->chunk] = {static_cast<uint8_t>(on ? 1 : 0)};
        return true;
    }
    case Form::Double: {
        double number = 0.0;
        if (!ParseFinite(value, number)) {
            error = "expected a number for " + name + ", not '" + value + "'";
            return false;
        }
        chunks[found->chunk] = LittleEndian(std::bit_cast<uint64_t>(number), 8);
        return true;
    }
    case Form::Text: {
        std::vector<uint8_t> text(value.begin(), value.end());
        text.push_back(0);
        chunks[found->chunk] = std::move(text);
        return true;
    }
    }
    return false;
}

void PutRendererChunks(ISave& save, const RendererChunks& chunks) {
    for (const auto& [id, content] : chunks) {
        save.BeginChunk(id);
        ULONG written = 0;
        if (!content.empty()) {
            save.Write(content.data(), static_cast<ULONG>(content.size()), &written);
        }
        save.EndChunk();
    }
}

} // namespace host
