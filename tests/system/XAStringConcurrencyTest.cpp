#include "system/base/XAString.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Threads derive new strings from copies of one shared text without locks: no operation may
// write into a block another string holds (ThreadSanitizer reports such a write).
TEST(XAStringConcurrencyTest, CopiesOfOneTextAreReadWithoutLocks) {
    const XAString<char> shared("take_10 of show_2");
    std::atomic<int32_t> wrong{0};
    std::vector<std::thread> threads;
    for (int32_t t = 0; t < 4; ++t) {
        threads.emplace_back([&shared, &wrong] {
            for (int32_t i = 0; i < 5000; ++i) {
                XAString<char> copy(shared);
                const XAString<char> whole = copy.SubString(0, copy.GetLength());
                copy += "!";
                const XAString<char> dotted = whole.Replace("_", ".");
                if (whole.CStr() != shared.CStr() || dotted != "take.10 of show.2" ||
                    copy != "take_10 of show_2!") {
                    wrong.fetch_add(1, std::memory_order_relaxed);
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_TRUE(shared == "take_10 of show_2");
}

} // namespace
