// Tests of the range mesh driver through its export: the schedule of selection calls, the two
// property passes, the range lists, labels and shared nodes of the range mesh, its owner, and what
// a failed build or an empty selection leaves behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <limits>
#include <numeric>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "qx_thickness_cae.h"
#include "range_records.h"
#include "test_support.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using vorn_sandbox::Kind;
using vorn_test::Calls;
using vorn_test::IntArg;
using vorn_test::IntListArg;
using vorn_test::OpsAmong;
using vorn_test::RealArg;
using vorn_test::range::RangeLists;
using vorn_test::range::TagList;
using vorn_test::range::TestRecord;
using vorn_test::range::TestTri;

// Limits of the mode-0 selection, and handed to every range selection too; no range of
// `RangeLists` shares either value.
constexpr double kLower = 0.5;
constexpr double kUpper = 99.5;

using DisplayCall = std::array<std::int64_t, 3>;  // tag, on, flag

// Fixture for the driver tests. Each test gets two faces, an owner object and a default face list.
// The helpers build the strip, call the driver and read back either the call trace or the lists in
// the record. Trace helpers see what was recorded since StartTrace, so a test builds its record
// first, starts the trace, drives, and then checks.
class RangeMeshTest : public vorn_test::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        face_a_ = vorn_sandbox::AddObject(Kind::Face);
        face_b_ = vorn_sandbox::AddObject(Kind::Face);
        owner_ = vorn_sandbox::AddObject(Kind::Object);
        // Face A goes in first, and the expected property calls rely on it: a pass over this list
        // must report kElemsOfA before kElemsOfB.
        faces_ = {face_a_, face_b_};
    }

    /// The twelve-element strip (elements 0-5 on face A, 6-11 on face B) owned by `owner_`.
    QX_THICKNESS_data_s* BuildStrip() {
        TestRecord strip = vorn_test::range::StripOfTwelve(face_a_, face_b_);
        // The owner has to be in the description before Build, because the record is made from it.
        // Tests that need another owner or another element count repeat these steps themselves
        // instead of calling this helper.
        strip.desc.owner_tag = owner_;
        return Build(strip.desc);
    }

    /// One driver call over `faces_` with the shared range lists.
    void Drive(QX_THICKNESS_data_s* record, int mode, double lower, double upper, int ranges,
               int start) {
        // Count and pointer both come from `faces_`, and the range lists are never null here.
        // Tests of a null list, or of a count that disagrees with the list, therefore call the
        // driver directly.
        QX_create_range_mesh_driver(record, static_cast<int>(faces_.size()), faces_.data(), mode,
                                    lower, upper, ranges, lists_.min(), lists_.max(), start);
    }

    /// Selects every element of the strip.
    void DriveAll(QX_THICKNESS_data_s* record) { Drive(record, 0, kLower, kUpper, 0, 0); }

    /// Selects the strip's elements `first` .. `first` + `count` - 1 with one mode-0 call.
    void DriveSpan(QX_THICKNESS_data_s* record, int first, int count) {
        // The limits run from the lower bound of the first element's range to the upper bound of
        // the last one's: `first` 4 and `count` 4 give Min(4) to Max(7), which selects elements 4,
        // 5, 6 and 7. Mode 0 needs no range list, hence the two zeros.
        Drive(record, 0, RangeLists::Min(first), RangeLists::Max(first + count - 1), 0, 0);
    }

    // Returns the display switches in trace order, so a test can check hide before show as well as
    // the arguments. The 64-bit entries hold an unsigned tag without loss.
    static std::vector<DisplayCall> DisplayCalls() {
        std::vector<DisplayCall> calls;
        for (auto const& entry : Calls("QX_turn_mesh_display_onff"))
            calls.push_back({IntArg(entry, "tag"), IntArg(entry, "on"), IntArg(entry, "flag")});
        return calls;
    }

    // Copies the selected element positions out of the record, so a test can sort or compare them
    // without touching the driver's own list.
    static std::vector<int> RangeElements(QX_THICKNESS_data_s const* record) {
        if (record->range_elements == nullptr || record->range_count <= 0) return {};
        // The list is allocated for the record's element count, not for the selection. After
        // selecting 3 of 12 elements just the first 3 entries belong to the result, so
        // `range_count` sets the end of the copy.
        return std::vector<int>(record->range_elements,
                                record->range_elements + record->range_count);
    }

    /// Element property 64 was switched off once per listed mapped face, in list order.
    void ExpectPropertyPasses(std::vector<std::vector<std::int64_t>> const& expected) {
        auto calls = Calls("QX_elem_set_prop_on_off");
        // The size check must be fatal, because the loop indexes `expected` by call number. It
        // leaves this helper alone: the calling test carries on after a mismatch.
        ASSERT_EQ(calls.size(), expected.size());
        for (std::size_t i = 0; i < calls.size(); ++i) {
            SCOPED_TRACE("property call " + std::to_string(i));
            EXPECT_EQ(IntListArg(calls[i], "elems"), expected[i]);
            EXPECT_EQ(IntArg(calls[i], "prop"), 64);
            EXPECT_EQ(IntArg(calls[i], "value"), 0);
        }
    }

    unsigned int face_a_ = 0;
    unsigned int face_b_ = 0;
    unsigned int owner_ = 0;
    // The list Drive passes on, read at the moment of the call. A test may replace it after SetUp
    // to add a face or change the order.
    std::vector<unsigned int> faces_;
    RangeLists lists_;
};

