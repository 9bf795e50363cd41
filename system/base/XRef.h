#pragma once

// Reference-counted shared blocks.
//
// A shared block is one heap allocation: a small header followed by the payload. A holder,
// `XRef<T>`, is one pointer to the payload; the header is always found immediately before it.
//
//     +----------------------+----------------------------------------+
//     | XRefBlockHeader      | payload (element count x sizeof(T))    |
//     | count | elems | dtor |                                        |
//     +----------------------+----------------------------------------+
//                            ^ XRef<T> stores this address
//
// Invariants:
// - A block is born with one reference, owned by the holder that allocated it.
// - The reference count changes only through atomic increment and decrement; the thread whose
//   decrement yields 0 runs the destroy callback and frees the memory, in that order.
// - The element count and the destroy callback never change after allocation.
// - A holder owns exactly one reference; assignment increments the new block before it
//   decrements the old one, so assigning a holder that shares the same block never frees it.
// - Holders themselves are plain values: one holder must not be used by two threads at once,
//   and the payload is not locked.

#include "system/base/XElements.h"

#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

/// Destroy callback of a block: runs once over the payload and its element count before the
/// memory is returned to the heap.
using XRefDestroyFn = void (*)(void* payload, int32_t count);

/// The header in front of every payload.
struct XRefBlockHeader {
    std::atomic<int32_t> refCount;
    int32_t elementCount;
    XRefDestroyFn destroy;
};

/// The allocator behind every shared block; returns null when the heap is exhausted. Blocks are
/// returned with `free`, so a replacement must hand out memory from `malloc` (or null).
using XRefAllocFn = void* (*)(size_t bytes);

/// Replaces the allocator (tests use it to simulate an exhausted heap); null restores the
/// default. Returns the previous allocator.
XRefAllocFn XRefSetAllocator(XRefAllocFn allocator) noexcept;

/// Distance from the start of a block to its payload: the header rounded up so that the
/// payload keeps the strictest fundamental alignment.
inline constexpr size_t kXRefHeaderSize =
    (sizeof(XRefBlockHeader) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);

/// Allocates a block with reference count 1 for `payloadBytes` bytes; returns the payload, or
/// null when the heap gives no memory or the size computation would overflow.
void* XRefAllocBlock(size_t payloadBytes, XRefDestroyFn destroy, int32_t elementCount) noexcept;

/// Runs the destroy callback of the block (when there is one) and returns its memory.
void XRefFreeBlock(void* payload) noexcept;

/// Resizes the memory of an unshared block to `payloadBytes` and sets its element count, in place
/// when the heap can; the contents up to the smaller size are kept. Returns the new payload, or
/// null when the heap gives no memory or a replacement allocator is installed (the block is then
/// unchanged). Only for blocks whose elements are plain bytes.
void* XRefResizeBlock(void* payload, size_t payloadBytes, int32_t elementCount) noexcept;

/// Returns the header of the block that holds `payload`.
inline XRefBlockHeader* XRefHeaderOf(const void* payload) noexcept {
    return reinterpret_cast<XRefBlockHeader*>(const_cast<char*>(static_cast<const char*>(payload)) -
                                              kXRefHeaderSize);
}

inline void XRefAddRef(const void* payload) noexcept {
    XRefHeaderOf(payload)->refCount.fetch_add(1, std::memory_order_relaxed);
}

/// Drops one reference; the caller whose decrement yields 0 frees the block.
inline void XRefDropRef(void* payload) noexcept {
    if (XRefHeaderOf(payload)->refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        XRefFreeBlock(payload);
    }
}

/// Holder of one reference to a shared block whose payload is one or more T.
template <class T>
class XRef {
    template <class U>
    friend class XRef;

public:
    /// A null holder.
    XRef() noexcept = default;

    XRef(const XRef& other) noexcept : m_payload(other.m_payload) {
        if (m_payload != nullptr) {
            XRefAddRef(m_payload);
        }
    }

    XRef(XRef&& other) noexcept : m_payload(other.m_payload) { other.m_payload = nullptr; }

    /// Shares a block whose payload is a U (a type derived from T). The payload address must be
    /// the same seen as a T or as a U, so that the header is found in front of it either way.
    template <class U>
    requires(std::is_convertible_v<U*, T*> && !std::is_same_v<U, T>) XRef(const XRef<U>& other)
    noexcept : m_payload(other.m_payload) {
        assert(m_payload == nullptr || static_cast<void*>(static_cast<T*>(other.m_payload)) ==
                                           static_cast<void*>(other.m_payload));
        if (m_payload != nullptr) {
            XRefAddRef(m_payload);
        }
    }

