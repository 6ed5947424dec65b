// The filler mesh from end to end: its input checks, the colour data of its quadrilaterals, the
// decoration made on the record's owner, the release of the colour data, and what a later call that
// makes no new mesh shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "krv_system.h"
#include "mesh_build_test_support.h"
#include "no/ind/filler_mesh.h"
#include "qx_thickness_cae.h"
#include "test_support.h"

namespace vorn_test {
namespace {

using vorn_sandbox::Config;
using vorn_sandbox::FaultKind;
using vorn_sandbox::Kind;

// Starts each test on a record with two quadrilaterals that share an edge. Most tests go through
// the driver, which checks the filler block, builds the mesh and stores its tag, then releases old
// colour data, fills it anew, decorates the mesh, releases the data again and shows the mesh. The
// record carries the mesh tag, the node tags and the colour data from one call to the next, so the
// tests also run the driver twice or spoil the record in between.
class FillerMeshTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        tags_ = AddMeshObjects();
        Build(FillerRecord(tags_));
    }

    // A reference into the current record: changes through it are the input of the next build, and
    // it must be fetched again once the record is replaced.
    QX_FILLER_data_s& Filler() { return record_->filler; }

    /// The display node tags that element `e`'s four nodes should carry, in node order.
    std::vector<unsigned int> ElementNodeTags(int e) {
        std::vector<unsigned int> tags;
        // An element holds positions in the node array, not tags or labels, so each corner takes
        // one step through that array. The tags are read at the time of the call, so this is of
        // use only after a build.
        for (int j = 0; j < 4; ++j)
            tags.push_back(Filler().nodes[Filler().elems[e].nodes[j]].tag);
        return tags;
    }

    /// The calls of `QX_turn_mesh_display_onff` as {tag, on, flag}.
    static std::vector<std::vector<std::int64_t>> DisplaySwitches() {
        // Kept in call order, so a comparison also proves that hiding came before showing.
        std::vector<std::vector<std::int64_t>> switches;
        for (TraceEntry const& call : Calls("QX_turn_mesh_display_onff"))
            switches.push_back({IntArg(call, "tag"), IntArg(call, "on"), IntArg(call, "flag")});
        return switches;
    }

    /// Leaves `slots` slots of stale colour data in `filler_result`, as an interrupted earlier
    /// colour step would.
    void LeaveStaleFillerResult(int slots) {
        ZD_SF_mesh_elem_node_result_s& result = record_->filler_result;
        // The release is traced with this count as its number of slots, so it has to match the
        // arrays made below.
        result.elem_count = slots;
        // All blocks come from SM_calloc so that the memory count includes them. Three slots make
        // 15 blocks: six arrays over the slots and three more in each slot.
        result.elem_tags = static_cast<unsigned int*>(SM_calloc(slots, 4));
        result.elem_labels = static_cast<int*>(SM_calloc(slots, 4));
        result.node_counts = static_cast<int*>(SM_calloc(slots, 4));
        result.node_tags = static_cast<unsigned int**>(SM_calloc(slots, sizeof(void*)));
        result.node_labels = static_cast<int**>(SM_calloc(slots, sizeof(void*)));
        result.values = static_cast<double**>(SM_calloc(slots, sizeof(void*)));
        for (int i = 0; i < slots; ++i) {
            // Four nodes in each slot, as for a quadrilateral; the three inner arrays have the
            // same length.
            result.node_counts[i] = 4;
            result.node_tags[i] = static_cast<unsigned int*>(SM_calloc(4, 4));
            result.node_labels[i] = static_cast<int*>(SM_calloc(4, 4));
            result.values[i] = static_cast<double*>(SM_calloc(4, 8));
        }
    }

    MeshTags tags_;
};

TEST_F(FillerMeshTest, EmptyOrMissingFillerBlockDoesNothingAtAll) {
    struct Case {
        char const* name;
        void (*apply)(QX_FILLER_data_s&);
    };
    // Each case spoils one condition and leaves the other three in order, so no check can hide
    // behind another.
    Case const cases[] = {
        {"no nodes", [](QX_FILLER_data_s& f) { f.node_count = 0; }},
        {"no elements", [](QX_FILLER_data_s& f) { f.elem_count = 0; }},
        {"null node array", [](QX_FILLER_data_s& f) { f.nodes = nullptr; }},
        {"null element array", [](QX_FILLER_data_s& f) { f.elems = nullptr; }},
    };
    Config().design_in_context = true;
    vorn_sandbox::SetEmphasis(true);
    unsigned int const next_tag = vorn_sandbox::NextTag();
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy of the struct only: the arrays are not copied, but their pointers are kept, so a
        // case that nulls one does not lose the array.
        QX_FILLER_data_s const kept = Filler();
        c.apply(Filler());
        StartTrace();
        // The driver returns 0 for an empty block too, so the result does not tell a caller
        // whether a mesh was made.
        EXPECT_EQ(QX_CreateFillerMeshDriver(record_), 0);
        EXPECT_EQ(Ops(), std::vector<std::string>{}) << "not even the current part is asked for";
        Filler() = kept;
    }
    EXPECT_EQ(vorn_sandbox::NextTag(), next_tag);
    EXPECT_EQ(Filler().mesh_tag, 0u);
}

