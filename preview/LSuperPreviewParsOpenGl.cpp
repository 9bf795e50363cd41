// The OpenGL defaults of the preview record: six switches in the registry key "OpenGL" below the
// registry base path of the preview settings (see LSuperPreviewPars.h).

#include "preview/LSuperPreviewPars.h"
#include "preview/LSuperPreviewParsGlobals.h"
#include "system/files/LRegKey.h"
#include "system/files/XAFsName.h"

#include <array>

namespace {

// One switch: its value name in the key and its field.
struct OpenGlSwitch {
    const char* name;
    bool LSuperPreviewPars::*field;
};

// The five switches a reading needs, in the order they are read.
constexpr std::array<OpenGlSwitch, 5> kRequiredSwitches = {{
    {"ForceGeneric", &LSuperPreviewPars::o_force_generic_opengl},
    {"EnhancedLines", &LSuperPreviewPars::o_enhanced_lines},
    {"BeamProfile", &LSuperPreviewPars::o_beam_profile},
    {"PolygonSmooth", &LSuperPreviewPars::o_polygon_smooth},
    {"Fog3d", &LSuperPreviewPars::o_fog_3d},
}};

// Read after the five; when it is missing the switch is off.
constexpr OpenGlSwitch kEnhancedLinesBeam = {"EnhancedLinesBeam",
                                             &LSuperPreviewPars::o_enhanced_lines_beam};

// All six, in the order they are written.
constexpr std::array<OpenGlSwitch, 6> kWriteOrder = {{
    kRequiredSwitches[0],
    kRequiredSwitches[1],
    kEnhancedLinesBeam,
    kRequiredSwitches[2],
    kRequiredSwitches[3],
    kRequiredSwitches[4],
}};

// The key of the switches: the base path joined with "OpenGL", relative to the program's store.
// Empty while the base path is empty.
XAFsName<char> OpenGlKeyPath() noexcept {
    const XAString<char>& base = LSuperPreviewParsGlobals::Get().GetRegistryBasePath();
    if (base.IsEmpty()) {
        return XAFsName<char>();
    }
    return XAFsName<char>(base).Combine("OpenGL");
}

} // namespace

bool LSuperPreviewPars::ReadOpenGlDefaults() noexcept {
    const XAFsName<char> path = OpenGlKeyPath();
    if (path.IsEmpty()) {
        return false;
    }
    LRegKey key(path.CStr(), false);
    // A failed read leaves its field as it was.
    for (const OpenGlSwitch& s : kRequiredSwitches) {
        if (!key.ReadBool(s.name, &(this->*s.field))) {
            return false;
        }
    }
    if (!key.ReadBool(kEnhancedLinesBeam.name, &(this->*kEnhancedLinesBeam.field))) {
        this->*kEnhancedLinesBeam.field = false;
    }
    return true;
}

bool LSuperPreviewPars::LoadOpenGlDefaults() noexcept {
    return ReadOpenGlDefaults();
}

bool LSuperPreviewPars::WriteOpenGlDefaults() const noexcept {
    const XAFsName<char> path = OpenGlKeyPath();
    if (path.IsEmpty()) {
        return false;
    }
    LRegKey key(path.CStr(), true);
    for (const OpenGlSwitch& s : kWriteOrder) {
        if (!key.WriteBool(s.name, this->*s.field)) {
            return false;
        }
    }
    return true;
}
