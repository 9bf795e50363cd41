/*
 * Implements reference-counted heap blocks, the bare and locked handles that name them, and the
 * typed arrays and texts built on top. A block is born in HMemRef::Alloc with one reference;
 * copies and assignments pass through AddRef and DropRef, and the DropRef that takes the count to
 * zero runs the callback and frees the memory. Those two helpers expect HMemMutex to be held
 * already, which callers arrange with an HMemLock. Where a handle is replaced by another one, the
 * new reference is taken before the old one is dropped, because both may name the same block.
 */
#include "system/bitmaps/hmem.h"

#include "system/base/StrHelpers.h"
#include "system/base/XAString.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>

// The header before every block's data; see the diagram in hmem.h.
struct alignas(16) HMemBlock {
    intptr_t handle;              // the block's own handle (this header's address)
    int count;                    // references; guarded by HMemMutex
    HMemDestroyCallback callback; // null once it ran, or when none was given
    int userData;
};

constinit LMutex HMemMutex;

namespace {

// Set once HMemMutex is usable. The release store in InitHMem pairs with the acquire load in
// EnsureInit, so a thread that reads true also sees the initialised mutex.
constinit std::atomic<bool> g_initialised{false};

HMemBlock* BlockOf(intptr_t handle) {
    return reinterpret_cast<HMemBlock*>(handle);
}

void* DataOf(HMemBlock* block) {
    return reinterpret_cast<char*>(block) + sizeof(HMemBlock);
}

void EnsureInit() {
    if (!g_initialised.load(std::memory_order_acquire)) {
        InitHMem();
    }
}

// Holds HMemMutex for a scope, initialising the module first.
class HMemLock {
public:
    HMemLock() {
        EnsureInit();
        HMemMutex.Enter();
    }
    HMemLock(const HMemLock&) = delete;
    HMemLock& operator=(const HMemLock&) = delete;
    ~HMemLock() { HMemMutex.Leave(); }
};

// Adds a reference to a block. HMemMutex held; the handle names a block.
void AddRef(intptr_t handle) {
    ++BlockOf(handle)->count;
}

// Drops one reference; the last one destroys the block (see the invariants in hmem.h).
// HMemMutex held.
void DropRef(intptr_t handle) {
    // Letting both empty values through here means callers can drop an old handle without testing
    // it first.
    if (handle == HMem::kNone || handle == 0) {
        return;
    }
    HMemBlock* block = BlockOf(handle);
    if (--block->count > 0) {
        return;
    }
    if (block->callback != nullptr) {
        const HMemDestroyCallback callback = block->callback;
        const int userData = block->userData;
        // Clearing the callback and restoring the count to 1 must happen before the mutex is
        // released. If the callback takes and drops a reference of its own, the count goes 1, 2, 1
        // and does not reach zero a second time.
        block->callback = nullptr;
        block->count = 1;
        const LMutexReleaseScope released(HMemMutex);
        callback(DataOf(block), userData);
    }
    std::free(block);
}

} // namespace

void InitHMem() {
    SystemLockGuard lock;
    // Tested again under the lock, since two threads can both have found the flag false in
    // EnsureInit; the second must not initialise a mutex already in use.
    if (!g_initialised.load(std::memory_order_relaxed)) {
        HMemMutex.Init();
        g_initialised.store(true, std::memory_order_release);
    }
}

void HMem::Assign(const HMem& other) noexcept {
    if (&other == this || (m_handle == kNone && other.m_handle == kNone)) {
        return;
    }
    HMemLock lock;
    const intptr_t old = m_handle;
    // A raw 0 becomes -1 here, so the test below is enough to keep AddRef away from address 0.
    m_handle = other.m_handle == 0 ? kNone : other.m_handle;
    if (m_handle != kNone) {
        AddRef(m_handle);
    }
    DropRef(old);
}

void HMem::AssignFromRef(const HMemRef& ref) noexcept {
    // GetHandle returns a bare temporary without a reference; the view passed in keeps the block
    // alive until Assign has added one.
    Assign(ref.GetHandle());
}

void HMem::Release() noexcept {
    if (m_handle == kNone) {
        return;
    }
    HMemLock lock;
    DropRef(m_handle);
    m_handle = kNone;
}

void* HMem::GetData() const noexcept {
    return IsSet() ? DataOf(BlockOf(m_handle)) : nullptr;
}

int HMem::GetRefCount() const noexcept {
    if (!IsSet()) {
        return 0;
    }
    HMemLock lock;
    // The count is a snapshot: another thread may change it as soon as the lock is left.
    return BlockOf(m_handle)->count;
}

HMemRef::HMemRef(const HMemRef& other) noexcept : m_handle(other.m_handle), m_data(other.m_data) {
    if (m_data != nullptr) {
        HMemLock lock;
        AddRef(m_handle.GetValue());
    }
}

// The reference changes owner and the count stays the same, so no lock is needed. Emptying the
// source stops its destructor from dropping the reference.
HMemRef::HMemRef(HMemRef&& other) noexcept : m_handle(other.m_handle), m_data(other.m_data) {
    other.m_handle = HMem::kNone;
    other.m_data = nullptr;
}

HMemRef& HMemRef::operator=(const HMemRef& other) noexcept {
    if (&other == this ||
        (m_handle.GetValue() == HMem::kNone && other.m_handle.GetValue() == HMem::kNone)) {
        return *this;
    }
    HMemLock lock;
    const intptr_t old = m_handle.GetValue();
    m_handle = other.m_handle;
    m_data = other.m_data;
    if (m_data != nullptr) {
        AddRef(m_handle.GetValue());
    }
    DropRef(old);
    return *this;
}

