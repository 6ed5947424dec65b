// Tests of what ends a plotting command: whatever escapes its work becomes one line and exit
// status 1, memory running out included, and the legend options give the range mesh its bands
// or its thickness limits.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "parts/sample_tray.h"
#include "plot/plot_run.h"
#include "plot/record_memory.h"
#include "plugin_session.h"

namespace {

// One run of GuardCommand. `work` either returns a status or throws, and `line` is the whole of
// what the error stream must then hold, empty when nothing may be written.
struct GuardCase {
    std::string name;
    std::function<int()> work;
    int status;
    std::string line;
};

class GuardCommandTest : public ::testing::TestWithParam<GuardCase> {};

TEST_P(GuardCommandTest, GivesOneLineAndTheStatus) {
    GuardCase const& c = GetParam();
    // The stream is new for each case, so comparing its whole text also catches a second line or a
    // message written where none belongs. The case "refused" shows that a status of 2 passes
    // through unchanged and without a message.
    std::ostringstream errors;
    EXPECT_EQ(vorn_plot::GuardCommand("analyse", errors, c.work), c.status);
    EXPECT_EQ(errors.str(), c.line);
}

// The lambdas that only throw spell out `-> int`. Their return type would otherwise be void, which
// a std::function<int()> does not accept. The last argument turns each `name` into part of the
// test's name, so names must be unique and made of letters, digits and underscores.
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
    // The expected count is the smaller of 3 and bands - 1: 2 bands give 1, 4 give 3, and 24 still
    // give 3. The first pair names its type so that the plain braces after it can be read as pairs
    // too.
    for (auto const& [bands, range] :
         {std::pair<int, int>{2, 1}, {3, 2}, {4, 3}, {12, 3}, {24, 3}}) {
        vorn_plot::LegendOptions legend;
        legend.bands = bands;
        vorn_plot::PlotRunOptions const run = vorn_plot::RunOptionsFor(legend);
        EXPECT_EQ(run.legend.bands, bands);
        EXPECT_EQ(run.range_bands, range) << bands << " bands";
    }
}

struct RangeLimitCase {
    std::string name;
    vorn_plot::LegendOptions legend;
};

// GoogleTest finds this operator by the argument's type and prints a case by its name. Without it
// a failure would show the struct as raw bytes.
std::ostream& operator<<(std::ostream& out, RangeLimitCase const& c) {
    return out << c.name;
}

// A number counts only when its flag is true. In Limits(true, 1.5, false, 0) the 0 is a filler,
// not an upper limit at zero. The other legend options keep their defaults.
vorn_plot::LegendOptions Limits(bool below_set, double below, bool above_set, double above) {
    vorn_plot::LegendOptions legend;
    legend.below_set = below_set;
    legend.below = below;
    legend.above_set = above_set;
    legend.above = above;
    return legend;
}

class RangeLimitsTest : public ::testing::TestWithParam<RangeLimitCase> {};

