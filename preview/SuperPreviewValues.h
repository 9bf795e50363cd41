#pragma once

// The publication of the preview parameters: the 132 value handlers of the preview's globals
// (LSuperPreviewParsGlobals) answer at their "SuperPreview." paths (SuperPreviewParPath.h), with
// reference marking on, and the OpenGL switches stored below the registry base path
// (LSuperPreviewPars::LoadOpenGlDefaults) reach the published values.
//
//     RegisterSuperPreviewValues     once per globals object: paths, marking, stored switches
//     SetSuperPreviewRegistryPath    a new base path: every value back to its default, except
//                                    the switches stored below the new path
//
// Every user of a "SuperPreview." path (the preview window, its parameter window and pages)
// calls RegisterSuperPreviewValues first. Registration is never undone while the globals live.
// Both functions need the globals to exist; they run on the user-interface thread only and take
// no lock.

#include "system/base/XAString.h"

class LMsgRegistryNode;

/// Returns at once when the values are registered already. Otherwise marks them registered and
/// then, in table order, registers each row's handler below `node` (the registry root when
/// null) at GetSuperPreviewParPath of its registration name (Advanced rows under their tag);
/// switches reference marking on for all 132 in one change batch (flags 0x10400), so that the
/// listeners hear of it together; and, when the registry base path is not empty, pushes a record
/// at its defaults with the stored OpenGL switches loaded into it (whether or not they could be
/// read) to every published value. A path that cannot be registered leaves that value
/// unreachable by path; nothing is reported.
void RegisterSuperPreviewValues(LMsgRegistryNode* node);

/// Sets the registry base path, a key relative to the program's store in the form LRegKey takes
/// ("vorPane max ZDV\SuperPreview"). A path equal to the current one without regard to letter
/// case (empty equals empty) changes nothing. Otherwise the path is stored, and when the values
/// are registered and the path is not empty, a record at its defaults with the OpenGL switches
/// stored below the new path is pushed to every published value (all four groups): each value
/// returns to its default except the switches the registry supplies. Before the registration only
/// the path is stored; RegisterSuperPreviewValues then applies its switches.
void SetSuperPreviewRegistryPath(XAString<char> path);