    ~XRef() { Release(); }

    /// Shares the other holder's block: the new block is counted up first, then the old one is
    /// released. Assigning a holder to itself changes nothing.
    XRef& operator=(const XRef& other) noexcept {
        if (this != &other) {
            T* old = m_payload;
            m_payload = other.m_payload;
            if (m_payload != nullptr) {
                XRefAddRef(m_payload);
            }
            if (old != nullptr) {
                XRefDropRef(old);
            }
        }
        return *this;
    }

    XRef& operator=(XRef&& other) noexcept {
        MoveFrom(other);
        return *this;
    }

    /// Takes over the other holder's reference without changing any count; the other becomes
    /// null and this holder's previous block loses one reference. Nothing happens when both are
    /// the same holder.
    void MoveFrom(XRef& other) noexcept {
        if (this != &other) {
            T* old = m_payload;
            m_payload = other.m_payload;
            other.m_payload = nullptr;
            if (old != nullptr) {
                XRefDropRef(old);
            }
        }
    }

    /// The holder becomes null first, then its old block is released.
    void Reset() noexcept {
        T* old = m_payload;
        m_payload = nullptr;
        if (old != nullptr) {
            XRefDropRef(old);
        }
    }

    /// Takes one more reference on the block that holds `payload` (null gives a null holder).
    /// The payload must be the start of a live shared block.
    static XRef FromPayload(T* payload) noexcept {
        XRef ref;
        ref.m_payload = payload;
        if (payload != nullptr) {
            XRefAddRef(payload);
        }
        return ref;
    }

    /// Shares the block of `other` as a T. The caller vouches that the payload is a T (the
    /// downcast of a node or object holder); the address must not change in the cast.
    template <class U>
    static XRef StaticCast(const XRef<U>& other) noexcept {
        T* p = static_cast<T*>(other.m_payload);
        assert(static_cast<void*>(p) == static_cast<void*>(other.m_payload));
        return FromPayload(p);
    }

    /// Allocates a new block for the holder. The holder first drops its current block, so it is
    /// null when the allocation fails. Returns the payload, or null.
    T* Alloc(size_t payloadBytes, XRefDestroyFn destroy, int32_t elementCount) noexcept {
        static_assert(alignof(T) <= alignof(std::max_align_t), "over-aligned payload");
        Reset();
        m_payload = static_cast<T*>(XRefAllocBlock(payloadBytes, destroy, elementCount));
        return m_payload;
    }

    /// Drops the current block, then allocates a block for one T and default-constructs it.
    /// Returns the object, or null when memory is short (nothing is constructed then). If the
    /// constructor throws, the block is returned to the heap unconstructed and the exception passes
    /// on.
    T* New() {
        static_assert(alignof(T) <= alignof(std::max_align_t), "over-aligned payload");
        Reset();
        void* raw = XRefAllocBlock(sizeof(T), &DestroyElements<T>, 1);
        if (raw == nullptr) {
            return nullptr;
        }
        T* object;
        try {
            object = ::new (raw) T();
        } catch (...) {
            FreeUnconstructed(raw);
            throw;
        }
        Adopt(object);
        return object;
    }

    /// Allocates a block for one T that the caller constructs in place; no destructor runs when
    /// the block is freed unless `destroy` is given.
    T* NewUnconstructed(XRefDestroyFn destroy = nullptr) noexcept {
        return Alloc(sizeof(T), destroy, 1);
    }

    /// Drops the current block, then allocates a block of `n` elements and prepares every slot by
    /// the element type's rules (zeroed for plain types, default-constructed otherwise). A block of
    /// 0 elements still has a header. Returns the first element, or null when memory is short or
    /// `n` is negative.
    T* NewArray(int32_t n) {
        T* first = AllocElements(n);
        if (first == nullptr) {
            return nullptr;
        }
        if constexpr (std::is_nothrow_default_constructible_v<T> ||
                      std::is_trivially_default_constructible_v<T>) {
            ConstructElements(first, n);
        } else {
            int32_t done = 0;
            try {
                for (; done < n; ++done) {
                    ConstructElements(first + done, 1);
                }
            } catch (...) {
                XElementTraits<T>::Destroy(first, done);
                FreeUnconstructed(first);
                throw;
            }
        }
        Adopt(first);
        return first;
    }

