#pragma once

// The Super Preview window's commands: their ids and menu texts from the one table of commands and
// keys (SuperPreviewCommands.def), for the context menu 2195 (PluginResources.cpp) and the
// window's command routing and key table.

#include "platform/gdi/UiTypes.h"

/// The commands' ids: kSuperPreviewCmd<name>.
enum : UINT {
#define VP_PREVIEW_COMMAND(name, id, text) kSuperPreviewCmd##name = id,
#include "resources/SuperPreviewCommands.def"
#undef VP_PREVIEW_COMMAND
};

/// One command of the table: its id and its menu text (the key after a tab).
struct SuperPreviewCommandRow {
    UINT id;
    const char* text;
};

/// Every command, in the table's order.
inline constexpr SuperPreviewCommandRow kSuperPreviewCommandRows[] = {
#define VP_PREVIEW_COMMAND(name, id, text) {id, text},
#include "resources/SuperPreviewCommands.def"
#undef VP_PREVIEW_COMMAND
};

/// The menu text of command `id`; null for an id the table does not hold.
[[nodiscard]] constexpr const char* SuperPreviewCommandText(UINT id) noexcept {
    for (const SuperPreviewCommandRow& row : kSuperPreviewCommandRows) {
        if (row.id == id) {
            return row.text;
        }
    }
    return nullptr;
}

/// True when no two commands of the table share an id.
[[nodiscard]] constexpr bool SuperPreviewCommandIdsUnique() noexcept {
    for (const SuperPreviewCommandRow& a : kSuperPreviewCommandRows) {
        int same = 0;
        for (const SuperPreviewCommandRow& b : kSuperPreviewCommandRows) {
            same += a.id == b.id ? 1 : 0;
        }
        if (same != 1) {
            return false;
        }
    }
    return true;
}
static_assert(SuperPreviewCommandIdsUnique(), "two Super Preview commands share an id");