// The sample tray's walls run from 0.87 to 4.9 mm; the plug-in selects an element by its own
// result, at or beyond a limit.
TEST_P(RangeLimitsTest, TheRangeMeshHoldsExactlyTheElementsInEitherRange) {
    vorn_plot::LegendOptions const& legend = GetParam().legend;
    vorn_parts::SamplePart part = vorn_parts::MakeSamplePart(1500);
    vorn_plot::PlotRecord plot;
    plot.work_part = part.work_part;
    plot.root_part = part.root_part;
    plot.owner = part.owner;
    for (vorn_parts::SampleFace const& face : part.faces)
        plot.faces.push_back({face.tag, face.name});
    vorn_sandbox::LoadedPlugin session;
    std::string error;
    ASSERT_TRUE(OpenPluginSession(VORN_CAE_PLUGIN_PATH, session, error)) << error;
    vorn_plot::SetUpHost(plot);
    QX_THICKNESS_data_s* record = vorn_sandbox::BuildRecord(part.record);
    ASSERT_NE(record, nullptr);

    std::ostringstream progress;
    std::vector<vorn_plot::OperationTime> times;
    vorn_plot::PlotScene const scene = vorn_plot::RunColourPlot(
        session, record, plot.faces, vorn_plot::RunOptionsFor(legend), progress, times);

    // The expected elements are worked out here from the results themselves, apart from the
    // plug-in's choice. With limits 1.5 and 4.0, a wall of 1.5 mm goes into `thin`, one of 4.5 mm
    // into `thick`, and one of 3 mm into neither.
    std::set<int> expected, thin, thick;
    for (int k = 0; k < record->element_count; ++k) {
        QX_THICKNESS_RESULT_s const* result = record->elements[k].result;
        // Elements without a result, or with id -1, take no part in the selection. The null test
        // has to come first, as the thickness is read through this pointer just below.
        if (result == nullptr || result->id == -1) continue;
        bool const below = legend.below_set && result->thickness <= legend.below;
        bool const above = legend.above_set && result->thickness >= legend.above;
        if (below) thin.insert(k);
        if (above) thick.insert(k);
        if (below || above) expected.insert(k);
    }
    // A set drops repeated indices, so its size equals range_count only when each index came once.
    // Indices 5, 5, 9 would give a set of 2 against a count of 3.
    std::set<int> const selected(record->range_elements,
                                 record->range_elements + record->range_count);
    EXPECT_EQ(selected.size(), static_cast<std::size_t>(record->range_count)) << "no repeats";
    EXPECT_EQ(selected, expected);
    EXPECT_EQ(scene.range.elements.size(), expected.size());
    // This checks both directions: a limit that is set must catch at least one element, and one
    // that is not set must catch none. Otherwise a limit that no wall reaches would pass by
    // comparing two empty sets.
    EXPECT_EQ(thin.empty(), !legend.below_set) << "the thin walls are on the tray";
    EXPECT_EQ(thick.empty(), !legend.above_set) << "the thick walls are on the tray";
    EXPECT_EQ(scene.range_limits.below_set, legend.below_set);
    EXPECT_EQ(scene.range_limits.above_set, legend.above_set);
    // The record goes last because the checks above still read its elements and indices. They are
    // EXPECT checks, so a failed one still lets the test reach this release, which an ASSERT would
    // skip.
    vorn_sandbox::ReleaseRecord(record);
}

// Both limits lie inside the tray's span, so each catches some walls. "both_close" leaves out only
// what lies strictly between 2.0 and 2.1 mm, which would show up a selection that merges the two
// ranges.
INSTANTIATE_TEST_SUITE_P(Limits, RangeLimitsTest,
                         ::testing::Values(RangeLimitCase{"below", Limits(true, 1.5, false, 0)},
                                           RangeLimitCase{"above", Limits(false, 0, true, 4.0)},
                                           RangeLimitCase{"both", Limits(true, 1.5, true, 4.0)},
                                           RangeLimitCase{"both_close",
                                                          Limits(true, 2.0, true, 2.1)}),
                         [](auto const& info) { return info.param.name; });

TEST(RangeLimitsTest, AreSaidAsTheWallsTheyHold) {
    vorn_plot::RangeLimits limits;
    EXPECT_EQ(vorn_plot::RangeLimitWords(limits), "");
    limits.below_set = true;
    limits.below = 1.5;
    EXPECT_EQ(vorn_plot::RangeLimitWords(limits), "the walls thinner than 1.500 mm");
    limits.above_set = true;
    limits.above = 4;
    EXPECT_EQ(vorn_plot::RangeLimitWords(limits),
              "the walls thinner than 1.500 mm and thicker than 4.000 mm");
    // `below` still holds 1.5 here, so it is the flag alone that takes the thin walls out of the
    // words.
    limits.below_set = false;
    EXPECT_EQ(vorn_plot::RangeLimitWords(limits), "the walls thicker than 4.000 mm");
}

TEST(RangeLimitsTest, AnAboveAtOrBelowTheBelowIsRefusedBeforeAnyWork) {
    vorn_plot::PlotOptions options;
    // Equal limits are the edge case: an upper limit of 2.0 is refused because it must be greater
    // than the lower one. Raising it to 3.0 below gives an empty string, which means no objection.
    options.legend = Limits(true, 2.0, true, 2.0);
    EXPECT_NE(vorn_plot::CheckPlotOptions(options).find("--above 2 mm must lie above --below 2 mm"),
              std::string::npos);
    options.legend.above = 3.0;
    EXPECT_EQ(vorn_plot::CheckPlotOptions(options), "");
}

TEST(RecordMemoryTest, TheNeedGrowsWithThePart) {
    // The product is 100,000,000 and fits a 32-bit unsigned. The check therefore asks for more
    // than 100 bytes for each unit of the second argument.
    EXPECT_GT(vorn_plot::BytesNeeded(500000, 1000000), 100u * 1000000u);
    EXPECT_LT(vorn_plot::BytesNeeded(5000, 10000), vorn_plot::BytesNeeded(500000, 1000000));
}

}  // namespace
