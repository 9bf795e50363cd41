#pragma once

// The base types of the host layer: the Win32 types the host's calls share, the host's own
// integer and string types, and the heap every host object comes from.
//
// The host stands in for the 3-D application the plug-in runs in. Everything in this layer runs
// on the host's user-interface thread: no call locks, and no host object may be used by two
// threads at once.

#include "platform/gdi/UiTypes.h"
#include "platform/win/Win32Types.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>

#pragma GCC visibility push(default)

using ULONG = uint32_t;
using USHORT = uint16_t;
using INT_PTR = intptr_t;
using ULONG_PTR = uintptr_t;

/// The host's string: 8-bit text in the Windows code page.
using MSTR = std::string;

/// Material id of a face (16 bits).
using MtlID = WORD;

/// Base of every object the host may delete: its operators take the memory from the host's
/// heap. The nothrow forms return null when the heap is exhausted; the plain forms throw
/// std::bad_alloc then, as `new` does.
class MaxHeapOperators {
public:
    static void* operator new(size_t size);
    static void* operator new(size_t size, const std::nothrow_t&) noexcept;
    static void* operator new[](size_t size);
    static void* operator new[](size_t size, const std::nothrow_t&) noexcept;
    static void* operator new(size_t, void* place) noexcept { return place; }
    static void operator delete(void* block) noexcept;
    static void operator delete(void* block, const std::nothrow_t&) noexcept;
    static void operator delete[](void* block) noexcept;
    static void operator delete[](void* block, const std::nothrow_t&) noexcept;
    static void operator delete(void*, void*) noexcept {}
};

#pragma GCC visibility pop
