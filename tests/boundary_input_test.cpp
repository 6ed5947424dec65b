// Bad input at the boundary of the shipped plug-in, loaded as the host loads it: a null record for
// every export and every interface operation, and records with counts of 0 or below, null tables,
// indices outside their tables and nodes without entries, each met with the behaviour that the
// exports' header documents. The range driver's bad arguments (face lists, range lists, `start`)
// are covered by the range mesh tests.
#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "mesh_build_test_support.h"
#include "qx_thickness_cae.h"
#include "test_support.h"

namespace vorn_test {
namespace {

using vorn_sandbox::Kind;

using vorn_sandbox::Operation;
using vorn_sandbox::Route;

class BoundaryInputTest : public LoadedPluginTest {
protected:
    void SetUp() override {
        LoadedPluginTest::SetUp();
        if (HasFatalFailure()) return;
        tags_ = AddMeshObjects();
    }

    MeshTags tags_;
};

// ---------------------------------------------------------------------------------------------
// A null record

struct NullRecordCase {
    char const* name;
    Operation operation;
    Route route;
};

void PrintTo(NullRecordCase const& c, std::ostream* out) {
    *out << c.name;
}

class NullRecordTest : public BoundaryInputTest,
                       public ::testing::WithParamInterface<NullRecordCase> {};

TEST_P(NullRecordTest, ReturnsAtOnceCallingNothing) {
    unsigned int faces[2] = {tags_.face, tags_.other_face};
    double range_min[3] = {0.0, 1.0, 2.0};
    double range_max[3] = {1.0, 2.0, 3.0};
    vorn_sandbox::RangeCall range;
    range.face_count = 2;
    range.faces = faces;
    range.mode = 1;
    range.upper = 100.0;
    range.ranges = 3;
    range.range_min = range_min;
    range.range_max = range_max;
    range.start = 12;
    // A host in which the operations would ask about parts first: design in context, the work
    // part emphasised.
    vorn_sandbox::Config().design_in_context = true;
    vorn_sandbox::SetEmphasis(true);
    unsigned int const next_tag = vorn_sandbox::NextTag();
    std::size_t const allocations = vorn_sandbox::Memory().allocations;
    StartTrace();
    EXPECT_EQ(plugin_.Call(GetParam().operation, GetParam().route, nullptr, range), 0);
    EXPECT_TRUE(vorn_sandbox::Trace().empty()) << "first call: " << vorn_sandbox::Trace()[0].op;
    EXPECT_EQ(vorn_sandbox::NextTag(), next_tag);
    EXPECT_EQ(vorn_sandbox::Memory().allocations, allocations);
    EXPECT_TRUE(vorn_sandbox::Errors().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Entries, NullRecordTest,
    ::testing::Values(NullRecordCase{"filler_export", Operation::Filler, Route::Export},
                      NullRecordCase{"range_export", Operation::Range, Route::Export},
                      NullRecordCase{"setup_export", Operation::Setup, Route::Export},
                      NullRecordCase{"update_export", Operation::Update, Route::Export},
                      NullRecordCase{"range_interface", Operation::Range, Route::Interface},
                      NullRecordCase{"setup_interface", Operation::Setup, Route::Interface},
                      NullRecordCase{"update_interface", Operation::Update, Route::Interface}),
    [](::testing::TestParamInfo<NullRecordCase> const& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------------
// Bad records

/// What a call did: counted over the call alone, on objects it made.
struct Outcome {
    bool called_nothing = false;
    int caught_line = 0;  ///< source line of the one exception handed to the host; 0: none
    int live_meshes = 0;
    int shown_meshes = 0;
    int live_elements = 0;
    int decorations = 0;
    int allocations = 0;
    int plot_capacity = 0;
    int values_written = 0;
};

std::ostream& operator<<(std::ostream& out, Outcome const& o) {
    return out << "{called_nothing " << o.called_nothing << ", caught_line " << o.caught_line
               << ", live_meshes " << o.live_meshes << ", shown_meshes " << o.shown_meshes
               << ", live_elements " << o.live_elements << ", decorations " << o.decorations
               << ", allocations " << o.allocations << ", plot_capacity " << o.plot_capacity
               << ", values_written " << o.values_written << "}";
}

bool operator==(Outcome const& a, Outcome const& b) {
    return a.called_nothing == b.called_nothing && a.caught_line == b.caught_line &&
           a.live_meshes == b.live_meshes && a.shown_meshes == b.shown_meshes &&
           a.live_elements == b.live_elements && a.decorations == b.decorations &&
           a.allocations == b.allocations && a.plot_capacity == b.plot_capacity &&
           a.values_written == b.values_written;
}

struct BadRecordCase {
    char const* name;
    Operation operation;
    void (*describe)(RecordDesc& desc, MeshTags const& tags);  ///< bad parts of the description
    void (*spoil)(QX_THICKNESS_data_s* record, MeshTags const& tags);  ///< and of the record
    Outcome expected;
};

void PrintTo(BadRecordCase const& c, std::ostream* out) {
    *out << c.name;
}

void NoChange(RecordDesc&, MeshTags const&) {}
void NoSpoil(QX_THICKNESS_data_s*, MeshTags const&) {}

// The triangle record has three elements with thickness 1, 2 and 3: elements 0 and 1 on face F,
// element 2 on face G, and face E without elements. Entry 3 is node 3's on F, used by element 1
// alone. The filler record has six nodes and two quadrilaterals.

class BadRecordTest : public BoundaryInputTest,
                      public ::testing::WithParamInterface<BadRecordCase> {
protected:
    /// The call under test, through the loaded plug-in: the filler mesh through its export, the
    /// other three through the interface object. The range call selects every element of F and G
    /// whose thickness lies within 0.5 to 3.5.
    void Call(QX_THICKNESS_data_s* record) {
        unsigned int faces[2] = {tags_.face, tags_.other_face};
        vorn_sandbox::RangeCall range;
        range.face_count = 2;
        range.faces = faces;
        range.lower = 0.5;
        range.upper = 3.5;
        Operation const operation = GetParam().operation;
        Route const route = operation == Operation::Filler ? Route::Export : Route::Interface;
        EXPECT_EQ(plugin_.Call(operation, route, record, range), 0);
    }
};

TEST_P(BadRecordTest, MeetsItAsDocumented) {
    BadRecordCase const& c = GetParam();
    RecordDesc desc =
        c.operation == Operation::Filler ? FillerRecord(tags_) : TriangleRecord(tags_);
    c.describe(desc, tags_);
    QX_THICKNESS_data_s* record = Build(desc);
    if (c.operation == Operation::Update) {
        plugin_.create_mesh->SetupColorPlotData(record);
        // Node 1 on face G gets a new thickness: an update that reaches G writes it.
        vorn_sandbox::EntryAt(record, EntryIndex(1, true))->result->thickness = 4.75;
    }
    QX_FACE_ENTRY_s* const faces = record->faces;
    int const face_count = record->face_count;
    c.spoil(record, tags_);

    unsigned int const first_new_tag = vorn_sandbox::NextTag();
    std::size_t const errors_before = vorn_sandbox::Errors().size();
    StartTrace();
    EXPECT_NO_THROW(Call(record));
    vorn_sandbox::SetTracing(false);
    // The face table goes back for the release.
    record->faces = faces;
    record->face_count = face_count;

    Outcome got;
    std::vector<TraceEntry> const& trace = vorn_sandbox::Trace();
    got.called_nothing = trace.empty();
    auto const& errors = vorn_sandbox::Errors();
    EXPECT_LE(errors.size(), errors_before + 1);
    if (errors.size() > errors_before) got.caught_line = errors.back().line;
    for (unsigned int tag : vorn_sandbox::LiveTags()) {
        if (tag < first_new_tag) continue;
        std::optional<vorn_sandbox::ObjectView> view = vorn_sandbox::View(tag);
        if (view->kind == Kind::Mesh) {
            ++got.live_meshes;
            if (vorn_sandbox::DisplayState(tag) == 1) ++got.shown_meshes;
        }
        if (view->kind == Kind::Element) ++got.live_elements;
    }
    got.decorations = CountOp(trace, "ColorByElNodeDecorFactory::Object");
    got.allocations = CountOp(trace, "SM_calloc");
    got.plot_capacity = record->plot_capacity;
    got.values_written = CountOp(trace, "SetValue");
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(record->range_elements == nullptr, record->range_elem_tags == nullptr);
}

/// An update that returns before its first call, after a set-up that sized the colour data.
Outcome NothingCalled() {
    Outcome o;
    o.called_nothing = true;
    o.plot_capacity = 3;
    return o;
}

// Allocation counts: a result record of n slots takes 6 + 3n blocks, the range lists 2.
constexpr int kResultBlocks3 = 6 + 3 * 3;

INSTANTIATE_TEST_SUITE_P(
    Records, BadRecordTest,
    ::testing::Values(
        // The filler mesh.
        BadRecordCase{"filler_negative_element_count_builds_an_empty_mesh", Operation::Filler,
                      NoChange,
                      [](QX_THICKNESS_data_s* r, MeshTags const&) { r->filler.elem_count = -2; },
                      Outcome{false, 0, 1, 1, 0, 1, 0, 0, 0}},
        BadRecordCase{"filler_node_index_at_node_count_fails_the_build", Operation::Filler,
                      NoChange,
                      [](QX_THICKNESS_data_s* r, MeshTags const&) {
                          r->filler.elems[1].nodes[2] = static_cast<int>(r->filler.node_count);
                      },
                      Outcome{false, 598, 0, 0, 1, 0, 0, 0, 0}},
        BadRecordCase{
            "filler_negative_node_index_fails_the_build", Operation::Filler, NoChange,
            [](QX_THICKNESS_data_s* r, MeshTags const&) { r->filler.elems[0].nodes[0] = -1; },
            Outcome{false, 598, 0, 0, 0, 0, 0, 0, 0}},
        // The range mesh.
        BadRecordCase{"range_negative_element_count_allocates_and_selects_nothing",
                      Operation::Range,
                      [](RecordDesc& d, MeshTags const&) { d.element_count = -3; }, NoSpoil,
                      Outcome{false, 0, 0, 0, 0, 0, 0, 0, 0}},
        BadRecordCase{"range_node_without_entry_fails_the_build_and_colours_nothing",
                      Operation::Range,
                      [](RecordDesc& d, MeshTags const&) {
                          d.entries.erase(d.entries.begin() + EntryIndex(3, false));
                      },
                      NoSpoil, Outcome{false, 412, 0, 0, 1, 0, 2, 0, 0}},
        BadRecordCase{"range_selected_element_outside_elements_fails_the_build", Operation::Range,
                      // The analysis has three elements but claims two, and only the third lies
                      // in range: selected, it is outside what the record says it holds.
                      [](RecordDesc& d, MeshTags const&) {
                          d.element_count = 2;
                          d.elements[0].result->thickness = 50.0;
                          d.elements[1].result->thickness = 50.0;
                      },
                      NoSpoil, Outcome{false, 412, 0, 0, 0, 0, 2, 0, 0}},
        // The colour plot set-up.
        BadRecordCase{"setup_null_face_table_builds_and_colours_no_face", Operation::Setup,
                      NoChange, [](QX_THICKNESS_data_s* r, MeshTags const&) { r->faces = nullptr; },
                      Outcome{false, 0, 0, 0, 0, 0, kResultBlocks3, 3, 0}},
        BadRecordCase{"setup_negative_face_count_builds_and_colours_no_face", Operation::Setup,
                      NoChange, [](QX_THICKNESS_data_s* r, MeshTags const&) { r->face_count = -1; },
                      Outcome{false, 0, 0, 0, 0, 0, kResultBlocks3, 3, 0}},
        BadRecordCase{"setup_negative_plot_total_allocates_nothing_and_colours_nothing",
                      Operation::Setup,
                      [](RecordDesc& d, MeshTags const&) { d.plot_element_total = -1; }, NoSpoil,
                      Outcome{false, 0, 2, 0, 3, 0, 0, 0, 0}},
        BadRecordCase{"setup_plot_total_0_colours_nothing", Operation::Setup,
                      [](RecordDesc& d, MeshTags const&) { d.plot_element_total = 0; }, NoSpoil,
                      Outcome{false, 0, 2, 0, 3, 0, 6, 0, 0}},
        BadRecordCase{"setup_face_with_negative_element_count_gets_no_mesh", Operation::Setup,
                      NoChange,
                      [](QX_THICKNESS_data_s* r, MeshTags const& t) {
                          vorn_sandbox::FaceInfo(r, t.face)->elem_count = -2;
                      },
                      Outcome{false, 0, 1, 0, 1, 1, kResultBlocks3, 3, 0}},
        BadRecordCase{"setup_face_with_null_element_list_fails_its_build", Operation::Setup,
                      NoChange,
                      [](QX_THICKNESS_data_s* r,
                         MeshTags const& t) { vorn_sandbox::FaceInfo(r, t.face)->elems = nullptr; },
                      Outcome{false, 223, 1, 0, 1, 1, kResultBlocks3, 3, 0}},
        BadRecordCase{"setup_element_index_outside_elements_fails_its_face", Operation::Setup,
                      [](RecordDesc& d, MeshTags const& t) {
                          d.face_elements[t.face] = {0, 9};
                      },
                      NoSpoil, Outcome{false, 223, 1, 0, 2, 1, kResultBlocks3, 3, 0}},
        BadRecordCase{"setup_node_without_entry_fails_its_face", Operation::Setup,
                      [](RecordDesc& d, MeshTags const&) {
                          d.entries.erase(d.entries.begin() + EntryIndex(3, false));
                      },
                      NoSpoil, Outcome{false, 223, 1, 0, 2, 1, kResultBlocks3, 3, 0}},
        // The colour plot update, after a set-up.
        BadRecordCase{"update_null_face_table_does_nothing", Operation::Update, NoChange,
                      [](QX_THICKNESS_data_s* r, MeshTags const&) { r->faces = nullptr; },
                      NothingCalled()},
        BadRecordCase{"update_face_count_0_does_nothing", Operation::Update, NoChange,
                      [](QX_THICKNESS_data_s* r, MeshTags const&) { r->face_count = 0; },
                      NothingCalled()},
        BadRecordCase{"update_negative_face_count_does_nothing", Operation::Update, NoChange,
                      [](QX_THICKNESS_data_s* r, MeshTags const&) { r->face_count = -4; },
                      NothingCalled()},
        BadRecordCase{"update_passes_over_a_face_not_in_the_map", Operation::Update,
                      [](RecordDesc& d, MeshTags const& t) { d.unmapped_faces = {t.face}; },
                      NoSpoil, Outcome{false, 0, 0, 0, 0, 0, 0, 3, 1}}),
    [](::testing::TestParamInfo<BadRecordCase> const& info) { return info.param.name; });

}  // namespace
}  // namespace vorn_test
