// Tests of the range mesh's colour plot: its early returns, when it grows the shared colour data,
// the labels and node identities of the range variant, and the decoration it makes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "no/ind/color_data.h"
#include "no/ind/range_mesh.h"
#include "qx_thickness_cae.h"
#include "range_records.h"
#include "test_support.h"

namespace {

using vorn_sandbox::Kind;
using vorn_test::Calls;
using vorn_test::IntArg;
using vorn_test::RealArg;
using vorn_test::range::TestRecord;
using vorn_test::range::TestTri;

// Shared fixture for colouring a range mesh. A test describes a record, has `Build` make it, then
// calls `BuildRangeMeshOf` and `Colour` in that order, because `Colour` passes on the mesh tag,
// element list and element tags that the build step left in the fields.
class RangeColorPlotTest : public vorn_test::SandboxTest {
protected:
    // The base set-up has to run first, since the faces and the owner are added to the sandbox it
    // prepares.
    void SetUp() override {
        SandboxTest::SetUp();
        face_a_ = vorn_sandbox::AddObject(Kind::Face);
        face_b_ = vorn_sandbox::AddObject(Kind::Face);
        owner_ = vorn_sandbox::AddObject(Kind::Object);
    }

    /// Six triangles over two faces; nodes 2, 3 and 7 lie on both.
    TestRecord SixTriangles() const {
        // An element's index is its place in this list, so 0, 1 and 4 lie on face A and 2, 3 and 5
        // on face B. The selection {2, 0, 4} used below therefore mixes faces, is not in ascending
        // order, and has elements 2 and 0 meeting at node 2 from different faces.
        TestRecord desc = vorn_test::range::MakeTriangles({{face_a_, {0, 1, 2}, 1.0, {}},
                                                           {face_a_, {1, 2, 3}, 1.0, {}},
                                                           {face_b_, {2, 3, 4}, 1.0, {}},
                                                           {face_b_, {3, 4, 5}, 1.0, {}},
                                                           {face_a_, {5, 6, 7}, 1.0, {}},
                                                           {face_b_, {7, 8, 9}, 1.0, {}}});
        desc.desc.owner_tag = owner_;
        return desc;
    }

    /// Builds the range mesh of `elems` the way the driver does before colouring it.
    void BuildRangeMeshOf(QX_THICKNESS_data_s* record, std::vector<int> elems) {
        // The list is kept in a field because `Colour` must hand over the same elements in the
        // same order: slot i of `elem_tags_` belongs to slot i of `elems_`.
        elems_ = std::move(elems);
        // Sized before the call, as the build writes one tag per element through the raw pointer.
        elem_tags_.assign(elems_.size(), 0u);
        vorn_cae::BuildRangeMesh(record, owner_, static_cast<int>(elems_.size()), elems_.data(),
                                 &mesh_tag_, elem_tags_.data());
        // A fatal assertion leaves only this helper, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_NE(mesh_tag_, 0u);
    }

    // Relies on a preceding `BuildRangeMeshOf`. With the fields still at their initial values, the
    // tag, count and list would be ones that `ColorRangeMesh` returns on early.
    void Colour(QX_THICKNESS_data_s* record) {
        vorn_cae::ColorRangeMesh(record, owner_, mesh_tag_, static_cast<int>(elems_.size()),
                                 elems_.data(), elem_tags_.data());
    }

    /// Gives `plot_result` `slots` slots through the set-up of an empty face table.
    static void PrepareCapacity(TestRecord& desc, int slots) {
        // Changes the description, not a built record, so it has to come before `Build`. The slots
        // themselves exist only once `QX_setup_color_plot_data` has run on that record.
        desc.desc.faces = std::vector<unsigned int>{};
        desc.desc.plot_element_total = slots;
    }