HMemRef& HMemRef::operator=(HMemRef&& other) noexcept {
    // Without this test, a self-move would free the view's own block and then leave the view
    // empty.
    if (&other != this) {
        FreeIfSet();
        m_handle = other.m_handle;
        m_data = other.m_data;
        other.m_handle = HMem::kNone;
        other.m_data = nullptr;
    }
    return *this;
}

void HMemRef::AssignHandle(const HMem& handle) noexcept {
    const intptr_t value = handle.GetValue();
    if (value == HMem::kNone && m_handle.GetValue() == HMem::kNone) {
        return;
    }
    HMemLock lock;
    const intptr_t old = m_handle.GetValue();
    if (value == HMem::kNone || value == 0) {
        m_handle = HMem::kNone;
        m_data = nullptr;
    } else {
        // With the same block on both sides and a count of 1, this order gives 1, 2, 1; dropping
        // first would destroy the block.
        AddRef(value);
        m_handle = value;
        m_data = DataOf(BlockOf(value));
    }
    DropRef(old);
}

void* HMemRef::Alloc(int size, HMemDestroyCallback callback, int userData) noexcept {
    HMemLock lock;
    // The old block goes before the new size is checked, so a failed call leaves the view empty
    // and does not preserve the earlier contents.
    DropRef(m_handle.GetValue());
    m_handle = HMem::kNone;
    m_data = nullptr;
    if (size < 0) {
        return nullptr;
    }
    // Sizes 5 to 8 all become 8. Size 0 stays 0, yet the header is still allocated, so the result
    // is a non-null address with no usable bytes and the view counts as set.
    const size_t rounded = (static_cast<size_t>(size) + 3u) & ~size_t{3};
    auto* block = static_cast<HMemBlock*>(std::malloc(sizeof(HMemBlock) + rounded));
    if (block == nullptr) {
        return nullptr;
    }
    block->handle = reinterpret_cast<intptr_t>(block);
    block->count = 1;
    block->callback = callback;
    block->userData = userData;
    m_handle = block->handle;
    m_data = DataOf(block);
    return m_data;
}

void HMemRef::Free() noexcept {
    if (m_handle.GetValue() == HMem::kNone) {
        return;
    }
    HMemLock lock;
    DropRef(m_handle.GetValue());
    m_handle = HMem::kNone;
    m_data = nullptr;
}

HMemRef GetEmptyHMemRef() noexcept {
    return HMemRef();
}

namespace {

void DestroyNothing(void*, int) {}

} // namespace

template <class T>
requires std::same_as<T, char> || std::same_as<T, short> || std::same_as<T, int> T*
HMemArray<T>::Alloc(int n) noexcept {
    // Dividing the limit avoids overflow in the multiplication below: for 4-byte elements the
    // largest accepted n is 536870911.
    if (n < 0 || n > std::numeric_limits<int>::max() / static_cast<int>(sizeof(T))) {
        FreeIfSet();
        return nullptr;
    }
    T* data = static_cast<T*>(HMemRef::Alloc(n * static_cast<int>(sizeof(T)), &DestroyNothing, n));
    if constexpr (std::same_as<T, int>) {
        // Black entries: red, green and blue (bytes 1 to 3) cleared, byte 0 left as it is.
        auto* bytes = reinterpret_cast<unsigned char*>(data);
        // Entry 2 starts at byte 8, so bytes 9 to 11 are cleared. The null test covers a refused
        // allocation.
        for (int i = 0; data != nullptr && i < n; ++i) {
            std::memset(bytes + 4 * i + 1, 0, 3);
        }
    }
    return data;
}

template <class T>
requires std::same_as<T, char> || std::same_as<T, short> || std::same_as<T, int> HMemArray<T>
HMemArray<T>::FromValues(const T* values, int n)
noexcept {
    HMemArray array;
    if (values == nullptr || n <= 0) {
        return array;
    }
    T* data = array.Alloc(n);
    if (data != nullptr) {
        std::memcpy(data, values, static_cast<size_t>(n) * sizeof(T));
    }
    return array;
}

template class HMemArray<char>;
template class HMemArray<short>;
template class HMemArray<int>;

HText::HText(const char* text) noexcept {
    // The temporary view owns the first reference and the member adds a second; when the view is
    // destroyed at the end of the constructor, the count returns to 1.
    const HTextRef ref(text);
    m_handle.AssignFromRef(ref.GetView());
    m_length = ref.GetLength();
}

HText& HText::operator=(const HText& other) noexcept {
    m_handle.Assign(other.m_handle);
    m_length = other.m_length;
    return *this;
}

const char* HText::CStr() const noexcept {
    const void* data = m_handle.GetData();
    return data != nullptr ? static_cast<const char*>(data) : "";
}

HTextRef::HTextRef(const char* text) noexcept {
    const int32_t length = SafeStrLen(text);
    // The largest int32_t is refused because length + 1 would overflow. A text of 3 characters
    // asks for 4 bytes and copies its NUL along with it.
    if (length <= 0 || length == std::numeric_limits<int32_t>::max()) {
        return;
    }
    void* data = m_view.Alloc(length + 1, nullptr, 0);
    if (data == nullptr) {
        return;
    }
    std::memcpy(data, text, static_cast<size_t>(length) + 1);
    m_length = length;
}

XAString<char> FromHText(const HText& text) noexcept {
    if (text.GetLength() <= 0) {
        return XAString<char>();
    }
    // The view holds its own reference, so the block stays alive for the whole copy. The copied
    // bytes exclude the NUL.
    const HMemRef view(text.GetHandle());
    if (view.IsEmpty()) {
        return XAString<char>();
    }
    XAString<char> result;
    char* buffer = result.GetBuffer(text.GetLength());
    if (buffer != nullptr) {
        std::memcpy(buffer, view.GetData(), static_cast<size_t>(text.GetLength()));
    }
    return result;
}
