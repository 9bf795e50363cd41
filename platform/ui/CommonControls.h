#pragma once

// The common controls of the window system.

/// Registers the window classes of the common controls for the process. The layer has no
/// windows yet, so there is nothing to register; a module calls it once as it starts, as on
/// Win32.
void InitCommonControls() noexcept;