    unsigned int face_a_ = 0;
    unsigned int face_b_ = 0;
    unsigned int owner_ = 0;
    unsigned int mesh_tag_ = 0;
    std::vector<int> elems_;
    std::vector<unsigned int> elem_tags_;
};

// ---------------------------------------------------------------------------------------------
// Early returns

struct EarlyReturnCase {
    // Becomes part of the test's name, so it must be unique in the suite and hold only letters,
    // digits and underscores.
    char const* name;
    bool no_owner;
    bool no_mesh;
    bool no_count;
    bool null_elems;
    bool null_elem_tags;
};

// Found by GoogleTest through argument-dependent lookup, so it must stay in the namespace of the
// type. Without it a failure would print the parameter as raw bytes.
void PrintTo(EarlyReturnCase const& c, std::ostream* out) {
    *out << c.name;
}

class RangeColorEarlyReturnTest : public RangeColorPlotTest,
                                  public ::testing::WithParamInterface<EarlyReturnCase> {};

// Takes a record and mesh that could be coloured and blanks just the arguments the case names, so
// a missing return shows up as a trace entry, an allocation, a decoration or a changed field.
TEST_P(RangeColorEarlyReturnTest, ChangesNothing) {
    EarlyReturnCase const& c = GetParam();
    QX_THICKNESS_data_s* record = Build(SixTriangles().desc);
    ASSERT_NO_FATAL_FAILURE(BuildRangeMeshOf(record, {2, 0, 4}));
    // Marks the colour data, so that a step that writes before its checks shows.
    record->plot_result.mesh_tag = 9999u;
    record->plot_result.elem_count = 1;
    // A shallow copy: `values` is compared below as a pointer, which tells whether the array was
    // replaced, not whether its contents changed.
    ZD_SF_mesh_elem_node_result_s const before = record->plot_result;
    std::size_t const allocations = vorn_sandbox::Memory().allocations;
    std::size_t const decorations = vorn_sandbox::CountLive(Kind::Decoration);

    unsigned int const owner = c.no_owner ? 0u : owner_;
    unsigned int const mesh = c.no_mesh ? 0u : mesh_tag_;
    // A zero count leaves both list pointers valid, so the count alone has to cause the return in
    // that case.
    int const count = c.no_count ? 0 : static_cast<int>(elems_.size());
    int* const elems = c.null_elems ? nullptr : elems_.data();
    unsigned int* const elem_tags = c.null_elem_tags ? nullptr : elem_tags_.data();

    StartTrace();
    vorn_cae::ColorRangeMesh(record, owner, mesh, count, elems, elem_tags);
    EXPECT_TRUE(vorn_sandbox::Trace().empty());
    EXPECT_EQ(record->plot_result.mesh_tag, before.mesh_tag);
    EXPECT_EQ(record->plot_result.elem_count, before.elem_count);
    EXPECT_EQ(record->plot_result.values, before.values);
    // Still zero because nothing has set up colour data on this record; growing it would have
    // raised the capacity.
    EXPECT_EQ(record->plot_capacity, 0);
    EXPECT_EQ(vorn_sandbox::Memory().allocations, allocations);
    EXPECT_EQ(vorn_sandbox::CountLive(Kind::Decoration), decorations);

    // The record is not looked at before the checks.
    vorn_cae::ColorRangeMesh(nullptr, owner, mesh, count, elems, elem_tags);
    // The trace has been running since before the first call, so this covers both calls. A read
    // through the null record would most likely crash the test before reaching this line.
    EXPECT_TRUE(vorn_sandbox::Trace().empty());
}

// The flags follow the field order of the struct: owner, mesh, count, element list, tag list. The
// first five rows each blank one argument, so no check can hide behind another, and the last
// blanks them all.
INSTANTIATE_TEST_SUITE_P(
    Returns, RangeColorEarlyReturnTest,
    ::testing::Values(EarlyReturnCase{"owner_tag_0", true, false, false, false, false},
                      EarlyReturnCase{"mesh_tag_0", false, true, false, false, false},
                      EarlyReturnCase{"count_0", false, false, true, false, false},
                      EarlyReturnCase{"null_element_list", false, false, false, true, false},
                      EarlyReturnCase{"null_element_tag_list", false, false, false, false, true},
                      EarlyReturnCase{"everything_missing", true, true, true, true, true}),
    [](::testing::TestParamInfo<EarlyReturnCase> const& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------------
// Capacity of the shared colour data

struct CapacityCase {
    char const* name;
    std::optional<int> capacity;        // slots prepared beforehand; none: a fresh record
    std::optional<int> released_slots;  // none: the arrays are reused
};

void PrintTo(CapacityCase const& c, std::ostream* out) {
    *out << c.name;
}

class RangeColorCapacityTest : public RangeColorPlotTest,
                               public ::testing::WithParamInterface<CapacityCase> {};

// Colours three elements of a six-element record twice. The first pass either grows the arrays or
// reuses them, as the case says; the second must always reuse them.
TEST_P(RangeColorCapacityTest, GrowsOnlyWhenTheSelectionDoesNotFit) {
    CapacityCase const& c = GetParam();
    TestRecord desc = SixTriangles();
    if (c.capacity) PrepareCapacity(desc, *c.capacity);
    QX_THICKNESS_data_s* record = Build(desc.desc);
    if (c.capacity) {
        QX_setup_color_plot_data(record);
        ASSERT_EQ(record->plot_capacity, *c.capacity);
    }
    ASSERT_NO_FATAL_FAILURE(BuildRangeMeshOf(record, {2, 0, 4}));
    int const count = static_cast<int>(elems_.size());
    // Read after the optional set-up and before colouring, so that it is the capacity the growth
    // decision is based on: 0 for a fresh record, otherwise the prepared number.
    int const capacity_before = record->plot_capacity;
    double** const values_before = record->plot_result.values;
    // A slot beyond the selection, where there is one, keeps what it holds.
    bool const spare_slot = capacity_before > count;
    // True only for capacity 5, where slot 3 lies just past the three selected. With capacity 0, 2
    // or 3, index 3 would be outside the arrays, so the writes must stay behind this check.
    if (spare_slot) {
        record->plot_result.elem_tags[count] = 4242u;
        record->plot_result.values[count][1] = 42.5;
    }

    StartTrace();
    std::size_t allocations = vorn_sandbox::Memory().allocations;
    Colour(record);
    auto releases = Calls("QX_free_fringe_plot_thickness_data");
    auto callocs = Calls("SM_calloc");
    int const element_count = record->element_count;
    if (c.released_slots) {
        ASSERT_EQ(releases.size(), 1u);
        // A fresh record also goes through the release, with 0 slots; with capacity 2 the old two
        // slots are given back.
        EXPECT_EQ(IntArg(releases[0], "slots"), *c.released_slots);
        EXPECT_EQ(record->plot_capacity, element_count);
        // Every analysis element gets a slot, not only the selected ones, released first.
        ASSERT_EQ(callocs.size(), static_cast<std::size_t>(6 + 3 * element_count));
        // The first six allocations are the per-slot arrays, three with 4-byte items and then
        // three with 8-byte ones. Three more follow for each slot, so six elements give 6 + 3 * 6
        // = 24 in all.
        for (std::size_t i = 0; i < 6; ++i) {
            SCOPED_TRACE("array " + std::to_string(i));
            EXPECT_EQ(IntArg(callocs[i], "count"), element_count);
            EXPECT_EQ(IntArg(callocs[i], "size"), i < 3 ? 4 : 8);
        }
        std::vector<std::string> order =
            vorn_test::OpsAmong({"QX_free_fringe_plot_thickness_data", "SM_calloc"});
        EXPECT_EQ(order.front(), "QX_free_fringe_plot_thickness_data");
        // Checks all six slots though only three are coloured: the node count is filled in when
        // the arrays are made, so unselected slots have it too.
        for (int slot = 0; slot < element_count; ++slot)
            EXPECT_EQ(record->plot_result.node_counts[slot], 3) << "slot " << slot;
    } else {
        EXPECT_TRUE(releases.empty());
        EXPECT_TRUE(callocs.empty());
        EXPECT_EQ(vorn_sandbox::Memory().allocations, allocations);
        EXPECT_EQ(record->plot_capacity, capacity_before);
        // The same pointer means the arrays were kept; equal contents alone would not rule out a
        // release and a new allocation.
        EXPECT_EQ(record->plot_result.values, values_before);
        if (spare_slot) {
            EXPECT_EQ(record->plot_result.elem_tags[count], 4242u);
            EXPECT_EQ(record->plot_result.values[count][1], 42.5);
        }
    }
    EXPECT_EQ(record->plot_result.mesh_tag, mesh_tag_);
    EXPECT_EQ(record->plot_result.elem_count, count);

    // The same selection again fits what is there now.
    double** const values_now = record->plot_result.values;
    int const capacity_now = record->plot_capacity;
    // The trace is started afresh, since in the growing cases the first colouring has already
    // logged a release and allocations that would spoil the checks below.
    StartTrace();
    allocations = vorn_sandbox::Memory().allocations;
    Colour(record);
    EXPECT_TRUE(Calls("QX_free_fringe_plot_thickness_data").empty());
    EXPECT_TRUE(Calls("SM_calloc").empty());
    EXPECT_EQ(vorn_sandbox::Memory().allocations, allocations);
    EXPECT_EQ(record->plot_capacity, capacity_now);
    EXPECT_EQ(record->plot_result.values, values_now);
}

// The selection has three elements, so capacities 0 and 2 are too small and grow to 6, while 3 and
// 5 are enough. The case with exactly 3 pins the boundary: equal must not grow.
INSTANTIATE_TEST_SUITE_P(
    Capacities, RangeColorCapacityTest,
    ::testing::Values(CapacityCase{"fresh_record_grows", std::nullopt, 0},
                      CapacityCase{"capacity_below_count_grows", 2, 2},
                      CapacityCase{"capacity_equal_to_count_reuses", 3, std::nullopt},
                      CapacityCase{"capacity_above_count_reuses", 5, std::nullopt}),
    [](::testing::TestParamInfo<CapacityCase> const& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------------
// Labels and node identities

TEST_F(RangeColorPlotTest, LabelsComeFromPositionsShiftedByTheCounts) {
    // Elements 0-6 lie on face A; element 7, numbered 30, on face B meets them at node 8, whose
    // entries carry label 77 on face A and 12 on face B.
    std::vector<TestTri> tris;
    // Triangle k covers nodes k to k + 2, so the last one, element 6, ends at node 8, the node
    // that element 7 starts from.
    for (int k = 0; k < 7; ++k)
        tris.push_back({face_a_, {k, k + 1, k + 2}, 1.0, {}});
    tris.push_back({face_b_, {8, 9, 10}, 1.0, 30});
    TestRecord desc = vorn_test::range::MakeTriangles(tris);
    int const on_a = desc.Entry(8, face_a_);
    int const on_b = desc.Entry(8, face_b_);
    // The same node gets a different label on each face, so a lookup that ignores the face gives a
    // wrong node label below.
    desc.desc.entries[static_cast<std::size_t>(on_a)].label = 77;
    desc.desc.entries[static_cast<std::size_t>(on_b)].label = 12;
    desc.desc.owner_tag = owner_;
    // The counts are set far from the real eight elements and eleven nodes, which makes the shift
    // visible in each label. They must be in place before `Build`.
    desc.desc.element_count = 500;
    desc.desc.node_count = 300;
    QX_THICKNESS_data_s* record = Build(desc.desc);
    ASSERT_NO_FATAL_FAILURE(BuildRangeMeshOf(record, {7, 6}));

    Colour(record);
    ZD_SF_mesh_elem_node_result_s const& plot = record->plot_result;
    EXPECT_EQ(plot.mesh_tag, mesh_tag_);
    ASSERT_EQ(plot.elem_count, 2);
    // Element count plus position plus one: 500 + 7 + 1 = 508, and 507 for element 6. The number
    // 30 given to element 7 plays no part, nor does its slot in the selection.
    EXPECT_EQ(plot.elem_labels[0], 508);
    EXPECT_EQ(plot.elem_labels[1], 507);
    for (int i = 0; i < 2; ++i) {
        int const k = elems_[static_cast<std::size_t>(i)];
        unsigned int const face = k == 7 ? face_b_ : face_a_;
        SCOPED_TRACE("slot " + std::to_string(i));
        EXPECT_EQ(plot.elem_tags[i], elem_tags_[static_cast<std::size_t>(i)]);
        EXPECT_EQ(plot.node_counts[i], 3);
        for (int j = 0; j < 3; ++j) {
            SCOPED_TRACE("node " + std::to_string(j));
            // The entry is looked up by node and by the element's own face. Tag, label and value
            // must all come from that one entry.
            QX_NODE_FACE_ENTRY_s const* entry =
                vorn_sandbox::EntryAt(record, desc.Entry(record->elements[k].nodes[j], face));
            ASSERT_NE(entry, nullptr);
            EXPECT_NE(entry->range_node_tag, 0u);
            EXPECT_EQ(plot.node_tags[i][j], entry->range_node_tag);
            EXPECT_EQ(plot.node_labels[i][j], 300 + entry->label);
            EXPECT_EQ(plot.values[i][j], entry->result->thickness);
        }
    }
    // Node 8 of element 7 is its face B entry, of element 6 its face A entry.
    EXPECT_EQ(plot.node_labels[0][0], 312);
    EXPECT_EQ(plot.node_labels[1][2], 377);
    // One node shared by two faces has a separate range node for each, so elements on different
    // faces do not share it in the range mesh.
    EXPECT_NE(plot.node_tags[0][0], plot.node_tags[1][2]);
}

// ---------------------------------------------------------------------------------------------
// The decoration

TEST_F(RangeColorPlotTest, DecorationIsMadeOnTheOwnerObjectAndShownOnTheRangeMesh) {
    unsigned int const rm_part = vorn_sandbox::AddObject(Kind::Part);
    // Done before the mesh is built, so that the mesh belongs to this part while the decoration
    // belongs to `owner_`; the two owner checks below then cannot pass by mixing them up.
    vorn_sandbox::SetRmPart(work_part_, rm_part);
    QX_THICKNESS_data_s* record = Build(SixTriangles().desc);
    ASSERT_NO_FATAL_FAILURE(BuildRangeMeshOf(record, {2, 0, 4}));

    StartTrace();
    Colour(record);
    // The owner is the record's object itself; the current part plays no part, and nothing old
    // is taken off the new mesh.
    EXPECT_TRUE(Calls("PART_ask_rm_part_of_part").empty());
    EXPECT_TRUE(Calls("UPDATE_log_entity_to_delete").empty());
    auto made = Calls("ColorByElNodeDecorFactory::Object");
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(IntArg(made[0], "owner"), owner_);
    EXPECT_EQ(IntArg(made[0], "count"), 3);
    EXPECT_EQ(RealArg(made[0], "scale"), 1.0);
    EXPECT_EQ(Calls("SetDecor").size(), 1u);

    auto mesh = vorn_sandbox::View(mesh_tag_);
    ASSERT_TRUE(mesh.has_value());
    EXPECT_EQ(mesh->owner, rm_part);
    ASSERT_TRUE(mesh->render.has_value());
    // Reached through the mesh's render data and not through the factory call, so this also shows
    // that the new decoration is the one attached.
    auto decor = vorn_sandbox::View(mesh->render->decor);
    ASSERT_TRUE(decor.has_value());
    EXPECT_EQ(decor->kind, Kind::Decoration);
    EXPECT_EQ(decor->owner, owner_);
    EXPECT_EQ(decor->scale, 1.0);

    // It holds what the colour data held, slot by slot.
    ZD_SF_mesh_elem_node_result_s const& plot = record->plot_result;
    ASSERT_EQ(decor->entries.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE("slot " + std::to_string(i));
        EXPECT_EQ(decor->entries[i].elem, elem_tags_[i]);
        EXPECT_THAT(decor->entries[i].nodes,
                    ::testing::ElementsAreArray(plot.node_tags[i], plot.node_tags[i] + 3));
        EXPECT_THAT(decor->entries[i].values,
                    ::testing::ElementsAreArray(plot.values[i], plot.values[i] + 3));
    }
}

TEST_F(RangeColorPlotTest, WithoutAMeshToShowItTheDecorationStaysUnattached) {
    struct Case {
        char const* name;
        bool render_mesh;
        bool delete_mesh;
    };
    // Two ways to have nothing to attach to: the mesh is built without render data, or it is built
    // normally and deleted before colouring.
    for (Case const& c : {Case{"mesh without render mesh", false, false},
                          Case{"mesh no longer there", true, true}}) {
        SCOPED_TRACE(c.name);
        // Set anew in each round, because the second case needs the render mesh that the first one
        // switched off.
        vorn_sandbox::Config().render_mesh = c.render_mesh;
        QX_THICKNESS_data_s* record = Build(SixTriangles().desc);
        ASSERT_NO_FATAL_FAILURE(BuildRangeMeshOf(record, {1, 3}));
        if (c.delete_mesh) vorn_sandbox::DeleteNow(mesh_tag_);
        // Counted anew in each round, since the first round's decoration may still be live; only
        // the increase of one matters.
        std::size_t const decorations = vorn_sandbox::CountLive(Kind::Decoration);

        StartTrace();
        Colour(record);
        EXPECT_EQ(Calls("ColorByElNodeDecorFactory::Object").size(), 1u);
        EXPECT_EQ(vorn_sandbox::CountLive(Kind::Decoration), decorations + 1);
        EXPECT_TRUE(Calls("SetDecor").empty());
        // The colour data is filled even so, and keeps the tag it was given though in the second
        // case that mesh is gone.
        EXPECT_EQ(record->plot_result.mesh_tag, mesh_tag_);
        EXPECT_EQ(record->plot_result.elem_count, 2);
    }
}

}  // namespace
