// The queries on many threads at once after attach: every thread gets the
// answers of a single thread, and under ThreadSanitizer (native-tsan) no race
// is reported. DMI_GetCPUInfo is left out: it fills the one shared record.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "support/answers.h"
#include "support/fixture.h"

namespace {

TEST(ThreadsTest, EightThreadsAskEveryQueryAtOnce) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 50;
    AttachedTable t(TypicalTable());
    Answers expected = TypicalAnswers();
    expected.erase("DMI_GetCPUInfo");
    ASSERT_EQ(AskAll(false), expected);

    std::atomic<int> waiting{kThreads};
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            // All start together, so that the calls overlap.
            waiting.fetch_sub(1);
            while (waiting.load() > 0) {
                std::this_thread::yield();
            }
            for (int round = 0; round < kRounds; ++round) {
                if (AskAll(false) != expected) {
                    ++mismatches[i];
                }
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(mismatches[i], 0) << "thread " << i;
    }
    ResetModule();
}

} // namespace
