#pragma once

// The plug-in's module handle and its string resources. The host loads the plug-in as a module;
// the plug-in's entry point records the module's handle (SetModuleInstance) and gives the window
// layer the module's string table, so that LoadStringA finds the plug-in's texts by the handle.
//
// Invariants:
// - GetResourceString fills one buffer of kResourceStringSize characters, shared by every call:
//   a caller copies the text before the next call.
// - Used on the host's user-interface thread only.

#include "platform/win/Win32Types.h"

/// The size of the buffer GetResourceString fills, the terminator included.
inline constexpr int kResourceStringSize = 256;

/// Records the plug-in's module handle (null: none).
void SetModuleInstance(HINSTANCE instance) noexcept;

/// The plug-in's module handle; null until the plug-in has recorded it.
[[nodiscard]] HINSTANCE GetModuleInstance() noexcept;

/// String `id` of the plug-in's string table (LoadStringA with the module handle), cut to
/// kResourceStringSize - 1 characters, in the shared buffer. Null when no module handle is
/// recorded or the table has no such string.
[[nodiscard]] const char* GetResourceString(int id) noexcept;
