// The methods' one parallel loop: every entry once on any number of threads, and a worker's
// failure handed to the caller instead of ending the program.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <new>
#include <string>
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

INSTANTIATE_TEST_SUITE_P(Threads, EntryLoopTest, ::testing::Values(1, 3, 0), [](auto const& info) {
    return info.param == 0 ? std::string("all_cores") : std::to_string(info.param) + "_threads";
});

}  // namespace
