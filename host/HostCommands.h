#pragma once

// The host program's own menu in its main menu bar, "File": render the scene, the Render Setup
// window, save the scene, exit. Its commands are an action table of the host's (the action
// manager owns it), so the bar shows and runs them as it does a plug-in's; the host program
// gives the target that runs them and says which of them can run now (the others are greyed).
//
// The host keeps its menu bar between runs (the menu file): a bar that has the "File" menu
// already keeps it as it is; otherwise it is put first in the bar.

#include "platform/host/Action.h"

namespace host {

/// The host's action table (and its context).
inline constexpr ActionTableId kHostActionTable = 0x56504831;

/// The commands of the host's table, in the order of its menu.
enum class HostCommand : int {
    Render = 1,
    RenderSetup = 2,
    SaveScene = 3,
    Exit = 4,
};

/// Runs the host's commands.
class HostCommandTarget {
public:
    virtual void RunHostCommand(HostCommand command) = 0;
    /// Whether the command can run now; a command that cannot is greyed and does not run.
    virtual bool CanRunHostCommand(HostCommand command) = 0;

protected:
    ~HostCommandTarget() = default;
};

/// The menu's title and the texts of its commands.
inline constexpr const char* kHostMenuTitle = "&File";

/// The text of a command in the menu ("&" before its mnemonic).
const char* HostCommandText(HostCommand command);

/// Registers the host's action table with the action manager, its commands run by `target`
/// (which must outlive the table: the action manager's Reset deletes it), and puts the "File"
/// menu first in the main menu bar unless the bar has it (see above). False when memory runs
/// out or the host has no main menu bar.
bool InstallHostMenu(HostCommandTarget& target);

} // namespace host
