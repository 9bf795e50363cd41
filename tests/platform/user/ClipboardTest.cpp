/*
 * Checks who may call the clipboard functions, who owns a memory block before and after it is
 * handed over, and which error a refusal leaves. The clipboard is one state shared by the threads,
 * so a case that opens it also closes it. Contention comes from a helper object whose constructor
 * opens the clipboard on a second thread and whose destructor lets go, so the helper's scope is
 * how long the other thread holds it.
 */
#include "platform/user/Clipboard.h"

#include "platform/user/GlobalMemory.h"
#include "platform/win/LastError.h"
#include "tests/support/Gate.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>

namespace {

// Opens the clipboard on a thread of its own and keeps it open until released.
class OtherThreadHolds {
public:
    OtherThreadHolds()
        : m_thread([this] {
              m_opened = OpenClipboard(nullptr);
              m_ready.count_down();
              m_release.Wait();
              // Closed here, on the thread that opened it, since a close from another thread
              // fails.
              if (m_opened) {
                  CloseClipboard();
              }
          }) {
        // Returns only once the attempt to open is over, so Opened() reads a finished result.
        m_ready.wait();
    }
    ~OtherThreadHolds() {
        // The gate opens before the join; the other way round the thread would wait at the gate
        // and the join would never end.
        m_release.Open();
        m_thread.join();
    }
    bool Opened() const { return m_opened == TRUE; }

private:
    BOOL m_opened = FALSE;
    std::latch m_ready{1};
    Gate m_release;
    // Declared last because members are built in this order: the thread uses the flag, the latch
    // and the gate as soon as it starts.
    std::thread m_thread;
};

// Every call but OpenClipboard needs the clipboard open on the calling thread.
TEST(ClipboardTest, CallsNeedTheClipboardOpen) {
    // A live block, so that SetClipboardData can be refused only for the closed clipboard.
    HGLOBAL block = GlobalAlloc(GMEM_FIXED, 4);
    ASSERT_NE(block, nullptr);
    struct Row {
        const char* call;
        bool (*failed)(HGLOBAL block);
    };
    const Row rows[] = {
        {"CloseClipboard", [](HGLOBAL) { return CloseClipboard() == FALSE; }},
        {"EmptyClipboard", [](HGLOBAL) { return EmptyClipboard() == FALSE; }},
        {"SetClipboardData", [](HGLOBAL b) { return SetClipboardData(CF_DIB, b) == nullptr; }},
        {"GetClipboardData", [](HGLOBAL) { return GetClipboardData(CF_DIB) == nullptr; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.call);
        SetLastError(0);
        EXPECT_TRUE(row.failed(block));
        EXPECT_EQ(GetLastError(), ERROR_CLIPBOARD_NOT_OPEN);
    }
    // The refused block still belongs to the caller.
    EXPECT_EQ(GlobalFree(block), nullptr);
}

TEST(ClipboardTest, SetReplacesAndEmptyFrees) {
    ASSERT_EQ(OpenClipboard(nullptr), TRUE);
    ASSERT_EQ(EmptyClipboard(), TRUE);
    // A non-zero error set first shows that the call itself clears it: a format that is absent
    // gives null without being an error.
    SetLastError(ERROR_GEN_FAILURE);
    EXPECT_EQ(GetClipboardData(CF_DIB), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);

    HGLOBAL first = GlobalAlloc(GMEM_FIXED, 16);
    HGLOBAL second = GlobalAlloc(GMEM_FIXED, 32);
    ASSERT_EQ(SetClipboardData(CF_DIB, first), first);
    EXPECT_EQ(GetClipboardData(CF_DIB), first);
    // Ownership passes with a successful set, so the test frees neither block itself.
    ASSERT_EQ(SetClipboardData(CF_DIB, second), second);
    EXPECT_EQ(GetClipboardData(CF_DIB), second);
    // The replaced block was freed by the clipboard.
    EXPECT_EQ(GlobalSize(first), 0u);

    ASSERT_EQ(EmptyClipboard(), TRUE);
    EXPECT_EQ(GetClipboardData(CF_DIB), nullptr);
    EXPECT_EQ(GlobalSize(second), 0u);
    EXPECT_EQ(CloseClipboard(), TRUE);
}

TEST(ClipboardTest, DeadBlockIsRefused) {
    HGLOBAL block = GlobalAlloc(GMEM_FIXED, 4);
    ASSERT_EQ(GlobalFree(block), nullptr);
    ASSERT_EQ(OpenClipboard(nullptr), TRUE);
    SetLastError(0);
    EXPECT_EQ(SetClipboardData(CF_DIB, block), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    SetLastError(0);
    // Null is refused like a freed handle; it does not promise data for later.
    EXPECT_EQ(SetClipboardData(CF_DIB, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(CloseClipboard(), TRUE);
}

TEST(ClipboardTest, OpenFailsWhileAnotherThreadHoldsIt) {
    {
        OtherThreadHolds other;
        ASSERT_TRUE(other.Opened());
        SetLastError(0);
        EXPECT_EQ(OpenClipboard(nullptr), FALSE);
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
        // Holding it open elsewhere does not let this thread close or change it.
        EXPECT_EQ(CloseClipboard(), FALSE);
        EXPECT_EQ(EmptyClipboard(), FALSE);
    }
    // The helper's destructor has joined its thread, so the clipboard is already closed and one
    // try is enough.
    ASSERT_EQ(OpenClipboard(nullptr), TRUE);
    // Opening again on the holding thread succeeds; one close closes.
    EXPECT_EQ(OpenClipboard(nullptr), TRUE);
    EXPECT_EQ(CloseClipboard(), TRUE);
    EXPECT_EQ(CloseClipboard(), FALSE);
}

TEST(ClipboardTest, OwnerWindowIsRefused) {
    SetLastError(0);
    EXPECT_EQ(OpenClipboard(reinterpret_cast<HWND>(16)), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

} // namespace
