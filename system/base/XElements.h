#pragma once

// Element callbacks of shared blocks: how the slots of a new block are prepared, how the
// elements of a freed block are destroyed, and how elements are moved and copied.
//
// One traits template decides for every element type:
// - a type that is trivially default constructible gets zeroed slots;
// - any other default-constructible type gets its default constructor, first to last;
// - a type that is trivially copyable is moved and copied bitwise, any other by assignment;
// - a type with a destructor is destroyed last element first (a virtual destructor runs the
//   most derived destructor without freeing memory).
// A type that needs other behaviour specialises `XElementTraits<T>`.

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

template <class T>
struct XElementTraits {
    /// True when the slots of a new block need a preparation step.
    static constexpr bool kConstructs = std::is_default_constructible_v<T>;
    /// True when elements are moved and copied as plain bytes.
    static constexpr bool kBitwise = std::is_trivially_copyable_v<T>;

    static void Construct(T* first, int32_t count) {
        if (count <= 0) {
            return;
        }
        if constexpr (std::is_trivially_default_constructible_v<T>) {
            std::memset(static_cast<void*>(first), 0, sizeof(T) * static_cast<size_t>(count));
        } else if constexpr (std::is_default_constructible_v<T>) {
            for (int32_t i = 0; i < count; ++i) {
                ::new (static_cast<void*>(first + i)) T();
            }
        }
    }

    static void Destroy(T* first, int32_t count) {
        if constexpr (!std::is_trivially_destructible_v<T>) {
            for (int32_t i = count - 1; i >= 0; --i) {
                first[i].~T();
            }
        }
    }

    /// Copies `count` elements from the first to the last; the ranges may overlap when the
    /// destination lies below the source.
    static void CopyForward(const T* source, T* destination, int32_t count) {
        if (count <= 0 || source == destination) {
            return;
        }
        if constexpr (kBitwise) {
            std::memmove(static_cast<void*>(destination), static_cast<const void*>(source),
                         sizeof(T) * static_cast<size_t>(count));
        } else {
            for (int32_t i = 0; i < count; ++i) {
                destination[i] = source[i];
            }
        }
    }

    /// Copies `count` elements from the last to the first; serves for moving a run up within
    /// one block, where the ranges overlap.
    static void CopyBackward(const T* source, T* destination, int32_t count) {
        if (count <= 0 || source == destination) {
            return;
        }
        if constexpr (kBitwise) {
            std::memmove(static_cast<void*>(destination), static_cast<const void*>(source),
                         sizeof(T) * static_cast<size_t>(count));
        } else {
            for (int32_t i = count - 1; i >= 0; --i) {
                destination[i] = source[i];
            }
        }
    }
};

/// Destroy callback of a block of T: runs every element's destructor, last element first.
template <class T>
void DestroyElements(void* payload, int32_t count) {
    XElementTraits<T>::Destroy(static_cast<T*>(payload), count);
}

/// Prepares `count` fresh slots, first to last; returns the payload (null in, null out).
template <class T>
T* ConstructElements(T* payload, int32_t count) {
    if (payload != nullptr) {
        XElementTraits<T>::Construct(payload, count);
    }
    return payload;
}

/// Copies elements forward (first to last).
template <class T>
void CopyElements(const T* source, T* destination, int32_t count) {
    XElementTraits<T>::CopyForward(source, destination, count);
}

/// Copies elements backward (last to first), for moving a run up within one block.
template <class T>
void CopyElementsBackward(const T* source, T* destination, int32_t count) {
    XElementTraits<T>::CopyBackward(source, destination, count);
}
