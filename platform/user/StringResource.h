#pragma once

// String resources. A Windows module carries its string table in its file; here a module gives
// the layer a look-up function for its table once it is loaded (the plug-in does so as it
// starts), and LoadStringA asks that function.

#include "platform/gdi/UiTypes.h"

#pragma GCC visibility push(default)

/// The string table of one module: the text of string `id`, or null when the table has none.
using StringTableLookup = const char* (*)(UINT id);

/// Makes `lookup` the string table of `module`, replacing the one set before; a null `lookup`
/// removes the module's table. Nothing for a null module.
void SetModuleStringTable(HINSTANCE module, StringTableLookup lookup) noexcept;

/// Copies string `id` of `module`'s table into `buffer`, cut to `size` - 1 characters and
/// terminated, and returns the number of characters copied. Returns 0 with
/// ERROR_RESOURCE_NAME_NOT_FOUND when the module has no table or the table no such string (the
/// buffer then holds the empty text), and 0 with ERROR_INVALID_PARAMETER for a null buffer or a
/// size below 1 (Win32's read-only pointer form with size 0 is not offered).
int LoadStringA(HINSTANCE module, UINT id, LPSTR buffer, int size) noexcept;

#pragma GCC visibility pop
