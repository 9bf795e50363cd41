/*
 * Collects the text of OutputDebugStringA through an installed sink and checks it, from one thread
 * and from several. The sink outlives the call that sets it, so each case removes it before its
 * vector goes out of scope.
 */
#include "platform/user/DebugOutput.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Takes no lock: it relies on the sink being called for one text at a time.
void Collect(const char* text, void* context) {
    static_cast<std::vector<std::string>*>(context)->push_back(text);
}

TEST(DebugOutputTest, SinkReceivesEachTextAsGiven) {
    std::vector<std::string> texts;
    SetDebugOutputSink(&Collect, &texts);
    OutputDebugStringA("one\n");
    // Null arrives as an empty text, not skipped.
    OutputDebugStringA(nullptr);
    OutputDebugStringA("two");
    SetDebugOutputSink(nullptr, nullptr);
    OutputDebugStringA("to stderr, not collected\n");
    EXPECT_EQ(texts, (std::vector<std::string>{"one\n", "", "two"}));
}

// Texts of several threads reach the sink one at a time and whole.
TEST(DebugOutputTest, ThreadsNeverMixTexts) {
    std::vector<std::string> texts;
    SetDebugOutputSink(&Collect, &texts);
    constexpr int kThreads = 4;
    constexpr int kTexts = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < kTexts; ++i) {
                OutputDebugStringA("a whole line\n");
            }
        });
    }
    // Joined before the sink is removed, so that the 4 * 200 = 800 texts are in.
    for (std::thread& thread : threads) {
        thread.join();
    }
    SetDebugOutputSink(nullptr, nullptr);
    ASSERT_EQ(texts.size(), size_t{kThreads * kTexts});
    for (const std::string& text : texts) {
        EXPECT_EQ(text, "a whole line\n");
    }
}

} // namespace
