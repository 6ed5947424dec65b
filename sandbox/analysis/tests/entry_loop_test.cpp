// The methods' one parallel loop: every entry once on any number of threads, also for loops
// inside a loop's work and beside it, and a worker's failure handed to the caller instead of
// ending the program.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "analysis/entry_loop.h"

namespace {

struct Count {
    std::size_t entries = 0;
};

class EntryLoopTest : public ::testing::TestWithParam<int> {};

TEST_P(EntryLoopTest, EveryEntryIsWorkedOnceAndTheWorkersCountsAddUp) {
    std::size_t const total = 10'000;
    std::vector<std::atomic<int>> seen(total);
    std::vector<Count> const counts =
        vorn_analysis::ForEachEntry<Count>(total, GetParam(), {}, [&](std::size_t e, Count& own) {
            seen[e].fetch_add(1);
            ++own.entries;
        });
    std::size_t sum = 0;
    for (Count const& c : counts)
        sum += c.entries;
    EXPECT_EQ(sum, total);
    for (std::size_t e = 0; e < total; ++e)
        ASSERT_EQ(seen[e].load(), 1) << "entry " << e;
}

TEST_P(EntryLoopTest, AWorkerThatThrowsHandsItsExceptionToTheCaller) {
    std::size_t const total = 10'000;
    EXPECT_THROW(vorn_analysis::ForEachEntry<Count>(total, GetParam(), {},
                                                    [](std::size_t e, Count&) {
                                                        if (e == 7'777) throw std::bad_alloc();
                                                    }),
                 std::bad_alloc);
}

// The kept threads serve one loop at a time: a loop inside a loop's work, and a loop started
// while another runs, must get threads of their own rather than wait for the held ones.
TEST_P(EntryLoopTest, LoopsInsideALoopsWorkAndBesideItWorkEveryEntryOnce) {
    std::size_t const outer = 40, inner = 1'000;
    std::vector<std::atomic<int>> seen(outer * inner);
    auto nested = [&] {
        vorn_analysis::ForEachEntry<Count>(
            outer, GetParam(), {},
            [&](std::size_t o, Count&) {
                vorn_analysis::ForEachEntry<Count>(
                    inner, GetParam(), {},
                    [&](std::size_t i, Count&) { seen[o * inner + i].fetch_add(1); }, 16);
            },
            1);
    };
    std::thread beside(nested);
    nested();
    beside.join();
    for (std::size_t e = 0; e < seen.size(); ++e)
        ASSERT_EQ(seen[e].load(), 2) << "entry " << e;
}

INSTANTIATE_TEST_SUITE_P(Threads, EntryLoopTest, ::testing::Values(1, 3, 0), [](auto const& info) {
    return info.param == 0 ? std::string("all_cores") : std::to_string(info.param) + "_threads";
});

}  // namespace
