#pragma once

// The accessor of the modifier's custom colour (CustomColor) and controller palette entry
// (ZdvPalette, ZdvIndex): it keeps the two in step. Changing the colour selects the custom
// colour as the source and sets the palette entry nearest to it; changing the palette or the
// index selects the palette as the source and sets the custom colour to the entry's colour.
// Both directions use the output palette the working conversion record names: the 65-entry
// table when o_pangolin_palette is on, else the 64-entry laser palette.
//
// Invariants:
// - One instance for the module. Its busy flag is set for the duration of one Set, so the
//   values Set writes (which call the accessor again) change nothing more.
// - Nothing happens while the host is in animate mode.
// - Used on the host's user-interface thread only; the flag is no lock.

#include "platform/host/ParamBlock.h"

class LKTModifierPBAccessor final : public PBAccessor {
public:
    /// Tells whether the output palette is the 65-entry table.
    using OutputPaletteQuery = bool (*)();

    /// The question the accessor asks about the output palette; null (the default) asks the
    /// parameter manager's working record (off when there is no manager).
    void SetOutputPaletteQuery(OutputPaletteQuery query) noexcept { paletteQuery = query; }

    /// Called by the block after parameter `id` of `owner`'s block changed at t (see above).
    /// Ids other than the colour and the palette entry change nothing.
    void Set(PB2Value& v, ReferenceMaker* owner, ParamID id, int tabIndex, TimeValue t) override;

private:
    bool busy = false;
    OutputPaletteQuery paletteQuery = nullptr;
};
