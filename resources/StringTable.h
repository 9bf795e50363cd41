#pragma once

// The plug-in's string table (StringTable.def): the texts its windows, menus, actions and class
// descriptors show, looked up by id. The plug-in hands FindStringResource to the ui layer as its
// module's string table (SetModuleStringTable), so LoadStringA finds these strings.

#include <cstdint>

/// The text of string `id`, or null when the table has no such string. Binary search over the
/// rows; the texts are static.
const char* FindStringResource(uint32_t id) noexcept;

/// The text of string `id`, or "" when the table has no such string.
[[nodiscard]] inline const char* StringResourceOrEmpty(uint32_t id) noexcept {
    const char* text = FindStringResource(id);
    return text != nullptr ? text : "";
}