    /// Like NewArray, but the first `unprepared` slots (0..n) are left as raw storage for the
    /// caller to fill by copying elements into them, before anything reads them or the block is
    /// shared; the slots after them are prepared. Only for elements that are copied as plain
    /// bytes and need no destructor, whose copy makes a whole element of any storage. Returns
    /// the first element, or null when memory is short or `n` is negative.
    T* NewArrayToFill(int32_t n, int32_t unprepared) noexcept
        requires(XElementTraits<T>::kBitwise&& std::is_trivially_destructible_v<T>&&
                     std::is_nothrow_default_constructible_v<T>) {
        T* first = AllocElements(n);
        if (first == nullptr) {
            return nullptr;
        }
        const int32_t skip = unprepared < 0 ? 0 : (unprepared < n ? unprepared : n);
        ConstructElements(first + skip, n - skip);
        Adopt(first);
        return first;
    }

    /// Gives an unshared block of plain elements a new element count without moving the elements
    /// one by one: the first `keep` elements stay, the slots from `keep` on are prepared fresh.
    /// Returns the first element, or null when the block is shared, the elements are not plain,
    /// or memory is short; the holder is then unchanged. Growing arrays use it to avoid copying
    /// large blocks when the heap can extend them.
    T* ResizeUnshared(int32_t count, int32_t keep) noexcept {
        if constexpr (std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T> &&
                      std::is_nothrow_default_constructible_v<T>) {
            if (m_payload == nullptr || count < 0 || keep > count || GetRefCount() != 1 ||
                static_cast<size_t>(count) > SIZE_MAX / sizeof(T)) {
                return nullptr;
            }
            T* p = static_cast<T*>(
                XRefResizeBlock(m_payload, sizeof(T) * static_cast<size_t>(count), count));
            if (p == nullptr) {
                return nullptr;
            }
            m_payload = p;
            ConstructElements(p + keep, count - keep);
            return p;
        } else {
            static_cast<void>(count);
            static_cast<void>(keep);
            return nullptr;
        }
    }

    T* Get() const noexcept { return m_payload; }
    T* operator->() const noexcept { return m_payload; }
    T& operator*() const noexcept { return *m_payload; }
    T& operator[](ptrdiff_t i) const noexcept { return m_payload[i]; }
    explicit operator bool() const noexcept { return m_payload != nullptr; }
    bool IsNull() const noexcept { return m_payload == nullptr; }

    /// The block's element count, 0 for a null holder.
    int32_t GetElementCount() const noexcept {
        return m_payload != nullptr ? XRefHeaderOf(m_payload)->elementCount : 0;
    }

    /// The block's current reference count, 0 for a null holder (for diagnostics and tests).
    int32_t GetRefCount() const noexcept {
        return m_payload != nullptr
                   ? XRefHeaderOf(m_payload)->refCount.load(std::memory_order_relaxed)
                   : 0;
    }

    friend bool operator==(const XRef& a, const XRef& b) noexcept {
        return a.m_payload == b.m_payload;
    }
    friend bool operator==(const XRef& a, const T* b) noexcept { return a.m_payload == b; }

private:
    void Release() noexcept {
        if (m_payload != nullptr) {
            XRefDropRef(m_payload);
        }
    }

    void Adopt(T* payload) noexcept { m_payload = payload; }

    /// Drops the current block, then allocates raw storage for `n` elements whose block destroys
    /// them by the element type's rules; nothing is prepared yet. Null when memory is short or
    /// `n` is negative or too large.
    T* AllocElements(int32_t n) noexcept {
        static_assert(alignof(T) <= alignof(std::max_align_t), "over-aligned payload");
        Reset();
        if (n < 0 || static_cast<size_t>(n) > SIZE_MAX / sizeof(T)) {
            return nullptr;
        }
        return static_cast<T*>(
            XRefAllocBlock(sizeof(T) * static_cast<size_t>(n), &DestroyElements<T>, n));
    }

    static void FreeUnconstructed(void* raw) noexcept {
        XRefHeaderOf(raw)->destroy = nullptr;
        XRefFreeBlock(raw);
    }

    T* m_payload = nullptr;
};
