#pragma once

// Every call of the Win32 layer, for code that uses several of its areas.

#include "platform/win/Beep.h"
#include "platform/win/File.h"
#include "platform/win/FileSystem.h"
#include "platform/win/Find.h"
#include "platform/win/Handle.h"
#include "platform/win/LastError.h"
#include "platform/win/Message.h"
#include "platform/win/Module.h"
#include "platform/win/Path.h"
#include "platform/win/Sync.h"
#include "platform/win/Thread.h"
#include "platform/win/Time.h"
#include "platform/win/Win32Types.h"
