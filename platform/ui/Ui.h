#pragma once

// Every call of the window-system layer, for code that uses several of its areas.

#include "platform/ui/Accelerators.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/DebugOutput.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/Font.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/GlobalMemory.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/StringResource.h"
#include "platform/ui/UiTypes.h"
