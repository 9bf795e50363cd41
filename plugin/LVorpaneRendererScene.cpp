// The renderer's output settings in the scene (Save, Load) and the environment's overrides.

#include "conversion/binding/LEnvironmentSourceInterface.h"
#include "platform/host/Interface.h"
#include "plugin/LVorpaneRenderer.h"
#include "plugin/QXRendererParamDlg.h"
#include "plugin/RendererOutputNames.h"
#include "system/base/StrHelpers.h"
#include "system/files/XAFsName.h"
#include "system/values/LSimpleParser.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

namespace {

using Settings = LRendererOutputSettings;

// How a chunk's content is written and read.
enum class ChunkForm : uint8_t {
    Reserved, ///< a 32-bit integer, written 0 and read over
    Flag,     ///< one byte
    Double,   ///< eight bytes
    Text,     ///< a C string
};

// Whether Load takes a chunk's value into its field.
enum class OnLoad : uint8_t { Take, Ignore };

// One chunk of the settings: its id, its form and the field it holds (the pointer of its form;
// the others null).
struct SettingsChunk {
    USHORT id;
    ChunkForm form;
    OnLoad onLoad;
    uint8_t Settings::*flag;
    double Settings::*number;
    XAString<char> Settings::*text;
};

constexpr SettingsChunk Reserved(USHORT id) {
    return {id, ChunkForm::Reserved, OnLoad::Ignore, nullptr, nullptr, nullptr};
}
constexpr SettingsChunk Flag(USHORT id, uint8_t Settings::*field, OnLoad onLoad = OnLoad::Take) {
    return {id, ChunkForm::Flag, onLoad, field, nullptr, nullptr};
}
constexpr SettingsChunk Double(USHORT id, double Settings::*field) {
    return {id, ChunkForm::Double, OnLoad::Take, nullptr, field, nullptr};
}
constexpr SettingsChunk TextChunk(USHORT id, XAString<char> Settings::*field) {
    return {id, ChunkForm::Text, OnLoad::Take, nullptr, nullptr, field};
}

using R = LVorpaneRenderer;

// The chunks in the order Save writes them.
constexpr std::array<SettingsChunk, 21> kSettingsChunks = {{
    Reserved(R::kChunkReserved10),
    Reserved(R::kChunkReserved11),
    Flag(R::kChunkControllerFileOutput, &Settings::controllerFileOutput),
    TextChunk(R::kChunkControllerFile, &Settings::controllerFile),
    Flag(R::kChunkSwfOutput, &Settings::swfOutput),
    Flag(R::kChunkProtectSwfLpv, &Settings::protectSwfLpv),
    TextChunk(R::kChunkSwfFile, &Settings::swfFile),
    // Never taken from a scene: the laser shows frames and the controller loads files only when
    // the user (or "vorPaneMaxLoad") asks in this session.
    Flag(R::kChunkDisplayWhileRendering, &Settings::displayWhileRendering, OnLoad::Ignore),
    Flag(R::kChunkQuickRendering, &Settings::quickRendering),
    Flag(R::kChunkDynamicRendering, &Settings::dynamicRendering),
    Flag(R::kChunkLoadIntoDeviceMemory, &Settings::loadIntoDeviceMemory, OnLoad::Ignore),
    Flag(R::kChunkCustomFrameRateOn, &Settings::customFrameRateOn),
    Double(R::kChunkMaxFps, &Settings::maxFps),
    Double(R::kChunkCustomFrameRate, &Settings::customFrameRate),
    Flag(R::kChunkMaxFpsOn, &Settings::maxFpsOn),
    Flag(R::kChunkIldaOutput, &Settings::ildaOutput),
    TextChunk(R::kChunkIldaFile, &Settings::ildaFile),
    Flag(R::kChunkLdsOutput, &Settings::ldsOutput),
    TextChunk(R::kChunkLdsFile, &Settings::ldsFile),
    Flag(R::kChunkLpvOutput, &Settings::lpvOutput),
    TextChunk(R::kChunkLpvFile, &Settings::lpvFile),
}};

// The row of chunk `id`, or null for an id the settings do not use.
const SettingsChunk* FindChunk(USHORT id) {
    for (const SettingsChunk& chunk : kSettingsChunks) {
        if (chunk.id == id) {
            return &chunk;
        }
    }
    return nullptr;
}

// One output: its extension and its path.
struct Output {
    const char* extension;
    XAString<char> Settings::*path;
};

// The outputs in the order Save renames them.
constexpr std::array<Output, 5> kOutputs = {{
    {kControllerFileExtension, &Settings::controllerFile},
    {kSwfFileExtension, &Settings::swfFile},
    {kIldaFileExtension, &Settings::ildaFile},
    {kLdsFileExtension, &Settings::ldsFile},
    {kLpvFileExtension, &Settings::lpvFile},
}};

// The outputs in the order the output folder of the environment sets them.
constexpr std::array<Output, 5> kDestinationOutputs = {{
    {kControllerFileExtension, &Settings::controllerFile},
    {kIldaFileExtension, &Settings::ildaFile},
    {kLdsFileExtension, &Settings::ldsFile},
    {kSwfFileExtension, &Settings::swfFile},
    {kLpvFileExtension, &Settings::lpvFile},
}};

// The flag variables, in the order they apply.
struct FlagVariable {
    const char* name;
    uint8_t Settings::*flag;
};

constexpr std::array<FlagVariable, 10> kFlagVariables = {{
    {"vorPaneMaxZdv", &Settings::controllerFileOutput},
    {"vorPaneMaxIld", &Settings::ildaOutput},
    {"vorPaneMaxLds", &Settings::ldsOutput},
    {"vorPaneMaxSwf", &Settings::swfOutput},
    {"vorPaneMaxLpv", &Settings::lpvOutput},
    {"vorPaneMaxLoad", &Settings::loadIntoDeviceMemory},
    {"vorPaneMaxProtectSwf", &Settings::protectSwfLpv},
    {"vorPaneMaxProtectLpv", &Settings::protectSwfLpv},
    {"vorPaneMaxProtectSwfLpv", &Settings::protectSwfLpv},
    {"vorPaneMaxDynamicRendering", &Settings::dynamicRendering},
}};

// Writes `value`'s `count` low bytes, least significant first, as the chunk's content.
bool WriteLittleEndian(ISave& isave, uint64_t value, ULONG count) {
    uint8_t bytes[8];
    for (ULONG i = 0; i < count; ++i) {
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    }
    ULONG written = 0;
    return isave.Write(bytes, count, &written) == IO_OK && written == count;
}

// Reads `count` bytes of the open chunk as a little-endian value; false, with `value` unchanged,
// when the chunk holds fewer.
bool ReadLittleEndian(ILoad& iload, uint64_t& value, ULONG count) {
    uint8_t bytes[8] = {};
    ULONG read = 0;
    if (iload.Read(bytes, count, &read) != IO_OK || read != count) {
        return false;
    }
    uint64_t result = 0;
    for (ULONG i = count; i-- > 0;) {
        result = (result << 8) | bytes[i];
    }
    value = result;
    return true;
}

bool WriteChunk(ISave& isave, const SettingsChunk& chunk, const Settings& settings) {
    isave.BeginChunk(chunk.id);
    bool ok = false;
    switch (chunk.form) {
    case ChunkForm::Reserved:
        ok = WriteLittleEndian(isave, 0, 4);
        break;
    case ChunkForm::Flag:
        ok = WriteLittleEndian(isave, settings.*chunk.flag != 0 ? 1 : 0, 1);
        break;
    case ChunkForm::Double:
        ok = WriteLittleEndian(isave, std::bit_cast<uint64_t>(settings.*chunk.number), 8);
        break;
    case ChunkForm::Text:
        ok = isave.WriteCString((settings.*chunk.text).CStr()) == IO_OK;
        break;
    }
    isave.EndChunk();
    return ok;
}

// Reads the open chunk into its field when the content reads whole (a double only when it is
// finite); otherwise the field stays.
void ReadChunk(ILoad& iload, const SettingsChunk& chunk, Settings& settings) {
    uint64_t value = 0;
    switch (chunk.form) {
    case ChunkForm::Reserved:
        static_cast<void>(ReadLittleEndian(iload, value, 4));
        break;
    case ChunkForm::Flag:
        if (ReadLittleEndian(iload, value, 1) && chunk.onLoad == OnLoad::Take) {
            settings.*chunk.flag = value != 0 ? 1 : 0;
        }
        break;
    case ChunkForm::Double:
        if (ReadLittleEndian(iload, value, 8)) {
            const double number = std::bit_cast<double>(value);
            if (std::isfinite(number)) {
                settings.*chunk.number = number;
            }
        }
        break;
    case ChunkForm::Text: {
        char* text = nullptr;
        if (iload.ReadCStringChunk(&text) == IO_OK && text != nullptr) {
            settings.*chunk.text = text;
        }
        break;
    }
    }
}

// The number at the start of `text` (LSimpleParser::ReadDouble: no blanks before it, whatever
// follows it unread); false when there is none, when it lies beyond the reader's range or is
// not finite.
bool ParseFiniteNumber(const XAString<char>& text, double& value) {
    LSimpleParser parser(text.CStr());
    double parsed = 0.0;
    if (!parser.ReadDouble(parsed) || !std::isfinite(parsed)) {
        return false;
    }
    value = parsed;
    return true;
}

} // namespace

