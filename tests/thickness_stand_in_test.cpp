// Tests of the thickness-analysis stand-in: the record it builds and releases, its lookups, the
// range selection with property 64, node tags and labels, the release of result arrays and the
// display switch.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "krv_system.h"
#include "qx_thickness.h"
#include "test_support.h"

namespace vorn_test {
namespace {

using vorn_sandbox::ElementDesc;
using vorn_sandbox::EntryDesc;
using vorn_sandbox::ResultDesc;

// The tests read these tags as plain distinct keys; 0 and 999 are used elsewhere as tags that no
// element carries.
constexpr unsigned int kFaceA = 501;
constexpr unsigned int kFaceB = 502;
constexpr unsigned int kFaceC = 503;

// Builds one triangle from node indices. The id stays 0 here because `Desc` numbers the elements
// afterwards; passing `std::nullopt` gives an element without a thickness result.
ElementDesc Element(unsigned int face, int a, int b, int c, std::optional<ResultDesc> result) {
    ElementDesc element;
    element.id = 0;
    element.face = face;
    element.nodes[0] = a;
    element.nodes[1] = b;
    element.nodes[2] = c;
    element.result = result;
    return element;
}

// The entry's own thickness is 1.0 plus the node index, so node 3 gets 4.0 on whichever face it
// lies. A label of 0 means "not labelled yet", which `QX_assign_mesh_nodes_info` relies on.
EntryDesc Entry(int node, unsigned int face, int label = 0) {
    EntryDesc entry;
    entry.node = node;
    entry.face = face;
    entry.label = label;
    entry.result = {0, 1.0 + node};
    return entry;
}

/// Five nodes, two faces sharing nodes 1 and 2, and a third face of one element. Element
/// thicknesses: 1, 2, 3, 4 (face A: 0 and 1; face B: 2 and 3), element 4 (face C) has none.
class ThicknessTest : public SandboxTest {
protected:
    // The tests address entries by position, so the order of the three entry loops matters: 0 to 4
    // are face A (nodes 0 to 4), 5 to 8 are face B (nodes 1 to 4), 9 to 11 are face C (nodes 0, 3,
    // 4). Inserting an entry anywhere but at the end shifts the indices that the tests expect.
    RecordDesc Desc() const {
        RecordDesc desc;
        desc.nodes.resize(5);
        // Each result is an id followed by a thickness. Thickness is the element index plus 1.0,
        // so a range such as 2.0 to 3.0 translates directly to elements 1 and 2.
        desc.elements = {Element(kFaceA, 0, 1, 2, ResultDesc{0, 1.0}),
                         Element(kFaceA, 1, 2, 3, ResultDesc{1, 2.0}),
                         Element(kFaceB, 1, 2, 4, ResultDesc{2, 3.0}),
                         Element(kFaceB, 2, 4, 3, ResultDesc{3, 4.0}),
                         Element(kFaceC, 0, 3, 4, std::nullopt)};
        // Ids run from 10 to 14, which keeps an element's id distinct from its index; a mix-up of
        // the two would show.
        for (int i = 0; i < 5; ++i)
            desc.elements[static_cast<std::size_t>(i)].id = 10 + i;
        // Node 0 on face A stays unlabelled while nodes 1 to 4 get 41 to 44, giving the labelling
        // test both cases on one face.
        for (int node = 0; node < 5; ++node)
            desc.entries.push_back(Entry(node, kFaceA, node == 0 ? 0 : 40 + node));
        // Node 0 is left out because no element of face B uses it; the lookup test depends on that
        // gap.
        for (int node : {1, 2, 3, 4})
            desc.entries.push_back(Entry(node, kFaceB));
        for (int node : {0, 3, 4})
            desc.entries.push_back(Entry(node, kFaceC));
        return desc;
    }