TEST_F(FillerMeshTest, BuildChecksItsInputBeforeChangingAnything) {
    struct Case {
        char const* name;
        // The owner is a separate argument of the build, so a case gets it by reference next to
        // the block.
        void (*apply)(QX_FILLER_data_s&, unsigned int& owner);
        bool null_block;
    };
    Case const cases[] = {
        {"no filler block", [](QX_FILLER_data_s&, unsigned int&) {}, true},
        {"owner tag 0", [](QX_FILLER_data_s&, unsigned int& owner) { owner = 0; }, false},
        {"no nodes", [](QX_FILLER_data_s& f, unsigned int&) { f.node_count = 0; }, false},
        {"no elements", [](QX_FILLER_data_s& f, unsigned int&) { f.elem_count = 0; }, false},
        {"null node array", [](QX_FILLER_data_s& f, unsigned int&) { f.nodes = nullptr; }, false},
        {"null element array", [](QX_FILLER_data_s& f, unsigned int&) { f.elems = nullptr; },
         false},
    };
    // With an rm part the owner tag would not be needed, yet a 0 owner still stops the build.
    vorn_sandbox::SetRmPart(work_part_, tags_.rm_part);
    Config().design_in_context = true;
    vorn_sandbox::SetRmPart(root_part_, tags_.rm_part);
    // Starts with emphasis on, so that a build which touched it before its checks would show.
    vorn_sandbox::SetEmphasis(true);
    unsigned int const next_tag = vorn_sandbox::NextTag();
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        QX_FILLER_data_s const kept = Filler();
        // Read anew for each case, so the 0 set by one case does not reach the next.
        unsigned int owner = record_->owner_tag;
        c.apply(Filler(), owner);
        StartTrace();
        // Called directly, not through the driver, whose own check of the block would end the
        // empty cases before the build saw them.
        vorn_cae::BuildFillerMesh(c.null_block ? nullptr : &Filler(), owner);
        auto const trace = vorn_sandbox::Trace();
        for (char const* op : {"SetWorkPartEmphasis", "PART_ask_rm_part_of_part",
                               "TransMeshFactory::object", "QX_turn_mesh_display_onff"})
            EXPECT_EQ(CountOp(trace, op), 0) << op;
        EXPECT_TRUE(vorn_sandbox::Emphasis());
        EXPECT_EQ(vorn_sandbox::NextTag(), next_tag);
        // Puts back counts and array pointers before the next case spoils something else.
        Filler() = kept;
        EXPECT_EQ(Filler().mesh_tag, 0u);
    }
}