IOResult LVorpaneRenderer::Save(ISave* isave) {
    const XAString<char> sceneFileName = CurrentSceneFileName();
    RenameDefaultOutputs(sceneFileName);
    outputSettings.lastSceneFileName = sceneFileName;
    // The open Render Setup pages show the renamed outputs.
    for (int index = 0; index < 2; ++index) {
        if (QXRendererParamDlg* page = GetParamDialog(index)) {
            page->UpdateSettings(outputSettings);
        }
    }
    if (isave == nullptr) {
        return IO_ERROR;
    }
    bool ok = true;
    for (const SettingsChunk& chunk : kSettingsChunks) {
        ok = WriteChunk(*isave, chunk, outputSettings) && ok;
    }
    return ok ? IO_OK : IO_ERROR;
}

IOResult LVorpaneRenderer::Load(ILoad* iload) {
    outputSettings.lastSceneFileName = CurrentSceneFileName();
    if (iload != nullptr) {
        while (iload->OpenChunk() == IO_OK) {
            if (const SettingsChunk* chunk = FindChunk(iload->CurChunkID())) {
                ReadChunk(*iload, *chunk, outputSettings);
            }
            static_cast<void>(iload->CloseChunk());
        }
    }
    ApplyEnvironmentOverrides(environment);
    return IO_OK;
}