    /// Runs the selection over `faces` with both intervals `lower`..`upper`.
    static std::vector<int> Select(QX_THICKNESS_data_s* record, std::vector<unsigned int> faces,
                                   double lower, double upper, int& found, std::vector<int>& list) {
        // `found` is both input and output: new elements go in behind the first `found` entries of
        // `list`. The caller must set it before the first call and keep it, with the same list, to
        // continue a selection. The list needs room for what the record's element count allows.
        QX_get_elements_in_range(record, static_cast<int>(faces.size()), faces.data(), lower, upper,
                                 lower, upper, &found, list.data());
        return std::vector<int>(list.begin(), list.begin() + found);
    }
};

TEST_F(ThicknessTest, RecordHoldsTheDescriptionAndDefaultFaceTable) {
    RecordDesc desc = Desc();
    // The stated node count may differ from the five nodes described; the record reports 300 as
    // given, while the element count still follows the five elements.
    desc.node_count = 300;
    desc.plot_element_total = 9;
    // An unmapped face keeps its row in the face table, so `faces[2]` is still face C, but looking
    // it up gives null.
    desc.unmapped_faces = {kFaceC};
    desc.face_elements[kFaceB] = {3, 2};
    QX_THICKNESS_data_s* record = Build(desc);

    EXPECT_EQ(record->node_count, 300);
    EXPECT_EQ(record->element_count, 5);
    EXPECT_EQ(record->plot_element_total, 9);
    ASSERT_EQ(record->face_count, 3);
    EXPECT_EQ(record->faces[0].face_tag, kFaceA);
    EXPECT_EQ(record->faces[2].face_tag, kFaceC);
    EXPECT_EQ(record->elements[3].id, 13);
    EXPECT_EQ(record->elements[4].result, nullptr);
    ASSERT_NE(record->elements[2].result, nullptr);
    EXPECT_EQ(record->elements[2].result->thickness, 3.0);

    QX_FACE_MESH_INFO_s* a = vorn_sandbox::FaceInfo(record, kFaceA);
    QX_FACE_MESH_INFO_s* b = vorn_sandbox::FaceInfo(record, kFaceB);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Without an override the face's elements are listed in ascending index order; face B below
    // shows the overridden order 3, 2 kept as given.
    EXPECT_EQ(std::vector<int>(a->elems, a->elems + a->elem_count), (std::vector<int>{0, 1}));
    EXPECT_EQ(std::vector<int>(b->elems, b->elems + b->elem_count), (std::vector<int>{3, 2}));
    EXPECT_EQ(a->mesh_tag, 0u);
    EXPECT_EQ(vorn_sandbox::FaceInfo(record, kFaceC), nullptr);
    // Five entries for face A, four for face B and three for face C.
    EXPECT_EQ(vorn_sandbox::EntryCount(record), 12);
    for (int i = 0; i < vorn_sandbox::EntryCount(record); ++i)
        ASSERT_NE(vorn_sandbox::EntryAt(record, i)->result, nullptr) << "entry " << i;
}

TEST_F(ThicknessTest, FindKeyLooksFacesUpInTheMap) {
    RecordDesc desc = Desc();
    desc.unmapped_faces = {kFaceB};
    QX_THICKNESS_data_s* record = Build(desc);
    QX_FACE_MESH_INFO_s* info = nullptr;
    unsigned int face = kFaceA;
    EXPECT_TRUE(QX_find_key(record->face_map, &face, &info));
    EXPECT_EQ(info, vorn_sandbox::FaceInfo(record, kFaceA));
    // Face B has elements in the record but was kept out of the map, so it must fail just like the
    // tags 0 and 999 that exist nowhere.
    for (unsigned int missing : {kFaceB, 0u, 999u}) {
        SCOPED_TRACE(missing);
        info = nullptr;
        face = missing;
        EXPECT_FALSE(QX_find_key(record->face_map, &face, &info));
        EXPECT_EQ(info, nullptr) << "nothing stored when not found";
    }
    // A null map counts as "not found" rather than being dereferenced.
    KRV::QXIntToPtrMap* no_map = nullptr;
    face = kFaceA;
    EXPECT_FALSE(QX_find_key(no_map, &face, &info));
}

TEST_F(ThicknessTest, NodeFaceEntryIsTheNodesEntryForThatFace) {
    QX_THICKNESS_data_s* record = Build(Desc());
    auto entry = [&](int node, unsigned int face) {
        // Starts from a non-null marker so that a null result proves the call wrote it. This
        // differs from `QX_find_key`, which leaves the output alone when nothing is found.
        QX_NODE_FACE_ENTRY_s* found = reinterpret_cast<QX_NODE_FACE_ENTRY_s*>(1);
        QX_node_get_node_face_entry(record, node, face, &found);
        return found;
    };
    EXPECT_EQ(entry(3, kFaceA), vorn_sandbox::EntryAt(record, 3));
    // Face B's entries start at index 5 with node 1, so node 3 is at 7; face C's start at 9 with
    // node 0, so node 3 is at 10.
    EXPECT_EQ(entry(3, kFaceB), vorn_sandbox::EntryAt(record, 7));
    EXPECT_EQ(entry(3, kFaceC), vorn_sandbox::EntryAt(record, 10));
    EXPECT_EQ(entry(3, kFaceC)->node, 3);
    EXPECT_EQ(entry(3, kFaceC)->face_tag, kFaceC);
    EXPECT_EQ(entry(0, kFaceB), nullptr) << "node 0 is not on face B";
    // Node 5 is one past the last node and -1 is below the first; both yield null, as does face
    // tag 0 below.
    EXPECT_EQ(entry(5, kFaceA), nullptr);
    EXPECT_EQ(entry(-1, kFaceA), nullptr);
    EXPECT_EQ(entry(2, 0), nullptr);
}

TEST_F(ThicknessTest, RangeSelectionFollowsFaceAndElementOrderAndMarksProperty64) {
    RecordDesc desc = Desc();
    desc.face_elements[kFaceB] = {3, 2};
    QX_THICKNESS_data_s* record = Build(desc);
    // The -7 filler is no element index, so a slot still holding it was not written.
    std::vector<int> list(5, -7);
    int found = 0;

    // Face B comes first with its overridden order: element 3 (4.0, on the upper bound), then 2
    // (3.0). Face A adds element 1 (2.0); element 0 at 1.0 lies below 1.5.
    EXPECT_EQ(Select(record, {kFaceB, kFaceA}, 1.5, 4.0, found, list), (std::vector<int>{3, 2, 1}));
    for (int k : {1, 2, 3})
        EXPECT_TRUE(vorn_sandbox::ElementProperty(record, k, 64)) << "element " << k;
    EXPECT_FALSE(vorn_sandbox::ElementProperty(record, 0, 64));

    // A second range that overlaps the first appends only what is new, behind it.
    EXPECT_EQ(Select(record, {kFaceA, kFaceB, kFaceC}, 0.0, 10.0, found, list),
              (std::vector<int>{3, 2, 1, 0}))
        << "element 4 has no result of its own";
    EXPECT_EQ(list[4], -7);

    // The temporary vector lives until the end of the full expression, so its data pointer is
    // valid for the whole call. Elements 1 and 2 lose the property, element 3 keeps it.
    QX_elem_set_prop_on_off(record, 2, std::vector<int>{1, 2}.data(), 64, 0);
    EXPECT_FALSE(vorn_sandbox::ElementProperty(record, 1, 64));
    EXPECT_TRUE(vorn_sandbox::ElementProperty(record, 3, 64));
}

TEST_F(ThicknessTest, RangeSelectionLimits) {
    struct Case {
        char const* name;
        // An element must lie within `lower`..`upper` and within `range_min`..`range_max`. For
        // limits 0 to 10 with range 3.5 to 10, thicknesses 1, 2 and 3 fail the second interval and
        // element 3 at 4.0 remains.
        double lower, upper, range_min, range_max;
        std::vector<int> expected;
    };
    // Ordered comparisons with a NaN are false, so a NaN bound must select nothing rather than let
    // everything through.
    double const nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<Case> const cases = {
        {"bounds are inclusive", 2.0, 3.0, 2.0, 3.0, {1, 2}},
        {"both intervals apply", 0.0, 10.0, 3.5, 10.0, {3}},
        {"limits narrower than the range", 2.5, 3.5, 0.0, 10.0, {2}},
        {"empty interval", 3.0, 2.0, 0.0, 10.0, {}},
        {"not a number selects nothing", nan, 10.0, 0.0, 10.0, {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new record, so property 64 marks left by one case cannot influence the
        // next. Storing it in `record_` leaves the last one to the fixture's tear-down.
        vorn_sandbox::ReleaseRecord(record_);
        record_ = vorn_sandbox::BuildRecord(Desc());
        std::vector<unsigned int> faces = {kFaceA, kFaceB};
        std::vector<int> list(5, 0);
        int found = 0;
        // Called directly because `Select` passes the same bounds for both intervals, and these
        // cases need them to differ.
        QX_get_elements_in_range(record_, 2, faces.data(), c.lower, c.upper, c.range_min,
                                 c.range_max, &found, list.data());
        EXPECT_EQ(std::vector<int>(list.begin(), list.begin() + found), c.expected);
    }
}

TEST_F(ThicknessTest, RangeSelectionSkipsInvalidResultsAndNeverOverfillsTheList) {
    RecordDesc desc = Desc();
    // A result that is present but has the id -1 is treated as invalid, so element 1 is skipped
    // although its thickness of 2.0 is in range.
    desc.elements[1].result->id = -1;
    desc.element_count = 2;  // the list holds two entries
    QX_THICKNESS_data_s* record = Build(desc);
    // One slot more than the record's element count of 2, so a write past the limit lands in the
    // third slot and shows up as a changed -7.
    std::vector<int> list(3, -7);
    int found = 0;
    // Face A gives element 0 and skips 1; face B gives element 2, which fills the list, so element
    // 3 is dropped although it is in range. The unknown face 999 contributes nothing.
    EXPECT_EQ(Select(record, {kFaceA, kFaceB, 999}, 0.0, 10.0, found, list),
              (std::vector<int>{0, 2}));
    EXPECT_EQ(list[2], -7);
    EXPECT_FALSE(vorn_sandbox::ElementProperty(record, 3, 64)) << "not appended, not marked";

    // Back to zero, since a list already counted as full would accept nothing and hide whether the
    // null arguments are handled.
    found = 0;
    QX_get_elements_in_range(record, 2, nullptr, 0.0, 10.0, 0.0, 10.0, &found, list.data());
    std::vector<unsigned int> faces = {kFaceB};
    QX_get_elements_in_range(record, 1, faces.data(), 0.0, 10.0, 0.0, 10.0, &found, nullptr);
    EXPECT_EQ(found, 0);
}

TEST_F(ThicknessTest, FacePropertyTwoStartsOnAndIsSwitchedPerFace) {
    QX_THICKNESS_data_s* record = Build(Desc());
    EXPECT_TRUE(vorn_sandbox::FaceProperty(record, kFaceA, 2));
    unsigned int face = kFaceA;
    QX_face_set_prop_on_off(record, 1, &face, 2, 0);
    EXPECT_FALSE(vorn_sandbox::FaceProperty(record, kFaceA, 2));
    EXPECT_TRUE(vorn_sandbox::FaceProperty(record, kFaceB, 2));
    // Looks at the raw field: property 2 is held in the bit with the value 2.
    EXPECT_EQ(record->faces[0].props & 2u, 0u);
    vorn_sandbox::SetFaceProperty(record, kFaceA, 2, 1);
    EXPECT_TRUE(vorn_sandbox::FaceProperty(record, kFaceA, 2));
}

TEST_F(ThicknessTest, InitRangeNodeTagsClearsTheEntriesOfEachElementsOwnFace) {
    QX_THICKNESS_data_s* record = Build(Desc());
    // Gives each entry a distinct non-zero tag first, so that a zero afterwards can come only from
    // the call under test.
    for (int i = 0; i < vorn_sandbox::EntryCount(record); ++i)
        vorn_sandbox::EntryAt(record, i)->range_node_tag = 1000u + static_cast<unsigned int>(i);
    int elems[] = {2};  // face B, nodes 1, 2, 4
    QX_init_range_mesh_nodetags(record, 1, elems);
    for (int i = 0; i < vorn_sandbox::EntryCount(record); ++i) {
        QX_NODE_FACE_ENTRY_s const* entry = vorn_sandbox::EntryAt(record, i);
        // Clears entries 5, 6 and 8. Entry 7 survives because node 3 is not in element 2, and the
        // face A entries of the shared nodes 1 and 2 survive because the element belongs to face
        // B.
        bool cleared = entry->face_tag == kFaceB && entry->node != 3;
        EXPECT_EQ(entry->range_node_tag == 0, cleared) << "entry " << i;
    }
}

TEST_F(ThicknessTest, AssignNodesInfoLabelsOnlyUnlabelledEntries) {
    QX_THICKNESS_data_s* record = Build(Desc());
    QX_assign_mesh_nodes_info(record);
    // New labels are the node index plus one: node 0 gets 1, and node 4 on face B gets 5, although
    // the same node already has label 44 on face A.
    EXPECT_EQ(vorn_sandbox::EntryAt(record, 0)->label, 1) << "node 0, unlabelled";
    EXPECT_EQ(vorn_sandbox::EntryAt(record, 3)->label, 43) << "labelled before";
    EXPECT_EQ(vorn_sandbox::EntryAt(record, 8)->label, 5) << "node 4 on face B";
}

TEST_F(ThicknessTest, FreeReleasesSlotsAndTopLevelArraysAndAcceptsNothing) {
    ZD_SF_mesh_elem_node_result_s result{};
    result.elem_count = 2;
    result.elem_tags = static_cast<unsigned int*>(SM_calloc(2, sizeof(unsigned int)));
    result.node_tags = static_cast<unsigned int**>(SM_calloc(2, sizeof(unsigned int*)));
    result.values = static_cast<double**>(SM_calloc(2, sizeof(double*)));
    for (int i = 0; i < 2; ++i) {
        result.node_tags[i] = static_cast<unsigned int*>(SM_calloc(3, sizeof(unsigned int)));
        result.values[i] = static_cast<double*>(SM_calloc(3, sizeof(double)));
    }
    // Three top-level arrays plus two inner arrays for each of the two slots.
    ASSERT_EQ(vorn_sandbox::Memory().outstanding, 7u);
    QX_free_fringe_plot_thickness_data(2, &result);
    EXPECT_EQ(vorn_sandbox::Memory().outstanding, 0u);
    EXPECT_EQ(result.elem_tags, nullptr);
    EXPECT_EQ(result.node_tags, nullptr);
    EXPECT_EQ(result.values, nullptr);
    EXPECT_EQ(result.elem_count, 2) << "counts are the caller's";

    // The pointers are null after the first release, so a repeated call is harmless even with a
    // count of 5. The release counter staying at 7 shows that none of these three calls released
    // anything.
    QX_free_fringe_plot_thickness_data(0, &result);
    QX_free_fringe_plot_thickness_data(5, &result);
    QX_free_fringe_plot_thickness_data(3, nullptr);
    EXPECT_EQ(vorn_sandbox::Memory().releases, 7u);
}

TEST_F(ThicknessTest, ReleaseRecordTakesThePlugInsArraysToo) {
    RecordDesc desc = Desc();
    desc.filler = vorn_sandbox::FillerDesc{};
    desc.filler->nodes.resize(4);
    desc.filler->elements.resize(1);
    QX_THICKNESS_data_s* record = Build(desc);
    // Leaves `node_tags` unset, so the release must also cope with a result whose arrays are only
    // partly allocated.
    auto allocate = [](ZD_SF_mesh_elem_node_result_s& result, int slots) {
        result.elem_tags = static_cast<unsigned int*>(SM_calloc(slots, 4));
        result.values = static_cast<double**>(SM_calloc(slots, sizeof(double*)));
        for (int i = 0; i < slots; ++i)
            result.values[i] = static_cast<double*>(SM_calloc(3, sizeof(double)));
    };
    // Four slots are allocated but one is in use. Releasing by `elem_count` would leave three
    // inner value arrays behind, which the tear-down's outstanding check would report; the
    // capacity tells the release how many there are.
    record->plot_capacity = 4;
    record->plot_result.elem_count = 1;  // fewer in use than allocated
    allocate(record->plot_result, 4);
    record->filler_result.elem_count = 1;
    allocate(record->filler_result, 1);
    record->range_elements = static_cast<int*>(SM_calloc(5, sizeof(int)));
    record->range_elem_tags = static_cast<unsigned int*>(SM_calloc(5, sizeof(unsigned int)));
    EXPECT_EQ(record->filler.node_count, 4u);
    EXPECT_EQ(record->filler.elem_count, 1);
    // The fixture's tear-down releases the record and finds nothing outstanding.
}

TEST_F(ThicknessTest, DisplaySwitchRecordsMeshesAndIgnoresTagZero) {
    StartTrace();
    QX_turn_mesh_display_onff(0, 1, 1);
    QX_turn_mesh_display_onff(77, 0, 0);
    // -1 stands for a mesh that was not switched, as opposed to 0 for off and 1 for on; tag 0
    // stays at -1 even though it was switched on above.
    EXPECT_EQ(vorn_sandbox::DisplayState(0), -1);
    EXPECT_EQ(vorn_sandbox::DisplayState(77), 0);
    QX_turn_mesh_display_onff(77, 1, 1);
    EXPECT_EQ(vorn_sandbox::DisplayState(77), 1);
    EXPECT_EQ(vorn_sandbox::DisplayState(78), -1);
    EXPECT_EQ(Calls("QX_turn_mesh_display_onff").size(), 3u) << "tag 0 is traced all the same";
    EXPECT_EQ(IntArg(Calls("QX_turn_mesh_display_onff")[0], "flag"), 1);
    vorn_sandbox::Reset();
    EXPECT_EQ(vorn_sandbox::DisplayState(77), -1) << "a fresh sandbox has no switched mesh";
    EXPECT_EQ(QX_GetNewColorIndex(15), 115);
}

TEST_F(ThicknessTest, OperationsAreTracedWithTheirArguments) {
    QX_THICKNESS_data_s* record = Build(Desc());
    std::vector<unsigned int> faces = {kFaceA, 999};
    std::vector<int> list(5, 0);
    int found = 0;
    QX_FACE_MESH_INFO_s* info = nullptr;
    QX_NODE_FACE_ENTRY_s* entry = nullptr;
    // Tracing starts after the build, so the trace holds just the six calls below and can be read
    // by index.
    StartTrace();
    QX_find_key(record->face_map, &faces[0], &info);
    QX_node_get_node_face_entry(record, 2, kFaceA, &entry);
    // The overlap of 0.5 to 9.0 and 1.0 to 2.0 selects elements 0 and 1, both on an inclusive
    // bound. `found` is then 2, and the next two calls work on that list.
    QX_get_elements_in_range(record, 2, faces.data(), 0.5, 9.0, 1.0, 2.0, &found, list.data());
    QX_elem_set_prop_on_off(record, found, list.data(), 64, 0);
    QX_init_range_mesh_nodetags(record, found, list.data());
    QX_GetNewColorIndex(8);

    auto const& trace = vorn_sandbox::Trace();
    // Must be a fatal check: the indexed reads below would run past the end of a shorter trace.
    ASSERT_EQ(trace.size(), 6u);
    EXPECT_EQ(trace[0].op, "QX_find_key");
    EXPECT_EQ(IntArg(trace[0], "face"), kFaceA);
    EXPECT_EQ(IntArg(trace[1], "node"), 2);
    EXPECT_EQ(IntArg(trace[1], "face"), kFaceA);
    EXPECT_EQ(trace[2].op, "QX_get_elements_in_range");
    // The face list is traced as passed, including 999, which matches no face. `std::get` throws
    // if the argument was stored as another type.
    EXPECT_EQ(std::get<std::vector<std::int64_t>>(trace[2].args.at(0).second),
              (std::vector<std::int64_t>{kFaceA, 999}));
    EXPECT_EQ(RealArg(trace[2], "upper"), 9.0);
    EXPECT_EQ(RealArg(trace[2], "range_min"), 1.0);
    // The count as it stood on entry, recorded before the call raised it to 2.
    EXPECT_EQ(IntArg(trace[2], "found_before"), 0);
    EXPECT_EQ(std::get<std::vector<std::int64_t>>(trace[3].args.at(0).second),
              (std::vector<std::int64_t>{0, 1}));
    EXPECT_EQ(IntArg(trace[3], "prop"), 64);
    EXPECT_EQ(trace[4].op, "QX_init_range_mesh_nodetags");
    EXPECT_EQ(IntArg(trace[5], "n"), 8);
}

}  // namespace
}  // namespace vorn_test