TEST_F(FillerMeshTest, DriverBuildsColoursByThicknessAndShowsTheMesh) {
    // The mesh goes to the rm part; the decoration is made on the record's owner all the same.
    vorn_sandbox::SetRmPart(work_part_, tags_.rm_part);
    // Taken before the driver runs; the same number at the end means that all colour data was
    // given back.
    std::size_t const outstanding = vorn_sandbox::Memory().outstanding;
    StartTrace();
    EXPECT_EQ(QX_CreateFillerMeshDriver(record_), 0);
    auto const trace = vorn_sandbox::Trace();

    unsigned int const mesh = Filler().mesh_tag;
    auto const mesh_view = vorn_sandbox::View(mesh);
    ASSERT_TRUE(mesh_view.has_value());
    EXPECT_EQ(mesh_view->owner, tags_.rm_part);
    EXPECT_EQ(mesh_view->type, 9);
    ASSERT_EQ(mesh_view->elements.size(), 2u);
    for (int e = 0; e < 2; ++e) {
        SCOPED_TRACE("element " + std::to_string(e));
        EXPECT_EQ(mesh_view->elements[e], Filler().elems[e].tag);
        auto const element = vorn_sandbox::View(Filler().elems[e].tag);
        ASSERT_TRUE(element.has_value());
        // Labels count from one above the base: element 0 gets base + 1 and element 1 gets base +
        // 2.
        EXPECT_EQ(element->label, static_cast<int>(kFillerLabelBase) + e + 1);
        EXPECT_EQ(element->nodes, ElementNodeTags(e));
    }

    auto const factories = Calls("ColorByElNodeDecorFactory::Object", trace);
    ASSERT_EQ(factories.size(), 1u);
    EXPECT_EQ(IntArg(factories[0], "owner"), tags_.owner);
    // One decoration entry for each quadrilateral.
    EXPECT_EQ(IntArg(factories[0], "count"), 2);
    EXPECT_EQ(RealArg(factories[0], "scale"), 1.0);
    ASSERT_TRUE(mesh_view->render.has_value());
    unsigned int const decor = mesh_view->render->decor;
    auto const decoration = vorn_sandbox::View(decor);
    ASSERT_TRUE(decoration.has_value());
    EXPECT_EQ(decoration->kind, Kind::Decoration);
    EXPECT_EQ(decoration->owner, tags_.owner);
    ASSERT_EQ(decoration->entries.size(), 2u);
    for (int e = 0; e < 2; ++e) {
        SCOPED_TRACE("decoration entry " + std::to_string(e));
        vorn_sandbox::DecorEntry const& entry = decoration->entries[e];
        EXPECT_EQ(entry.elem, Filler().elems[e].tag);
        EXPECT_EQ(entry.nodes, ElementNodeTags(e));
        // Thickness belongs to the element, so its one value is repeated for all four corners, and
        // a node shared by both elements carries a different entry value in each.
        EXPECT_EQ(entry.values, std::vector<double>(4, kFillerThickness[e]));
    }

    // Hidden by the build, shown once its colours are on.
    EXPECT_EQ(DisplaySwitches(),
              (std::vector<std::vector<std::int64_t>>{{mesh, 0, 0}, {mesh, 1, 1}}));
    EXPECT_EQ(vorn_sandbox::DisplayState(mesh), 1);
    // Positions in the trace are compared: the last display switch has to come after the
    // decoration is set, or the mesh would appear without its colours.
    EXPECT_GT(FindLastOp(trace, "QX_turn_mesh_display_onff"), FindOp(trace, "SetDecor"));

    // The colour data is released before it is filled and again once the decoration holds it.
    auto const releases = Calls("QX_free_fringe_plot_thickness_data", trace);
    ASSERT_EQ(releases.size(), 2u);
    // The first release finds nothing on a new record but is called all the same; the second finds
    // the two slots just filled.
    EXPECT_EQ(IntArg(releases[0], "slots"), 0);
    EXPECT_EQ(IntArg(releases[1], "slots"), 2);
    std::size_t const first_release = FindOp(trace, "QX_free_fringe_plot_thickness_data");
    std::size_t const last_release = FindLastOp(trace, "QX_free_fringe_plot_thickness_data");
    // Releasing before the first allocation matters because filling overwrites the array pointers,
    // and old blocks would then be lost.
    EXPECT_LT(first_release, FindOp(trace, "SM_calloc"));
    EXPECT_GT(last_release, FindOp(trace, "SetDecor"));
    EXPECT_EQ(record_->filler_result.elem_count, 0);
    // The release empties the slots but leaves the mesh tag in the result.
    EXPECT_EQ(record_->filler_result.mesh_tag, mesh);
    EXPECT_EQ(vorn_sandbox::Memory().outstanding, outstanding);
}

