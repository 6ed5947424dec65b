// Tests of what ends a plotting command: whatever escapes its work becomes one line and exit
// status 1, memory running out included, and the legend options give the range mesh its bands.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>

#include "plot/plot_run.h"

namespace {

struct GuardCase {
    std::string name;
    std::function<int()> work;
    int status;
    std::string line;
};

class GuardCommandTest : public ::testing::TestWithParam<GuardCase> {};

TEST_P(GuardCommandTest, GivesOneLineAndTheStatus) {
    GuardCase const& c = GetParam();
    std::ostringstream errors;
    EXPECT_EQ(vorn_plot::GuardCommand("analyse", errors, c.work), c.status);
    EXPECT_EQ(errors.str(), c.line);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, GuardCommandTest,
    ::testing::Values(
        GuardCase{"done", [] { return 0; }, 0, ""}, GuardCase{"refused", [] { return 2; }, 2, ""},
        GuardCase{"out_of_memory", []() -> int { throw std::bad_alloc(); }, 1,
                  "vorn-cae analyse: out of memory\n"},
        GuardCase{"failure", []() -> int { throw vorn_plot::PlotFailure("cannot write x"); }, 1,
                  "vorn-cae analyse: cannot write x\n"},
        GuardCase{"plug_in_exception", []() -> int { throw std::logic_error("thrown"); }, 1,
                  "vorn-cae analyse: thrown\n"}),
    [](auto const& info) { return info.param.name; });

TEST(RunOptionsTest, TheRangeMeshTakesTheThinnestThreeBandsOrAllButTheThickest) {
    for (auto const& [bands, range] :
         {std::pair<int, int>{2, 1}, {3, 2}, {4, 3}, {12, 3}, {24, 3}}) {
        vorn_plot::LegendOptions legend;
        legend.bands = bands;
        vorn_plot::PlotRunOptions const run = vorn_plot::RunOptionsFor(legend);
        EXPECT_EQ(run.bands, bands);
        EXPECT_EQ(run.range_bands, range) << bands << " bands";
    }
}

}  // namespace
