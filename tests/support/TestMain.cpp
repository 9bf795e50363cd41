// The main function of every test program. CTest runs a program once per suite
// (tests/scripts/SuiteTests.cmake); a run in which every selected case skipped, none passed and
// none failed ends with kAllSkipped, which CTest reports as a skipped test rather than a pass.
#include <gtest/gtest.h>

namespace {

constexpr int kAllSkipped = 77;

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const int failed = RUN_ALL_TESTS();
    const testing::UnitTest& run = *testing::UnitTest::GetInstance();
    if (failed == 0 && run.successful_test_count() == 0 && run.skipped_test_count() > 0) {
        return kAllSkipped;
    }
    return failed;
}