// Elements in the order the property call must list them; the comparison is element by element, so
// a reordered list fails too.
const std::vector<std::int64_t> kElemsOfA = {0, 1, 2, 3, 4, 5};
const std::vector<std::int64_t> kElemsOfB = {6, 7, 8, 9, 10, 11};

// ---------------------------------------------------------------------------------------------
// The schedule of selection calls

constexpr int kWhole = -1;  // the mode-0 call: limits and range both lower to upper

// One driver call and the selection calls it must lead to. An empty `expected` means that no
// selection call is made, which also selects the test's short branch.
struct ScheduleCase {
    char const* name;
    int mode;
    // Sets where the by-range schedule begins: the first range is 12 - start, but not below 0.
    // With three ranges, start 10 gives range 2 alone, start 9 gives 3, which is past the end, and
    // start 13 gives -1, which is raised to 0.
    int start;
    int ranges;
    bool null_min;
    bool null_max;
    // Range indices count from 0, so the marker kWhole (-1) cannot be mistaken for one. It appears
    // alone, because mode 0 makes a single call.
    std::vector<int> expected;  // the range of each selection call, in order
};

// googletest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of the struct. Without it a failure message would show the parameter as raw bytes.
void PrintTo(ScheduleCase const& c, std::ostream* out) {
    *out << c.name;
}

class RangeScheduleTest : public RangeMeshTest,
                          public ::testing::WithParamInterface<ScheduleCase> {};

// Checks the whole path for one schedule: the arguments of each selection call, then the property
// passes, and then either an untouched record or a range mesh with one element per selected
// position.
TEST_P(RangeScheduleTest, SelectsRangeByRangeAndBuildsWhatWasFound) {
    ScheduleCase const& c = GetParam();
    // Built before StartTrace, so that calls made while setting up the record are not counted as
    // the driver's.
    QX_THICKNESS_data_s* record = BuildStrip();
    StartTrace();
    // Called directly instead of through Drive, because some cases pass a null list for the range
    // minima or maxima.
    QX_create_range_mesh_driver(record, 2, faces_.data(), c.mode, kLower, kUpper, c.ranges,
                                c.null_min ? nullptr : lists_.min(),
                                c.null_max ? nullptr : lists_.max(), c.start);

    auto calls = Calls("QX_get_elements_in_range");
    ASSERT_EQ(calls.size(), c.expected.size());
    for (std::size_t j = 0; j < calls.size(); ++j) {
        SCOPED_TRACE("selection call " + std::to_string(j));
        int k = c.expected[j];
        EXPECT_EQ(IntListArg(calls[j], "faces"), TagList(faces_));
        // The overall limits go along unchanged with each by-range call as well; the range itself
        // travels in the two arguments checked next. Exact comparison of the doubles is right,
        // since the values are handed on and not computed.
        EXPECT_EQ(RealArg(calls[j], "lower"), kLower);
        EXPECT_EQ(RealArg(calls[j], "upper"), kUpper);
        EXPECT_EQ(RealArg(calls[j], "range_min"), k == kWhole ? kLower : RangeLists::Min(k));
        EXPECT_EQ(RealArg(calls[j], "range_max"), k == kWhole ? kUpper : RangeLists::Max(k));
        // Each range holds one element of the strip, so the running count grows by one a call.
        EXPECT_EQ(IntArg(calls[j], "found_before"), static_cast<std::int64_t>(j));
    }

    // This branch has to return, because the checks further down call `expected.front()`, which is
    // undefined on an empty vector.
    if (c.expected.empty()) {
        // Nothing selected: one property pass, then nothing at all.
        ExpectPropertyPasses({kElemsOfA, kElemsOfB});
        EXPECT_TRUE(Calls("QX_init_range_mesh_nodetags").empty());
        EXPECT_TRUE(Calls("TransMeshFactory::object").empty());
        EXPECT_TRUE(DisplayCalls().empty());
        EXPECT_EQ(record->range_mesh_tag, 0u);
        return;
    }
    // Four calls: faces A and B before the selection, and both again after it. The second pass
    // depends on something having been found, which is why the empty case expects two.
    ExpectPropertyPasses({kElemsOfA, kElemsOfB, kElemsOfA, kElemsOfB});
    std::vector<int> selected = c.expected;
    if (c.expected.front() == kWhole) {
        // The marker stands for the whole strip, so it is replaced by the positions 0 to 11 before
        // the counts are compared.
        selected.resize(12);
        std::iota(selected.begin(), selected.end(), 0);
    }
    EXPECT_EQ(record->range_count, static_cast<int>(selected.size()));
    if (c.expected.front() == kWhole) {
        // One call over the full limits may report elements in an order this test does not fix, so
        // a sorted copy is compared. In the by-range branch each call finds one element, so there
        // the order is known and is checked.
        std::vector<int> sorted = RangeElements(record);
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, selected);
    } else {
        // The second selection's elements follow the first's.
        EXPECT_EQ(RangeElements(record), selected);
    }
    // A zero tag means that no range mesh was built, and nothing below would make sense for it, so
    // this check is fatal.
    ASSERT_NE(record->range_mesh_tag, 0u);
    auto mesh = vorn_sandbox::View(record->range_mesh_tag);
    ASSERT_TRUE(mesh.has_value());
    EXPECT_EQ(mesh->elements.size(), selected.size());
}

