#pragma once

// Handle memory: reference-counted memory blocks named by integer handles. Bitmaps live in it
// (header, name, palette and pixels are one block each), and so do the preview window's frames
// and the stream's pictures.
//
// A block is a header followed by its data:
//
//   +--------------------------------------+  <- handle (the header's address)
//   | handle | count | callback | userData |     HMemBlock, 32 bytes on 64-bit Linux
//   +--------------------------------------+  <- data address (16-byte aligned)
//   | data: the requested size rounded up   |
//   | to a multiple of 4, not initialised   |
//   +--------------------------------------+
//
// Invariants:
// - A handle is -1 (no block) or the address of a live block's header; 0 names no block either,
//   and the operations that add a reference or lock turn it into -1.
// - A block's count is the number of references on it: every `HMem` holder that took one and
//   every non-empty `HMemRef`. It starts at 1 (the allocating view). When it reaches 0 the
//   destroy callback runs once, with the count set back to 1 and `HMemMutex` released completely
//   (so the callback may release further blocks and take other locks), and the memory then goes
//   back to the heap.
// - `HMemMutex` guards every count and every destruction. Block data is not guarded: a view's
//   owner reads and writes it without a lock.
// - `HMem` is a bare value: copying it copies the number, and its holder adds and drops its
//   reference explicitly (Assign, AssignFromRef, Release). `HMemRef` and `HText` own their
//   reference: copies add one, destruction drops it.

#include "system/base/XAString.h"
#include "system/tasks/LMutex.h"

#include <concepts>
#include <cstdint>

class HMemRef;

/// Called once when a block's last reference goes, with the block's data and the user data given
/// at allocation.
using HMemDestroyCallback = void (*)(void* data, int userData);

/// The handle-memory lock; see the invariants above.
extern LMutex HMemMutex;

/// Initialises HMemMutex once, under the SystemLock. Every operation calls it on first use.
void InitHMem();

/// A bare handle: -1 or the address of a block's header.
class HMem {
public:
    static constexpr intptr_t kNone = -1;

    /// No block.
    constexpr HMem() noexcept = default;

    /// Stores a raw handle value; no reference is added (a header stores its own handle so).
    HMem& operator=(intptr_t raw) noexcept {
        m_handle = raw;
        return *this;
    }

    /// Makes this handle share the other's block: adds a reference to the other's block, then
    /// drops this handle's old reference (so assigning a handle of the same block keeps it
    /// alive). Nothing when `other` is this object or both are -1.
    void Assign(const HMem& other) noexcept;

    /// Assign with the handle of a locked view.
    void AssignFromRef(const HMemRef& ref) noexcept;

    /// Drops this handle's reference and sets it to -1; nothing for -1.
    void Release() noexcept;

    /// Release when the handle is not -1.
    void ReleaseIfSet() noexcept {
        if (m_handle != kNone) {
            Release();
        }
    }

    [[nodiscard]] constexpr intptr_t GetValue() const noexcept { return m_handle; }

    /// True when the handle names a block (neither -1 nor 0).
    [[nodiscard]] constexpr bool IsSet() const noexcept {
        return m_handle != kNone && m_handle != 0;
    }

    /// The block's data, without adding a reference: valid while some reference on the block
    /// lives. Null for -1 and 0.
    [[nodiscard]] void* GetData() const noexcept;

    /// The block's reference count (0 for -1 and 0); for tests and checks.
    [[nodiscard]] int GetRefCount() const noexcept;

    friend constexpr bool operator==(const HMem& a, const HMem& b) noexcept {
        return a.m_handle == b.m_handle;
    }

private:
    intptr_t m_handle = kNone;
};

/// A locked view: a handle with the address of the block's data, holding one reference while
/// it is not empty. Empty: handle -1, address null.
class HMemRef {
public:
    /// The empty view.
    HMemRef() noexcept = default;

    /// Locks `handle`: adds a reference and takes the data address; -1 or 0 gives the empty view.
    explicit HMemRef(const HMem& handle) noexcept { Lock(handle); }

    /// Shares the other's block (one more reference when it is not empty).
    HMemRef(const HMemRef& other) noexcept;

    /// Takes the other's reference; the other becomes empty.
    HMemRef(HMemRef&& other) noexcept;

    /// Shares the other's block: the new reference is added before the old one is dropped.
    /// Nothing when `other` is this object or both are empty.
    HMemRef& operator=(const HMemRef& other) noexcept;

    /// Takes the other's reference after dropping this view's own.
    HMemRef& operator=(HMemRef&& other) noexcept;

    /// FreeIfSet.
    ~HMemRef() { FreeIfSet(); }

    /// Locks `handle` in place of the current block (AssignHandle).
    void Lock(const HMem& handle) noexcept { AssignHandle(handle); }

