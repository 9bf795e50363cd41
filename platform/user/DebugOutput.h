#pragma once

// The debugger's output. There is no debugger to receive it: the text goes to a sink, stderr
// unless a sink was set (tests collect it).

#include "platform/gdi/UiTypes.h"

#pragma GCC visibility push(default)

/// Receives each text given to OutputDebugStringA, as it was given (never null).
using DebugOutputSink = void (*)(const char* text, void* context);

/// Sends `text` (null counts as empty) to the sink. Texts of several threads never mix: the
/// sink is called for one text at a time.
void OutputDebugStringA(LPCSTR text) noexcept;

/// Makes `sink` receive every later text, with `context`; null restores stderr. Returns when no
/// text is being written to the previous sink. A sink must not call OutputDebugStringA.
void SetDebugOutputSink(DebugOutputSink sink, void* context) noexcept;

#pragma GCC visibility pop