void LVorpaneRenderer::RenameDefaultOutputs(const XAString<char>& sceneFileName) noexcept {
    for (const Output& output : kOutputs) {
        const XAString<char> oldBase =
            DefaultOutputBaseName(output.extension, outputSettings.lastSceneFileName);
        const XAFsName<char> path(outputSettings.*output.path);
        if (!StrEqualNoCase(path.GetBaseName().CStr(), oldBase.CStr())) {
            continue;
        }
        const XAString<char> newBase = DefaultOutputBaseName(output.extension, sceneFileName);
        outputSettings.*output.path =
            path.GetDirectory().Combine(newBase.CStr()).AppendExtension(path.GetExtension().CStr());
    }
}

void LVorpaneRenderer::ApplyEnvironmentOverrides(LEnvironmentSourceInterface* source) {
    Settings& settings = outputSettings;
    XAString<char> value;
    if (ReadEnvironmentVariable(source, "vorPaneMaxDest", value)) {
        const XAFsName<char> folder(value);
        for (const Output& output : kDestinationOutputs) {
            settings.*output.path =
                folder.CombineAsWritten(SceneOutputFileName(output.extension).CStr());
        }
    }
    // A value taken otherwise than its variable's range says is told in the host's log.
    const auto warn = [&value](const char* variable, const char* how) {
        GetCOREInterface()->Log()->LogEntry(SYSLOG_WARN, FALSE, kLogTitle, "%s: '%s' %s", variable,
                                            value.CStr(), how);
    };
    for (const FlagVariable& variable : kFlagVariables) {
        value = XAString<char>();
        if (ReadEnvironmentVariable(source, variable.name, value)) {
            // Only the first character counts: stored settings and scripts rely on it.
            settings.*variable.flag = value.CStr()[0] == '0' ? 0 : 1;
            if (value != "0" && value != "1") {
                warn(variable.name, settings.*variable.flag != 0
                                        ? "is read as on (a value starting with 0 is off, any "
                                          "other on; give 0 or 1)"
                                        : "is read as off (a value starting with 0 is off, any "
                                          "other on; give 0 or 1)");
            }
        }
    }
    double number = 0.0;
    value = XAString<char>();
    if (ReadEnvironmentVariable(source, "vorPaneMaxCustomFps", value)) {
        if (ParseFiniteNumber(value, number) && number > 0.0) {
            settings.customFrameRateOn = 1;
            settings.customFrameRate = number;
        } else {
            settings.customFrameRateOn = 0;
            if (!ParseFiniteNumber(value, number) || number < 0.0) {
                warn("vorPaneMaxCustomFps", "is no frame rate (a number above 0, or 0 for none): "
                                            "the custom frame rate is off");
            }
        }
    }
    value = XAString<char>();
    if (ReadEnvironmentVariable(source, "vorPaneMaxSwfLineWidth", value)) {
        if (ParseFiniteNumber(value, number) && number >= 0.0) {
            settings.swfLineWidth = number;
        } else {
            warn("vorPaneMaxSwfLineWidth",
                 "is no line width (a number of at least 0): the width is left as it was");
        }
    }
    const struct {
        const char* name;
        double Settings::*field;
    } times[] = {
        {"vorPaneMaxTimeRelStart", &Settings::timeRelStart},
        {"vorPaneMaxTimeRelEnd", &Settings::timeRelEnd},
        {"vorPaneMaxTimeDuration", &Settings::timeDuration},
    };
    for (const auto& time : times) {
        value = XAString<char>();
        if (!ReadEnvironmentVariable(source, time.name, value)) {
            continue;
        }
        if (!ParseFiniteNumber(value, number)) {
            warn(time.name, "is no number: it is left out");
            continue;
        }
        settings.*time.field = number;
        if (time.field == &Settings::timeDuration) {
            settings.durationGiven = 1;
        }
    }
    value = XAString<char>();
    if (ReadEnvironmentVariable(source, "vorPaneMaxColor", value)) {
        settings.paletteName = value;
    }
}