    /// Locks `handle` (as the constructor), then drops the old view's reference.
    void AssignHandle(const HMem& handle) noexcept;

    /// Drops the current block and allocates a new one of `size` bytes (rounded up to a multiple
    /// of 4) with count 1, `callback` (null for none) and `userData`. Returns the data address,
    /// or null when the size is negative or the heap refuses (the view is then empty).
    void* Alloc(int size, HMemDestroyCallback callback, int userData) noexcept;

    /// Drops the reference; the view becomes empty. Nothing for an empty view.
    void Free() noexcept;

    /// Free when the view is not empty.
    void FreeIfSet() noexcept {
        if (m_handle.GetValue() != HMem::kNone) {
            Free();
        }
    }

    /// The view's handle; no reference is added.
    [[nodiscard]] HMem GetHandle() const noexcept { return m_handle; }

    /// The block's data; null for the empty view.
    [[nodiscard]] void* GetData() const noexcept { return m_data; }

    [[nodiscard]] bool IsEmpty() const noexcept { return m_data == nullptr; }

protected:
    HMem m_handle;
    void* m_data = nullptr;
};

/// The empty view.
[[nodiscard]] HMemRef GetEmptyHMemRef() noexcept;

/// Typed allocation in handle memory: bytes (`char`), 16-bit units (`short`, bitmap pixels) and
/// 32-bit entries (`int`, bitmap palettes). A palette entry is four bytes: byte 0 not
/// interpreted, then red, green and blue; a new `HMemArray<int>` has bytes 1 to 3 of every entry
/// cleared (black). The other arrays are not initialised. The user data of the block is the
/// element count; its destroy callback does nothing.
template <class T>
requires std::same_as<T, char> || std::same_as<T, short> || std::same_as<T, int>
class HMemArray : public HMemRef {
public:
    HMemArray() noexcept = default;

    /// Allocates n elements in place of the current block; returns them, or null when n is
    /// negative, the size does not fit an int or the heap refuses (the view is then empty).
    T* Alloc(int n) noexcept;

    /// The elements; null for the empty view.
    [[nodiscard]] T* Data() const noexcept { return static_cast<T*>(m_data); }

    /// A new array holding a copy of the n values; empty when n is 0 or less, when `values` is
    /// null or when the allocation fails. (The parameters are written `const T*`, which the
    /// constraints make int and short, so that compilers that instantiate constrained members
    /// with the class still compile the bodies.)
    [[nodiscard]] static HMemArray FromInts(const T* values,
                                            int n) noexcept requires std::same_as<T, int> {
        return FromValues(values, n);
    }

    /// As FromInts, for 16-bit units.
    [[nodiscard]] static HMemArray FromShorts(const T* values,
                                              int n) noexcept requires std::same_as<T, short> {
        return FromValues(values, n);
    }

private:
    static HMemArray FromValues(const T* values, int n) noexcept;
};

extern template class HMemArray<char>;
extern template class HMemArray<short>;
extern template class HMemArray<int>;

/// A NUL-terminated 8-bit text in a block of length + 1 bytes, the name of a bitmap. The empty
/// text has handle -1 and length 0. Owns its reference: copies share the block.
class HText {
public:
    HText() noexcept = default;

    /// A block holding a copy of `text`; null, an empty text or a refused allocation give the
    /// empty text.
    explicit HText(const char* text) noexcept;

    HText(const HText& other) noexcept { *this = other; }

    /// HMem::Assign of the handle and a copy of the length.
    HText& operator=(const HText& other) noexcept;

    ~HText() { Clear(); }

    /// Drops the reference; the text becomes empty.
    void Clear() noexcept {
        m_handle.ReleaseIfSet();
        m_length = 0;
    }

    [[nodiscard]] HMem GetHandle() const noexcept { return m_handle; }
    [[nodiscard]] int GetLength() const noexcept { return m_length; }

    /// The text while this object lives; "" for the empty text.
    [[nodiscard]] const char* CStr() const noexcept;

private:
    HMem m_handle;
    int m_length = 0;
};

/// A copy of a handle-memory text as a string: the empty string when its length is 0 or less
/// or its block cannot be locked.
[[nodiscard]] XAString<char> FromHText(const HText& text) noexcept;

/// The locked form of a text, used while a text is built.
class HTextRef {
public:
    /// length = the text's length; null, an empty text or a refused allocation of length + 1
    /// bytes give the empty view with length 0; otherwise the block holds the text and its NUL.
    explicit HTextRef(const char* text) noexcept;

    [[nodiscard]] const HMemRef& GetView() const noexcept { return m_view; }
    [[nodiscard]] int GetLength() const noexcept { return m_length; }

private:
    HMemRef m_view;
    int m_length = 0;
};