// The mode-0 cases show that start, range count and lists are ignored: 13, 12 and two null lists
// still give one call. The remaining cases walk the edges of 12 - start. For the lowest int that
// difference does not fit in an int, and the expected result is still no call. Either list being
// null, or a range count of 0 or less, also stops the selection. The names become test names, so
// they are limited to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Schedules, RangeScheduleTest,
    ::testing::Values(
        ScheduleCase{"mode0_one_call_over_the_limits", 0, 0, 0, false, false, {kWhole}},
        ScheduleCase{"mode0_reads_no_range_list", 0, 13, 12, true, true, {kWhole}},
        ScheduleCase{"start12_ranges3_calls_0_1_2", 1, 12, 3, false, false, {0, 1, 2}},
        ScheduleCase{"start10_calls_range_2", 1, 10, 3, false, false, {2}},
        ScheduleCase{"start9_calls_nothing", 1, 9, 3, false, false, {}},
        ScheduleCase{"negative_start_calls_nothing", 1, -4, 3, false, false, {}},
        ScheduleCase{
            "lowest_start_calls_nothing", 1, std::numeric_limits<int>::min(), 3, false, false, {}},
        ScheduleCase{"ranges12_start4_calls_8_to_11", 1, 4, 12, false, false, {8, 9, 10, 11}},
        ScheduleCase{"ranges12_start12_calls_all",
                     1,
                     12,
                     12,
                     false,
                     false,
                     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        ScheduleCase{"any_nonzero_mode_selects_by_range", -3, 11, 3, false, false, {1, 2}},
        ScheduleCase{"start13_first_range_is_0", 1, 13, 3, false, false, {0, 1, 2}},
        ScheduleCase{"start_far_above_12_first_range_is_0", 1, 1000, 2, false, false, {0, 1}},
        ScheduleCase{"null_range_min_no_call", 1, 12, 3, true, false, {}},
        ScheduleCase{"null_range_max_no_call", 1, 12, 3, false, true, {}},
        ScheduleCase{"ranges0_no_call", 1, 12, 0, false, false, {}},
        ScheduleCase{"negative_ranges_no_call", 1, 12, -1, false, false, {}}),
    [](::testing::TestParamInfo<ScheduleCase> const& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------------
// Property passes and the order of the driver's steps

TEST_F(RangeMeshTest, RunsItsStepsInOrderAndShowsTheColouredMesh) {
    // Start 11 with three ranges gives 12 - 11 = 1 as the first range. Two selection calls then
    // show that the second property pass waits for the last of them and does not run after each.
    QX_THICKNESS_data_s* record = BuildStrip();
    StartTrace();
    Drive(record, 1, kLower, kUpper, 3, 11);  // ranges 1 and 2

    // The property passes free the listed faces' elements for the selection, and again after it;
    // the mesh is hidden by its build and shown only once its colours are on.
    EXPECT_THAT(
        OpsAmong({"QX_find_key", "QX_elem_set_prop_on_off", "QX_get_elements_in_range",
                  "QX_init_range_mesh_nodetags", "TransMeshFactory::object",
                  "QX_turn_mesh_display_onff", "ColorByElNodeDecorFactory::Object", "SetDecor"}),
        ElementsAre("QX_find_key", "QX_elem_set_prop_on_off", "QX_find_key",
                    "QX_elem_set_prop_on_off", "QX_get_elements_in_range",
                    "QX_get_elements_in_range", "QX_find_key", "QX_elem_set_prop_on_off",
                    "QX_find_key", "QX_elem_set_prop_on_off", "QX_init_range_mesh_nodetags",
                    "TransMeshFactory::object", "QX_turn_mesh_display_onff",
                    "ColorByElNodeDecorFactory::Object", "SetDecor", "QX_turn_mesh_display_onff"));

    auto init = Calls("QX_init_range_mesh_nodetags");
    ASSERT_EQ(init.size(), 1u);
    // The node tags are prepared for the selected elements alone, after the selection is complete
    // and before the mesh is created.
    EXPECT_THAT(IntListArg(init[0], "elems"), ElementsAre(1, 2));

    unsigned int const mesh_tag = record->range_mesh_tag;
    ASSERT_NE(mesh_tag, 0u);
    // Same mesh, opposite switches: the build's hide passes flag 0 and the final show passes flag
    // 1.
    EXPECT_THAT(DisplayCalls(),
                ElementsAre(DisplayCall{mesh_tag, 0, 0}, DisplayCall{mesh_tag, 1, 1}));
    EXPECT_EQ(vorn_sandbox::DisplayState(mesh_tag), 1);
    EXPECT_EQ(record->range_count, 2);

    // One triangle per selected element, in selection order, each tag kept in the record.
    auto mesh = vorn_sandbox::View(mesh_tag);
    ASSERT_TRUE(mesh.has_value());
    EXPECT_EQ(mesh->type, 10);
    EXPECT_THAT(mesh->elements,
                ElementsAre(record->range_elem_tags[0], record->range_elem_tags[1]));
    ASSERT_TRUE(mesh->render.has_value());
    auto decor = Calls("ColorByElNodeDecorFactory::Object");
    ASSERT_EQ(decor.size(), 1u);
    // Ties the steps together: the decoration is really attached to the mesh's render data, and
    // the colour data name the same mesh and the same two elements as the record.
    EXPECT_NE(mesh->render->decor, 0u);
    EXPECT_EQ(record->plot_result.mesh_tag, mesh_tag);
    EXPECT_EQ(record->plot_result.elem_count, 2);
}

// Covers a listed face for which the key lookup finds nothing. Each pass still looks it up, makes
// no property call for it and goes on to the next face, while the selection receives the full
// list.
TEST_F(RangeMeshTest, FaceMissingFromTheMapIsSkippedByThePassesButStillSelectedFrom) {
    unsigned int const face_c = vorn_sandbox::AddObject(Kind::Face);
    std::vector<TestTri> tris;
    for (int k = 0; k < 12; ++k)
        tris.push_back({k < 6 ? face_a_ : face_b_,
                        {k, k + 1, k + 2},
                        vorn_test::range::StripThickness(k),
                        {}});
    tris.push_back({face_c, {12, 13, 14}, 200.0, {}});  // outside every limit used here
    TestRecord desc = vorn_test::range::MakeTriangles(tris);
    desc.desc.owner_tag = owner_;
    desc.desc.unmapped_faces = {face_c};
    QX_THICKNESS_data_s* record = Build(desc.desc);
    // Confirms the setup: if face C had a map entry, the test would pass through the ordinary path
    // and prove nothing about skipping.
    ASSERT_EQ(vorn_sandbox::FaceInfo(record, face_c), nullptr);

    // The unmapped face sits in the middle on purpose. A pass that stopped at the first failed
    // lookup would never reach face B, and the expected calls would show it.
    faces_ = {face_a_, face_c, face_b_};
    StartTrace();
    DriveSpan(record, 4, 4);  // elements 4 to 7, two on each mapped face

    std::vector<std::int64_t> looked_up;
    for (auto const& entry : Calls("QX_find_key"))
        looked_up.push_back(IntArg(entry, "face"));
    // Three faces in two passes give six lookups, in list order each time. Face C takes part in
    // both, though it adds nothing to the property calls.
    EXPECT_THAT(looked_up, ElementsAre(face_a_, face_c, face_b_, face_a_, face_c, face_b_));
    ExpectPropertyPasses({kElemsOfA, kElemsOfB, kElemsOfA, kElemsOfB});

    auto selection = Calls("QX_get_elements_in_range");
    ASSERT_EQ(selection.size(), 1u);
    EXPECT_EQ(IntListArg(selection[0], "faces"), TagList({face_a_, face_c, face_b_}));
    EXPECT_EQ(record->range_count, 4);
}

// Where the face list is empty or missing, the passes have nothing to visit, but the selection
// schedule stays as the mode says.
struct EmptyFaceListCase {
    char const* name;
    int count;
    bool null_tags;
    int mode;
    // Every case runs with three ranges and start 11, so mode 0 expects one call and the by-range
    // mode two, for ranges 1 and 2.
    std::size_t selection_calls;
};

void PrintTo(EmptyFaceListCase const& c, std::ostream* out) {
    *out << c.name;
}

class RangeEmptyFaceListTest : public RangeMeshTest,
                               public ::testing::WithParamInterface<EmptyFaceListCase> {};

TEST_P(RangeEmptyFaceListTest, MakesNoPropertyPassButStillSelects) {
    EmptyFaceListCase const& c = GetParam();
    QX_THICKNESS_data_s* record = BuildStrip();
    StartTrace();
    // Count and pointer are set independently here: a null list with count 2, or a valid list with
    // count 0 or -1. Either one alone must keep the passes from visiting a face.
    QX_create_range_mesh_driver(record, c.count, c.null_tags ? nullptr : faces_.data(), c.mode,
                                kLower, kUpper, 3, lists_.min(), lists_.max(), 11);

    EXPECT_TRUE(Calls("QX_find_key").empty());
    EXPECT_TRUE(Calls("QX_elem_set_prop_on_off").empty());
    auto selection = Calls("QX_get_elements_in_range");
    ASSERT_EQ(selection.size(), c.selection_calls);
    for (std::size_t j = 0; j < selection.size(); ++j) {
        SCOPED_TRACE("selection call " + std::to_string(j));
        EXPECT_EQ(RealArg(selection[j], "lower"), kLower);
        EXPECT_EQ(RealArg(selection[j], "upper"), kUpper);
        // The first range is 12 - 11 = 1, so call 0 belongs to range 1 and call 1 to range 2. Mode
        // 0 leaves this value unused.
        int k = static_cast<int>(j) + 1;
        EXPECT_EQ(RealArg(selection[j], "range_min"), c.mode == 0 ? kLower : RangeLists::Min(k));
        EXPECT_EQ(RealArg(selection[j], "range_max"), c.mode == 0 ? kUpper : RangeLists::Max(k));
        // For a valid list with no usable count the traced face list must be empty. With a null
        // list the test makes no statement about what was recorded.
        if (!c.null_tags && c.count <= 0) {
            EXPECT_TRUE(IntListArg(selection[j], "faces").empty());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    FaceLists, RangeEmptyFaceListTest,
    ::testing::Values(EmptyFaceListCase{"null_list_mode0", 2, true, 0, 1},
                      EmptyFaceListCase{"null_list_by_range", 2, true, 1, 2},
                      EmptyFaceListCase{"count0_mode0", 0, false, 0, 1},
                      EmptyFaceListCase{"negative_count_by_range", -1, false, 1, 2}),
    [](::testing::TestParamInfo<EmptyFaceListCase> const& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------------
// The range lists

TEST_F(RangeMeshTest, ListsAreAllocatedOnlyOnceThereAreElements) {
    TestRecord strip = vorn_test::range::StripOfTwelve(face_a_, face_b_);
    strip.desc.owner_tag = owner_;
    // The strip's twelve elements stay in the description while the count says zero. Raising the
    // count later is therefore enough to make them selectable in the same record.
    strip.desc.element_count = 0;
    QX_THICKNESS_data_s* record = Build(strip.desc);
    // Taken after Build, so the record's own memory is not part of the comparison.
    std::size_t const before = vorn_sandbox::Memory().allocations;

    StartTrace();
    DriveAll(record);
    EXPECT_EQ(Calls("QX_get_elements_in_range").size(), 1u);  // handed the null list
    EXPECT_TRUE(Calls("SM_calloc").empty());
    EXPECT_EQ(vorn_sandbox::Memory().allocations, before);
    EXPECT_EQ(record->range_elements, nullptr);
    EXPECT_EQ(record->range_elem_tags, nullptr);

    // With a positive count the next call finds the list pointers still null and allocates them,
    // sized by this count and not by the three elements it selects.
    record->element_count = 12;
    StartTrace();
    DriveSpan(record, 0, 3);
    auto allocations = Calls("SM_calloc");
    // At least two, not exactly two, because later steps of the same call may allocate as well.
    // The first two are the range lists, each with 12 entries of 4 bytes.
    ASSERT_GE(allocations.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE("range list " + std::to_string(i));
        EXPECT_EQ(IntArg(allocations[i], "count"), 12);
        EXPECT_EQ(IntArg(allocations[i], "size"), 4);
    }
    ASSERT_NE(record->range_elements, nullptr);
    ASSERT_NE(record->range_elem_tags, nullptr);
    EXPECT_THAT(RangeElements(record), ElementsAre(0, 1, 2));
}

TEST_F(RangeMeshTest, RepeatedQueriesReuseTheListsAndAllocateNothing) {
    QX_THICKNESS_data_s* record = BuildStrip();
    DriveAll(record);  // the largest selection: lists and colour data at full size
    // The addresses are kept so that the loop can tell reuse from a new list that merely has the
    // same contents.
    int* const elements = record->range_elements;
    unsigned int* const elem_tags = record->range_elem_tags;
    ASSERT_NE(elements, nullptr);
    ASSERT_NE(elem_tags, nullptr);

    struct Query {
        char const* name;
        int first;
        int count;
        int element_count;
    };
    for (Query const& query :
         {Query{"the same selection", 0, 12, 12}, Query{"a smaller selection", 3, 5, 12},
          Query{"after element_count changed", 2, 2, 40}}) {
        SCOPED_TRACE(query.name);
        // In the last query the count goes from 12 to 40 while the lists hold 12 entries. The
        // driver must keep the lists it has; the query itself stays within elements 2 and 3.
        record->element_count = query.element_count;
        // Counted afresh for each query, so a failure points to the query that allocated.
        std::size_t const before = vorn_sandbox::Memory().allocations;
        StartTrace();
        DriveSpan(record, query.first, query.count);
        EXPECT_EQ(record->range_count, query.count);
        EXPECT_NE(record->range_mesh_tag, 0u);
        EXPECT_EQ(record->range_elements, elements);
        EXPECT_EQ(record->range_elem_tags, elem_tags);
        EXPECT_TRUE(Calls("SM_calloc").empty());
        EXPECT_TRUE(Calls("QX_free_fringe_plot_thickness_data").empty());
        EXPECT_EQ(vorn_sandbox::Memory().allocations, before);
    }
    // Puts the true count back, since 40 is more than the elements this record holds.
    record->element_count = 12;
}

// ---------------------------------------------------------------------------------------------
// Labels and display nodes

TEST_F(RangeMeshTest, LabelsAreShiftedByTheElementAndNodeCounts) {
    // Element 7 is numbered 7, element 5 is numbered 40: mesh labels come from the number, the
    // colour data's from the position.
    std::vector<TestTri> tris;
    // Thickness 50 places elements 5 and 7 inside the limits 40 to 60 used below; the other six
    // have thickness 1 and stay out.
    for (int k = 0; k < 8; ++k)
        tris.push_back({face_a_, {k, k + 1, k + 2}, k == 5 || k == 7 ? 50.0 : 1.0, {}});
    // Separates number from position for one element. Element 7 keeps both equal, so it serves as
    // the plain case beside it.
    tris[5].id = 40;
    TestRecord desc = vorn_test::range::MakeTriangles(tris);
    int const entry_12 = desc.Entry(7, face_a_);  // node 7: the first node of element 7
    desc.desc.entries[static_cast<std::size_t>(entry_12)].label = 12;
    desc.desc.owner_tag = owner_;
    // Both counts are far above the real sizes, so that each shift is easy to recognise: 500 for
    // element labels and 300 for node labels.
    desc.desc.element_count = 500;
    desc.desc.node_count = 300;
    QX_THICKNESS_data_s* record = Build(desc.desc);

    QX_setup_color_plot_data(record);  // the face mesh, for comparison
    Drive(record, 0, 40.0, 60.0, 0, 0);
    ASSERT_EQ(record->range_count, 2);
    ASSERT_NE(record->range_mesh_tag, 0u);

    QX_NODE_FACE_ENTRY_s const* entry = vorn_sandbox::EntryAt(record, entry_12);
    ASSERT_NE(entry, nullptr);
    for (int i = 0; i < 2; ++i) {
        int const k = record->range_elements[i];
        SCOPED_TRACE("element " + std::to_string(k));
        ASSERT_TRUE(k == 5 || k == 7);
        auto range_elem = vorn_sandbox::View(record->range_elem_tags[i]);
        auto face_elem = vorn_sandbox::View(record->elements[k].face_elem_tag);
        ASSERT_TRUE(range_elem.has_value());
        ASSERT_TRUE(face_elem.has_value());
        // Count plus number plus one: 500 + 7 + 1 = 508 and 500 + 40 + 1 = 541. The face mesh
        // leaves the count out and gets 8 and 41. The colour data use the position instead, so
        // element 5 becomes 500 + 5 + 1 = 506.
        EXPECT_EQ(range_elem->label, k == 7 ? 508 : 541);
        EXPECT_EQ(face_elem->label, k == 7 ? 8 : 41);
        EXPECT_EQ(record->plot_result.elem_labels[i], k == 7 ? 508 : 506);
        EXPECT_EQ(record->plot_result.elem_tags[i], record->range_elem_tags[i]);
        // Node 7 is the first corner of element 7 but the third of element 5. The checks below
        // read corner 0, so they hold for element 7 alone.
        if (k != 7) continue;
        ASSERT_EQ(range_elem->nodes.size(), 3u);
        EXPECT_EQ(range_elem->nodes[0], entry->range_node_tag);
        EXPECT_EQ(record->plot_result.node_tags[i][0], entry->range_node_tag);
        EXPECT_EQ(record->plot_result.node_labels[i][0], 312);
    }
    auto range_node = vorn_sandbox::View(entry->range_node_tag);
    auto face_node = vorn_sandbox::View(entry->face_node_tag);
    ASSERT_TRUE(range_node.has_value());
    ASSERT_TRUE(face_node.has_value());
    // The entry's label 12 is shifted by the node count, 300 + 12 = 312, and no one is added as
    // for elements. The face mesh's node keeps 12, and the two meshes have separate display nodes
    // for the same entry.
    EXPECT_EQ(range_node->label, 312);
    EXPECT_EQ(face_node->label, 12);
    EXPECT_NE(entry->range_node_tag, entry->face_node_tag);
}

TEST_F(RangeMeshTest, NodeFaceEntriesDecideWhichElementsShareADisplayNode) {
    // Elements 0 and 1 share nodes 1 and 2 on face A; element 2 meets them at node 2 on face B.
    TestRecord desc = vorn_test::range::MakeTriangles({{face_a_, {0, 1, 2}, 5.0, {}},
                                                       {face_a_, {1, 2, 3}, 5.0, {}},
                                                       {face_b_, {2, 4, 5}, 5.0, {}}});
    desc.desc.owner_tag = owner_;
    QX_THICKNESS_data_s* record = Build(desc.desc);
    StartTrace();
    Drive(record, 0, 4.0, 6.0, 0, 0);
    ASSERT_EQ(record->range_count, 3);

    std::vector<unsigned int> display_nodes[3];
    for (int i = 0; i < 3; ++i) {
        auto element = vorn_sandbox::View(record->range_elem_tags[i]);
        ASSERT_TRUE(element.has_value());
        ASSERT_EQ(element->nodes.size(), 3u);
        // Stored by element position rather than by list slot, so the comparisons below do not
        // depend on the order in which the elements were selected.
        display_nodes[record->range_elements[i]] = element->nodes;
    }
    // Corner 1 of element 0 and corner 0 of element 1 are both node 1 on face A, so they must be
    // one display node. The next line does the same for node 2.
    EXPECT_EQ(display_nodes[0][1], display_nodes[1][0]);
    EXPECT_EQ(display_nodes[0][2], display_nodes[1][1]);
    EXPECT_NE(display_nodes[0][2], display_nodes[2][0]);
    // One display node per pair of node and face: nodes 0 to 3 on face A and nodes 2, 4 and 5 on
    // face B make seven, although the triangles use six different nodes.
    EXPECT_EQ(Calls("TransNodeFactory::object").size(), 7u);

    // Each face's entry keeps its own display node, both at the node's position.
    unsigned int const on_a = vorn_sandbox::EntryAt(record, desc.Entry(2, face_a_))->range_node_tag;
    unsigned int const on_b = vorn_sandbox::EntryAt(record, desc.Entry(2, face_b_))->range_node_tag;
    EXPECT_EQ(on_a, display_nodes[0][2]);
    EXPECT_EQ(on_b, display_nodes[2][0]);
    auto node_a = vorn_sandbox::View(on_a);
    auto node_b = vorn_sandbox::View(on_b);
    ASSERT_TRUE(node_a.has_value());
    ASSERT_TRUE(node_b.has_value());
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_EQ(node_a->xyz[axis], record->node_points[2].xyz[axis]);
        EXPECT_EQ(node_b->xyz[axis], record->node_points[2].xyz[axis]);
    }
}

// ---------------------------------------------------------------------------------------------
// Owner

TEST_F(RangeMeshTest, WithoutOwnerTagTheMeshIsBuiltUnderTheRmPartAndShownUncoloured) {
    unsigned int const rm_part = vorn_sandbox::AddObject(Kind::Part);
    struct OwnerCase {
        char const* name;
        unsigned int rm_part;
        unsigned int expected_owner;
    };
    for (OwnerCase const& c :
         {OwnerCase{"with an rm part", rm_part, rm_part}, OwnerCase{"without one", 0, 0}}) {
        SCOPED_TRACE(c.name);
        // Set again in each round, so the second case runs with the part cleared and does not
        // inherit it from the first.
        vorn_sandbox::SetRmPart(work_part_, c.rm_part);
        TestRecord strip = vorn_test::range::StripOfTwelve(face_a_, face_b_);
        // A zero owner tag has two effects checked below: the mesh falls back to the rm part, or
        // to 0 if there is none, and the colour step is left out.
        strip.desc.owner_tag = 0;
        QX_THICKNESS_data_s* record = Build(strip.desc);
        StartTrace();
        DriveSpan(record, 2, 3);

        unsigned int const mesh_tag = record->range_mesh_tag;
        ASSERT_NE(mesh_tag, 0u);
        auto mesh = vorn_sandbox::View(mesh_tag);
        ASSERT_TRUE(mesh.has_value());
        EXPECT_EQ(mesh->owner, c.expected_owner);
        auto element = vorn_sandbox::View(record->range_elem_tags[0]);
        ASSERT_TRUE(element.has_value());
        EXPECT_EQ(element->owner, c.expected_owner);
        EXPECT_EQ(vorn_sandbox::DisplayState(mesh_tag), 1);
        // The fallback owner does not bring the colours back. There is no decoration, and the zero
        // capacity shows that the colour data were never allocated, yet the mesh is still switched
        // on.
        EXPECT_TRUE(Calls("ColorByElNodeDecorFactory::Object").empty());
        ASSERT_TRUE(mesh->render.has_value());
        EXPECT_EQ(mesh->render->decor, 0u);
        EXPECT_EQ(record->plot_result.mesh_tag, 0u);
        EXPECT_EQ(record->plot_capacity, 0);
    }
}

// ---------------------------------------------------------------------------------------------
// A failed build, and a call that selects nothing

struct FailureCase {
    char const* name;
    // A plain function pointer, run between a good build and the failing one. It changes sandbox
    // state and receives nothing from the test.
    void (*arrange)();
    bool range_count_stored;  // the build passed its checks
    int error_line;           // 0: nothing was caught
    // The switches expected from the failing call. The tag in them is 0, because the record has no
    // range mesh at that point.
    std::vector<DisplayCall> display;
};

void PrintTo(FailureCase const& c, std::ostream* out) {
    *out << c.name;
}

// The failing call selects two elements, so throwing at the second leaves a mesh that already has
// one element and has to be cleaned up.
void ThrowStdAtSecondElement() {
    vorn_sandbox::InjectFault("TransElemFactory::object", 2, vorn_sandbox::FaultKind::Std);
}
// Throws the host's kind of exception after the elements exist, to show that the build's guard
// catches it just as it does a standard one.
void ThrowHostAtColour() {
    vorn_sandbox::InjectFault("RendMesh::SetColor", 1, vorn_sandbox::FaultKind::Host);
}
void RefuseShrinkZero() {
    vorn_sandbox::Config().refuse_shrink_zero = true;
}
void NoWorkPart() {
    vorn_sandbox::Config().work_part = 0;
}
void NoRootPart() {
    vorn_sandbox::Config().root_part = 0;
}
// The factory returns no mesh without throwing. The build is then past its checks and has stored
// the new count, but there is nothing to log or delete.
void NoMesh() {
    vorn_sandbox::Config().mesh_factory_null = true;
}

class RangeFailedBuildTest : public RangeMeshTest,
                             public ::testing::WithParamInterface<FailureCase> {};

// Builds a good range mesh of three elements, breaks one thing, and drives again for two other
// elements. The differing sizes make the outcome readable: a count of 2 was stored by the failed
// build, a count of 3 is left from the good one.
TEST_P(RangeFailedBuildTest, LeavesNoRangeMeshYetStillSwitchesTheDisplay) {
    FailureCase const& c = GetParam();
    QX_THICKNESS_data_s* record = BuildStrip();
    DriveSpan(record, 0, 3);
    unsigned int const previous = record->range_mesh_tag;
    ASSERT_NE(previous, 0u);
    ASSERT_EQ(record->range_count, 3);
    // A copy, so that whatever the failing call writes into the record can be told from the
    // earlier values.
    ZD_SF_mesh_elem_node_result_s const plot_before = record->plot_result;
    std::size_t const errors_before = vorn_sandbox::Errors().size();

    c.arrange();
    // Any object made by the failing call has this tag or a higher one, which lets the test tell
    // the half-built mesh from the earlier one.
    unsigned int const first_new_tag = vorn_sandbox::NextTag();
    StartTrace();
    DriveSpan(record, 6, 2);

    EXPECT_EQ(record->range_mesh_tag, 0u);
    EXPECT_EQ(record->range_count, c.range_count_stored ? 2 : 3);
    EXPECT_EQ(DisplayCalls(), c.display);
    // The colour step returned at once: no decoration, and the colour data as they were.
    EXPECT_TRUE(Calls("ColorByElNodeDecorFactory::Object").empty());
    // The range lists exist since the first call, so even a build that gets past its checks has no
    // reason to allocate here.
    EXPECT_TRUE(Calls("SM_calloc").empty());
    EXPECT_EQ(record->plot_result.mesh_tag, plot_before.mesh_tag);
    EXPECT_EQ(record->plot_result.elem_count, plot_before.elem_count);
    EXPECT_EQ(record->plot_result.values, plot_before.values);

    auto const& errors = vorn_sandbox::Errors();
    ASSERT_EQ(errors.size(), errors_before + (c.error_line != 0 ? 1 : 0));
    if (c.error_line != 0) {
        EXPECT_EQ(errors.back().file, vorn_test::kSourceFile);
        // The recorded position is compared exactly, whichever step threw. The 412 in the table
        // has to follow any edit of the source file that moves it.
        EXPECT_EQ(errors.back().line, c.error_line);
        // The half-built mesh was logged for deletion and the update carried it out.
        auto logged = Calls("UPDATE_log_entity_to_delete");
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_GE(IntArg(logged[0], "tag"), first_new_tag);
        EXPECT_FALSE(vorn_sandbox::IsLive(static_cast<unsigned int>(IntArg(logged[0], "tag"))));
        EXPECT_EQ(Calls("QX_UPDATE_do_update").size(), 1u);
    } else {
        EXPECT_TRUE(Calls("UPDATE_log_entity_to_delete").empty());
    }
    // The earlier range mesh is left alone.
    EXPECT_TRUE(vorn_sandbox::IsLive(previous));
    // The final show goes to tag 0, not to the old mesh, so the old one keeps its state. It is
    // still in the part although the record no longer names it.
    EXPECT_EQ(vorn_sandbox::DisplayState(previous), 1);
}

// Three outcomes. A throw in the build is logged and cleaned up, and its own hide step is not
// reached. A missing part fails the checks before the count is stored, with no error. A missing
// mesh lets the build run on to its hide step with tag 0, which gives two switches.
INSTANTIATE_TEST_SUITE_P(
    Failures, RangeFailedBuildTest,
    ::testing::Values(
        FailureCase{
            "std_exception_while_adding_elements", ThrowStdAtSecondElement, true, 412, {{0, 1, 1}}},
        FailureCase{"host_exception_while_styling", ThrowHostAtColour, true, 412, {{0, 1, 1}}},
        FailureCase{"shrink_zero_refused", RefuseShrinkZero, true, 412, {{0, 1, 1}}},
        FailureCase{"no_work_part", NoWorkPart, false, 0, {{0, 1, 1}}},
        FailureCase{"no_root_part", NoRootPart, false, 0, {{0, 1, 1}}},
        FailureCase{"mesh_factory_gives_none", NoMesh, true, 0, {{0, 0, 0}, {0, 1, 1}}}),
    [](::testing::TestParamInfo<FailureCase> const& info) { return info.param.name; });

// Unlike a failed build, an empty selection ends the call before anything in the record is
// replaced: mesh tag, count and element list all keep the earlier result.
TEST_F(RangeMeshTest, SelectingNothingLeavesThePreviousRangeMesh) {
    QX_THICKNESS_data_s* record = BuildStrip();
    DriveSpan(record, 0, 3);
    unsigned int const previous = record->range_mesh_tag;
    ASSERT_NE(previous, 0u);
    std::vector<unsigned int> const live_before = vorn_sandbox::LiveTags();

    StartTrace();
    // Every element of the strip is thinner than 500, so the selection runs and finds nothing.
    Drive(record, 0, 500.0, 600.0, 0, 0);

    EXPECT_EQ(record->range_mesh_tag, previous);
    EXPECT_EQ(record->range_count, 3);
    EXPECT_THAT(RangeElements(record), ElementsAre(0, 1, 2));
    // Equal tag lists rule out both a new object and a deletion.
    EXPECT_EQ(vorn_sandbox::LiveTags(), live_before);
    EXPECT_EQ(vorn_sandbox::DisplayState(previous), 1);
    // A single pass: the one after the selection is not made when nothing was found.
    ExpectPropertyPasses({kElemsOfA, kElemsOfB});
    EXPECT_TRUE(Calls("QX_init_range_mesh_nodetags").empty());
    EXPECT_TRUE(DisplayCalls().empty());
}

// Only the build is guarded: what the thickness-analysis library or the colour step throws in the
// driver's own steps reaches the caller.
TEST_F(RangeMeshTest, ExceptionsOutsideTheBuildReachTheCaller) {
    struct ThrowCase {
        char const* op;
        // Counts calls within one driver call. With two faces, property calls 1 and 2 come before
        // the selection, so 3 is the first call of the second pass. Display call 1 is the hide and
        // call 2 the final show.
        int nth;
    };
    for (ThrowCase const& c :
         {ThrowCase{"QX_elem_set_prop_on_off", 1}, ThrowCase{"QX_get_elements_in_range", 1},
          ThrowCase{"QX_elem_set_prop_on_off", 3}, ThrowCase{"QX_init_range_mesh_nodetags", 1},
          ThrowCase{"QX_turn_mesh_display_onff", 1},
          ThrowCase{"ColorByElNodeDecorFactory::Object", 1},
          ThrowCase{"QX_turn_mesh_display_onff", 2}}) {
        SCOPED_TRACE(std::string(c.op) + " #" + std::to_string(c.nth));
        // A new record for each case, since an exception leaves the previous one wherever the
        // driver had got to. The fault is set after the build, so it counts calls from the driver
        // onwards.
        QX_THICKNESS_data_s* record = BuildStrip();
        std::size_t const errors_before = vorn_sandbox::Errors().size();
        vorn_sandbox::InjectFault(c.op, c.nth, vorn_sandbox::FaultKind::Std);
        EXPECT_THROW(DriveSpan(record, 0, 3), std::exception);
        // Shows that the injected step threw and not some other one, which EXPECT_THROW alone
        // could not tell. The unchanged error count then shows that the build's handler did not
        // take part.
        EXPECT_TRUE(vorn_sandbox::FaultFired());
        EXPECT_EQ(vorn_sandbox::Errors().size(), errors_before);
        // Removes the fault before the next round builds its record.
        vorn_sandbox::ClearFault();
    }
}

}  // namespace
