#pragma once

// The controls' colour provider of the plug-in's window library.

#include "dialogs/LGlobalOverridesForControls.h"
#include "plugin/PluginWindows.h"

/// The plug-in shell's colour provider as the controls' provider: the shell's colour for every
/// role; the default provider's while no shell provider is given.
class LPluginControlColors final : public LGlobalOverridesForControlsDefault {
public:
    void SetSource(LVorpaneMaxGlobalOverridesForControls* source) noexcept { m_source = source; }
    [[nodiscard]] COLORREF GetColor(int role) override;

private:
    LVorpaneMaxGlobalOverridesForControls* m_source = nullptr;
};