TEST_F(FillerMeshTest, ColourDataCarriesLabelsTagsAndTheElementThicknessAtEveryNode) {
    // The second release throws at entry, so the colour data can be read as the decoration got it;
    // the colour step is not guarded, so the exception reaches the caller.
    vorn_sandbox::InjectFault("QX_free_fringe_plot_thickness_data", 2, FaultKind::Std);
    EXPECT_THROW(QX_CreateFillerMeshDriver(record_), std::exception);
    ASSERT_TRUE(vorn_sandbox::FaultFired());
    // No error is recorded, since the exception goes straight to the caller.
    EXPECT_TRUE(vorn_sandbox::Errors().empty());

    ZD_SF_mesh_elem_node_result_s const& result = record_->filler_result;
    EXPECT_EQ(result.mesh_tag, Filler().mesh_tag);
    ASSERT_EQ(result.elem_count, 2);
    for (int e = 0; e < 2; ++e) {
        SCOPED_TRACE("slot " + std::to_string(e));
        EXPECT_EQ(result.elem_tags[e], Filler().elems[e].tag);
        EXPECT_EQ(result.elem_labels[e], static_cast<int>(kFillerLabelBase) + e + 1);
        ASSERT_EQ(result.node_counts[e], 4);
        for (int j = 0; j < 4; ++j) {
            // The expected node is found through the element's position list, so a slot that held
            // its nodes in another order would fail.
            QX_FILLER_NODE_s const& node = Filler().nodes[Filler().elems[e].nodes[j]];
            EXPECT_EQ(result.node_tags[e][j], node.tag);
            EXPECT_EQ(result.node_labels[e][j], static_cast<int>(node.label));
            EXPECT_EQ(result.values[e][j], kFillerThickness[e]);
        }
    }
    // Nodes 1 and 2 belong to both quadrilaterals: one display node each, in both slots.
    EXPECT_NE(result.node_tags[0][1], 0u);
    // The shared nodes sit at different corners: node 1 is corner 1 of the first element and
    // corner 0 of the second, node 2 is corner 2 and corner 3.
    EXPECT_EQ(result.node_tags[0][1], result.node_tags[1][0]);
    EXPECT_EQ(result.node_tags[0][2], result.node_tags[1][3]);
    // Two elements have eight corners; the two shared nodes count once, which leaves six.
    EXPECT_EQ(vorn_sandbox::CountLive(Kind::Node), 6u);
}

TEST_F(FillerMeshTest, StaleColourDataIsReleasedFirstAndTheNextCallReleasesNone) {
    // Taken before the stale data is made, so returning to this number requires that data to be
    // freed as well as the new.
    std::size_t const outstanding = vorn_sandbox::Memory().outstanding;
    // Three slots, not two, so the traced count tells the stale data from that of the filler mesh.
    LeaveStaleFillerResult(3);
    StartTrace();
    EXPECT_EQ(QX_CreateFillerMeshDriver(record_), 0);
    auto releases = Calls("QX_free_fringe_plot_thickness_data");
    ASSERT_EQ(releases.size(), 2u);
    EXPECT_EQ(IntArg(releases[0], "slots"), 3);
    EXPECT_EQ(record_->filler_result.elem_count, 0);
    EXPECT_EQ(vorn_sandbox::Memory().outstanding, outstanding) << "stale colour data leaked";

    // The next call starts from the emptied record, and reuses the display nodes of the first.
    unsigned int const first_mesh = Filler().mesh_tag;
    StartTrace();
    EXPECT_EQ(QX_CreateFillerMeshDriver(record_), 0);
    releases = Calls("QX_free_fringe_plot_thickness_data");
    ASSERT_EQ(releases.size(), 2u);
    // The 0 shows that the previous call left no slots behind; the 2 after it is this call's own
    // data.
    EXPECT_EQ(IntArg(releases[0], "slots"), 0);
    EXPECT_EQ(IntArg(releases[1], "slots"), 2);
    EXPECT_TRUE(Calls("TransNodeFactory::object").empty());
    // The driver makes a new mesh on every successful call, even where one exists, and only the
    // display nodes are kept. A face that has a mesh is left alone instead.
    EXPECT_NE(Filler().mesh_tag, first_mesh);
    auto const second_mesh = vorn_sandbox::View(Filler().mesh_tag);
    ASSERT_TRUE(second_mesh.has_value());
    EXPECT_EQ(second_mesh->elements.size(), 2u);
    EXPECT_EQ(vorn_sandbox::Memory().outstanding, outstanding);
}

TEST_F(FillerMeshTest, LaterCallThatMakesNoMeshShowsTheEarlierOne) {
    struct Case {
        char const* name;
        void (*apply)(QX_THICKNESS_data_s*);
        bool factory_called;  ///< the build got past its checks and ends by hiding the mesh
        bool coloured;
    };
    // The cases stop the build at different depths. Without a mesh from the factory or without a
    // work part, the earlier mesh is still coloured anew; with owner tag 0 it is only shown.
    Case const cases[] = {
        {"factory gives no mesh", [](QX_THICKNESS_data_s*) { Config().mesh_factory_null = true; },
         true, true},
        {"no work part", [](QX_THICKNESS_data_s*) { Config().work_part = 0; }, false, true},
        {"owner tag 0", [](QX_THICKNESS_data_s* r) { r->owner_tag = 0; }, false, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh sandbox, so the old record is released by hand first, and the
        // memory count must be back at 0 before the set-up steps are repeated.
        vorn_sandbox::ReleaseRecord(record_);
        record_ = nullptr;
        EXPECT_EQ(vorn_sandbox::Memory().outstanding, 0u);
        SandboxTest::SetUp();
        tags_ = AddMeshObjects();
        Build(FillerRecord(tags_));
        ASSERT_EQ(QX_CreateFillerMeshDriver(record_), 0);
        unsigned int const mesh = Filler().mesh_tag;
        ASSERT_NE(mesh, 0u);
        unsigned int const first_decor = vorn_sandbox::View(mesh)->render->decor;

        // Applied only after a good first build, so there is an earlier mesh for the second call
        // to fall back on.
        c.apply(record_);
        StartTrace();
        EXPECT_EQ(QX_CreateFillerMeshDriver(record_), 0);
        auto const trace = vorn_sandbox::Trace();

        // A build that makes no mesh must leave the stored tag as it was, as the driver goes on to
        // show whatever mesh that tag names.
        EXPECT_EQ(Filler().mesh_tag, mesh);
        EXPECT_EQ(CountOp(trace, "TransMeshFactory::object"), c.factory_called ? 1 : 0);
        EXPECT_EQ(CountOp(trace, "TransElemFactory::object"), 0);
        std::vector<std::vector<std::int64_t>> switches = {{mesh, 1, 1}};
        // A build that got as far as the factory hides the stored mesh, here the earlier one, so
        // {mesh, 0, 0} precedes {mesh, 1, 1}. In the other cases the list holds the show alone.
        if (c.factory_called)
            switches.insert(switches.begin(), std::vector<std::int64_t>{mesh, 0, 0});
        EXPECT_EQ(DisplaySwitches(), switches);
        EXPECT_EQ(vorn_sandbox::DisplayState(mesh), 1);
        EXPECT_EQ(CountOp(trace, "ColorByElNodeDecorFactory::Object"), c.coloured ? 1 : 0);
        unsigned int const decor = vorn_sandbox::View(mesh)->render->decor;
        if (c.coloured) {
            // Colouring again puts a new decoration on the old mesh instead of changing the first
            // one.
            EXPECT_NE(decor, first_decor);
            EXPECT_EQ(vorn_sandbox::View(decor)->entries.size(), 2u);
        } else {
            EXPECT_EQ(decor, first_decor);
        }
    }
}

TEST_F(FillerMeshTest, NewRecordWithOwnerTagZeroShowsNothing) {
    // The same input as the last case of the previous test, but with no earlier mesh: the stored
    // tag is 0, so there is nothing to show.
    record_->owner_tag = 0;
    // Even with an rm part that could own the mesh, owner tag 0 stops the build.
    vorn_sandbox::SetRmPart(work_part_, tags_.rm_part);
    StartTrace();
    EXPECT_EQ(QX_CreateFillerMeshDriver(record_), 0);
    EXPECT_EQ(Filler().mesh_tag, 0u);
    EXPECT_TRUE(Calls("TransMeshFactory::object").empty());
    EXPECT_TRUE(Calls("ColorByElNodeDecorFactory::Object").empty());
    EXPECT_TRUE(DisplaySwitches().empty());
    EXPECT_EQ(vorn_sandbox::CountLive(Kind::Mesh), 0u);
}

TEST_F(FillerMeshTest, FailedBuildShowsNothing) {
    Config().refuse_shrink_zero = true;
    StartTrace();
    // A failed build is not reported through the return value; it shows in the mesh tag and the
    // recorded error.
    EXPECT_EQ(QX_CreateFillerMeshDriver(record_), 0);
    EXPECT_EQ(Filler().mesh_tag, 0u);
    // With no mesh tag the colour step is not entered at all: even its opening release is missing.
    for (char const* op : {"QX_turn_mesh_display_onff", "ColorByElNodeDecorFactory::Object",
                           "QX_free_fringe_plot_thickness_data", "SM_calloc"})
        EXPECT_TRUE(Calls(op).empty()) << op;
    ASSERT_EQ(vorn_sandbox::Errors().size(), 1u);
    // The reported source line is fixed here and has to follow when the failing call moves in the
    // tested code.
    EXPECT_EQ(vorn_sandbox::Errors()[0].line, 598);
    // Besides storing no tag, the failed build must leave no half-made mesh alive.
    EXPECT_EQ(vorn_sandbox::CountLive(Kind::Mesh), 0u);
}

}  // namespace
}  // namespace vorn_test
