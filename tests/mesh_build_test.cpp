// Rules shared by the filler, range and face mesh builds, run as one suite over the three kinds:
// labels and node sharing, the owner, emphasis and point conversion, styling, the input checks, and
// the rollback of a build that the host interrupts, swept over every host call of a clean build.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "krv_system.h"
#include "mesh_build_test_support.h"
#include "no/ind/face_meshes.h"
#include "no/ind/filler_mesh.h"
#include "no/ind/range_mesh.h"
#include "test_support.h"

namespace vorn_test {
namespace {

using vorn_sandbox::Config;
using vorn_sandbox::FaultKind;
using vorn_sandbox::Kind;

/// What tells one mesh kind from another, as far as the shared rules go.
struct MeshKind {
    char const* name;
    // The line number expected in the error record of a failed build. It has to follow the build's
    // source: the failure tests compare it exactly.
    int source_line;
    int element_type;
    int nodes_per_element;
    // When false, the build is expected to make no emphasis call at all, whatever the context or
    // the emphasis setting.
    bool handles_emphasis;
    unsigned int preset_slot;  ///< a slot value the input-check test starts from
    bool clears_slot_first;    ///< the slot is 0 from the start of every build
    char const* ending_op;     ///< the call that ends a build where nothing failed
    int node_records;          ///< node records reached by the build, indexed 0..n-1
    std::vector<std::vector<int>> element_nodes;  ///< per element: its node records, in order
    std::vector<int> node_labels;                 ///< per node record: its display node's label
    std::vector<int> element_labels;              ///< per element: its display element's label
    RecordDesc (*describe)(MeshTags const&);
    // Runs on each new record after it is described and before any build, to bring it to the state
    // the kind's build starts from.
    void (*prepare)(QX_THICKNESS_data_s*, MeshTags const&);
    void (*build)(QX_THICKNESS_data_s*, MeshTags const&);
    // Gives the address of the field in which the build stores its mesh tag. Tests read it after a
    // build and also write to it beforehand, so it has to point into the record itself.
    unsigned int* (*slot)(QX_THICKNESS_data_s*, MeshTags const&);
    unsigned int (*node_tag)(QX_THICKNESS_data_s*, int node);
    unsigned int (*element_tag)(QX_THICKNESS_data_s*, int element);
    std::array<double, 3> (*position)(QX_THICKNESS_data_s*, int node);
    // The owner of everything the build makes when the part it asks has no rm part. It is also the
    // tag whose pointer lookup opens the protected stretch in the fault sweep.
    unsigned int (*fallback_owner)(MeshTags const&);
    // Receives the slot's value because the hiding call of two kinds names the mesh. The face kind
    // ignores it.
    bool (*is_clean_ending)(TraceEntry const&, MeshTags const&, unsigned int slot);
};

// GoogleTest finds this by argument-dependent lookup and prints the kind's name in failure
// messages. Without it, the parameter would be shown as a dump of its bytes.
void PrintTo(MeshKind const& kind, std::ostream* os) {
    *os << kind.name;
}

// Accepts slot 0 as well: a build whose factory gave no mesh still ends with this call, and it
// then carries tag 0.
bool HidesMesh(TraceEntry const& entry, MeshTags const&, unsigned int slot) {
    return entry.op == "QX_turn_mesh_display_onff" && IntArg(entry, "tag") == slot &&
           IntArg(entry, "on") == 0 && IntArg(entry, "flag") == 0;
}

MeshKind FillerKind() {
    MeshKind kind{};
    kind.name = "Filler";
    kind.source_line = 598;
    kind.element_type = 9;
    kind.nodes_per_element = 4;
    kind.handles_emphasis = true;
    kind.preset_slot = 77;
    kind.clears_slot_first = false;
    kind.ending_op = "QX_turn_mesh_display_onff";
    kind.node_records = 6;
    // Two quads side by side. Their eight corners fall on six records because records 1 and 2
    // belong to both, so a build that shares nodes makes six nodes and not eight.
    kind.element_nodes = {{0, 1, 2, 3}, {1, 4, 5, 2}};
    for (unsigned int label : kFillerNodeLabel)
        kind.node_labels.push_back(static_cast<int>(label));
    kind.element_labels = {static_cast<int>(kFillerLabelBase) + 1,
                           static_cast<int>(kFillerLabelBase) + 2};
    kind.describe = FillerRecord;
    // Does nothing, but must be set: the fixture calls it for every kind without testing for null.
    kind.prepare = [](QX_THICKNESS_data_s*, MeshTags const&) {};
    kind.build = [](QX_THICKNESS_data_s* r, MeshTags const&) {
        vorn_cae::BuildFillerMesh(&r->filler, r->owner_tag);
    };
    kind.slot = [](QX_THICKNESS_data_s* r, MeshTags const&) { return &r->filler.mesh_tag; };
    kind.node_tag = [](QX_THICKNESS_data_s* r, int k) { return r->filler.nodes[k].tag; };
    kind.element_tag = [](QX_THICKNESS_data_s* r, int e) { return r->filler.elems[e].tag; };
    kind.position = [](QX_THICKNESS_data_s* r, int k) { return Xyz(r->filler.nodes[k].xyz); };
    kind.fallback_owner = [](MeshTags const& t) { return t.owner; };
    kind.is_clean_ending = HidesMesh;
    return kind;
}

/// The two kinds that build the triangles 0 and 1 of face F.
MeshKind TriangleKind() {
    // Only the parts common to the range and face kinds are filled in here. The name, labels,
    // build, slot and tag readers stay empty or null until RangeKind or FaceKind sets them, so
    // this value cannot serve as a test parameter by itself.
    MeshKind kind{};
    kind.element_type = 10;
    kind.nodes_per_element = 3;
    kind.node_records = 4;
    // The triangles share the edge between records 1 and 2. Record 1 is corner 1 of the first and
    // corner 0 of the second, the same places as in the filler's quads, which lets one sharing
    // test serve all kinds.
    kind.element_nodes = {{0, 1, 2}, {1, 3, 2}};
    kind.describe = TriangleRecord;
    // Points are indexed by the node record directly, while the range and face kinds reach the
    // node tags through an entry found with EntryIndex. The two indexes are not interchangeable.
    kind.position = [](QX_THICKNESS_data_s* r, int k) { return Xyz(r->node_points[k].xyz); };
    return kind;
}

MeshKind RangeKind() {
    MeshKind kind = TriangleKind();
    kind.name = "Range";
    kind.source_line = 412;
    kind.handles_emphasis = true;
    kind.preset_slot = 77;
    kind.clears_slot_first = true;
    kind.ending_op = "QX_turn_mesh_display_onff";
    for (int k = 0; k < 4; ++k)
        kind.node_labels.push_back(kRangeNodeBase + kEntryLabel[k]);
    // Labels are shifted by the number of analysis elements (three in the record).
    kind.element_labels = {3 + kTriangleIds[0] + 1, 3 + kTriangleIds[1] + 1};
    // The range lists are sized and filled as the range driver leaves them before its build.
    kind.prepare = [](QX_THICKNESS_data_s* r, MeshTags const&) {
        // Allocates only when the list is missing, so preparing the same record again keeps its
        // arrays. Both arrays have room for every element of the record although two are used, and
        // calloc leaves the element tags at 0, which the tests read as not made.
        if (r->range_elements == nullptr) {
            r->range_elements = static_cast<int*>(SM_calloc(r->element_count, sizeof(int)));
            r->range_elem_tags =
                static_cast<unsigned int*>(SM_calloc(r->element_count, sizeof(unsigned int)));
        }
        r->range_elements[0] = 0;
        r->range_elements[1] = 1;
    };
    // The count of 2 must match the two list entries that the prepare step fills. The mesh tag and
    // the element tags are written through the pointers passed here, which are the same fields
    // that the slot and element_tag readers look at.
    kind.build = [](QX_THICKNESS_data_s* r, MeshTags const&) {
        vorn_cae::BuildRangeMesh(r, r->owner_tag, 2, r->range_elements, &r->range_mesh_tag,
                                 r->range_elem_tags);
    };
    kind.slot = [](QX_THICKNESS_data_s* r, MeshTags const&) { return &r->range_mesh_tag; };
    // Reads the range tag of the entry. The face kind reads a different field of the same entry,
    // so the two builds keep their display nodes apart even though they cover the same points.
    kind.node_tag = [](QX_THICKNESS_data_s* r, int k) {
        return vorn_sandbox::EntryAt(r, EntryIndex(k, false))->range_node_tag;
    };
    kind.element_tag = [](QX_THICKNESS_data_s* r, int e) { return r->range_elem_tags[e]; };
    kind.fallback_owner = [](MeshTags const& t) { return t.owner; };
    kind.is_clean_ending = HidesMesh;
    return kind;
}

MeshKind FaceKind() {
    MeshKind kind = TriangleKind();
    kind.name = "Face";
    kind.source_line = 223;
    kind.handles_emphasis = false;
    kind.preset_slot = 0;  // a face that has a mesh is not built at all
    kind.clears_slot_first = false;
    kind.ending_op = "QX_face_set_prop_on_off";
    for (int k = 0; k < 4; ++k)
        kind.node_labels.push_back(kEntryLabel[k]);
    // The same triangles carry labels three lower than in the range kind, because no count of
    // analysis elements is added here. With a triangle id of t, the face label is t + 1 and the
    // range label is 3 + t + 1.
    kind.element_labels = {kTriangleIds[0] + 1, kTriangleIds[1] + 1};
    // Face property 2 starts on, so that the ending's switch shows in the stand-in's state.
    kind.prepare = [](QX_THICKNESS_data_s* r, MeshTags const& t) {
        vorn_sandbox::SetFaceProperty(r, t.face, 2, 1);
    };
    kind.build = [](QX_THICKNESS_data_s* r, MeshTags const& t) {
        vorn_cae::BuildFaceMesh(r, t.face);
    };
    // The face information is looked up on each use, so the pointer belongs to whichever record is
    // passed in, including one made by a restart.
    kind.slot = [](QX_THICKNESS_data_s* r, MeshTags const& t) {
        return &vorn_sandbox::FaceInfo(r, t.face)->mesh_tag;
    };
    kind.node_tag = [](QX_THICKNESS_data_s* r, int k) {
        return vorn_sandbox::EntryAt(r, EntryIndex(k, false))->face_node_tag;
    };
    kind.element_tag = [](QX_THICKNESS_data_s* r, int e) { return r->elements[e].face_elem_tag; };
    // The face itself is the fallback here, unlike the other two kinds, which fall back on the
    // record's owner.
    kind.fallback_owner = [](MeshTags const& t) { return t.face; };
    // The ending switches property 2 of exactly this one face to 0. The mesh tag plays no part, so
    // the check also holds when no mesh was made.
    kind.is_clean_ending = [](TraceEntry const& entry, MeshTags const& t, unsigned int) {
        return entry.op == "QX_face_set_prop_on_off" &&
               IntListArg(entry, "faces") == std::vector<std::int64_t>{t.face} &&
               IntArg(entry, "prop") == 2 && IntArg(entry, "value") == 0;
    };
    return kind;
}

// Runs each shared rule once per mesh kind. The parameter supplies the callbacks that describe,
// prepare, build and read back a record, so the test bodies never name a kind's own fields; where
// kinds differ, a test asks the parameter.
class MeshBuildTest : public SandboxTest, public ::testing::WithParamInterface<MeshKind> {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        Prepare();
    }

    /// A fresh sandbox and record, for tests that run several builds from the same start.
    void Restart() {
        // The record has to be released before the memory check, since its own allocations would
        // otherwise count as outstanding. Because the check sits here, each restart also tests the
        // build that ran before it for leaks, including builds stopped by a fault.
        vorn_sandbox::ClearFault();
        vorn_sandbox::ReleaseRecord(record_);
        record_ = nullptr;
        EXPECT_EQ(vorn_sandbox::Memory().outstanding, 0u) << "allocations left after the release";
        SandboxTest::SetUp();
        Prepare();
    }

    void Prepare() {
        // The order matters: the description needs the tags of the objects just added, and the
        // prepare step needs the record made from that description.
        tags_ = AddMeshObjects();
        Build(Kind_().describe(tags_));
        Kind_().prepare(record_, tags_);
    }

    // The trailing underscore keeps this apart from the sandbox's Kind enumeration, which the test
    // bodies use by its short name.
    static MeshKind const& Kind_() { return GetParam(); }
    void RunBuild() { Kind_().build(record_, tags_); }
    // Refers to a field inside the current record, so it must be fetched again after a restart has
    // released that record.
    unsigned int& Slot() { return *Kind_().slot(record_, tags_); }
    unsigned int Fallback() const { return Kind_().fallback_owner(tags_); }

    // A record whose node was never made gives 0, so the result always has one entry per node
    // record and can be compared position by position.
    std::vector<unsigned int> NodeTags() {
        std::vector<unsigned int> node_tags;
        for (int k = 0; k < Kind_().node_records; ++k)
            node_tags.push_back(Kind_().node_tag(record_, k));
        return node_tags;
    }

    std::vector<unsigned int> ElementTags() {
        std::vector<unsigned int> element_tags;
        for (std::size_t e = 0; e < Kind_().element_nodes.size(); ++e)
            element_tags.push_back(Kind_().element_tag(record_, static_cast<int>(e)));
        return element_tags;
    }

    /// The display nodes that element `e` should have: the stored tags of its node records.
    std::vector<unsigned int> ExpectedElementNodes(std::vector<unsigned int> const& node_tags,
                                                   std::size_t e) {
        // Follows the kind's corner order. For filler element 1, whose records are 1, 4, 5 and 2,
        // it returns the tags at those four positions in that order.
        std::vector<unsigned int> nodes;
        for (int k : Kind_().element_nodes[e])
            nodes.push_back(node_tags[k]);
        return nodes;
    }

    /// Calls of the ending op that are the kind's ending of a build where nothing failed.
    int CleanEndings(unsigned int slot) {
        // Counts only calls whose arguments match as well. Comparing this with the plain count of
        // the op shows whether the ending was also called with other arguments.
        int n = 0;
        for (TraceEntry const& entry : Calls(Kind_().ending_op))
            n += Kind_().is_clean_ending(entry, tags_, slot) ? 1 : 0;
        return n;
    }

    /// Design in context with emphasis on, and a point offset that shows in every made node.
    static void DesignInContextWithEmphasis() {
        // Tests call this after Restart, right before the trace starts. Emphasis has to be on, as
        // a build in context makes no call to set it when it was off, and the sweep would then
        // have fewer calls to fail.
        Config().design_in_context = true;
        Config().adjust_offset[0] = 10.0;
        Config().adjust_offset[1] = -20.0;
        Config().adjust_offset[2] = 0.5;
        vorn_sandbox::SetEmphasis(true);
    }

    MeshTags tags_;
};

TEST_P(MeshBuildTest, BuildsEveryElementWithItsLabelsTypeAndDisplayNodes) {
    StartTrace();
    RunBuild();
    auto const trace = vorn_sandbox::Trace();
    MeshKind const& kind = Kind_();

    unsigned int const mesh = Slot();
    ASSERT_NE(mesh, 0u);
    auto const mesh_view = vorn_sandbox::View(mesh);
    ASSERT_TRUE(mesh_view.has_value());
    EXPECT_EQ(mesh_view->kind, Kind::Mesh);
    EXPECT_EQ(mesh_view->type, kind.element_type);
    // The factory calls are checked besides the finished object: the trace shows that one mesh was
    // asked for and with which type, while the view shows what came out.
    auto const mesh_calls = Calls("TransMeshFactory::object", trace);
    ASSERT_EQ(mesh_calls.size(), 1u);
    EXPECT_EQ(IntArg(mesh_calls[0], "type"), kind.element_type);

    std::vector<unsigned int> const node_tags = NodeTags();
    for (int k = 0; k < kind.node_records; ++k) {
        SCOPED_TRACE("node record " + std::to_string(k));
        auto const node = vorn_sandbox::View(node_tags[k]);
        ASSERT_TRUE(node.has_value());
        EXPECT_EQ(node->kind, Kind::Node);
        EXPECT_EQ(node->label, kind.node_labels[k]);
        // An exact comparison is possible because the build is not in context here, so the points
        // reach the nodes without any arithmetic.
        EXPECT_EQ(Xyz(node->xyz), kind.position(record_, k));
    }
    // Shared nodes are made once: one display node per node record, whatever the sharing.
    EXPECT_EQ(vorn_sandbox::CountLive(Kind::Node), static_cast<std::size_t>(kind.node_records));
    EXPECT_EQ(CountOp(trace, "TransNodeFactory::object"), kind.node_records);

    std::vector<unsigned int> const element_tags = ElementTags();
    // Compares the whole list, so a missing, extra, repeated or reordered element fails.
    EXPECT_EQ(mesh_view->elements, element_tags);
    for (std::size_t e = 0; e < element_tags.size(); ++e) {
        SCOPED_TRACE("element " + std::to_string(e));
        auto const element = vorn_sandbox::View(element_tags[e]);
        ASSERT_TRUE(element.has_value());
        EXPECT_EQ(element->kind, Kind::Element);
        EXPECT_EQ(element->label, kind.element_labels[e]);
        EXPECT_EQ(element->type, kind.element_type);
        EXPECT_EQ(element->nodes, ExpectedElementNodes(node_tags, e));
    }
    // Elements join the mesh one per call. With two elements, there are two calls with a count of
    // 1, not one call with a count of 2.
    for (TraceEntry const& add : Calls("TransMesh::AddElements", trace))
        EXPECT_EQ(IntArg(add, "count"), 1);
    EXPECT_EQ(CountOp(trace, "TransMesh::AddElements"), static_cast<int>(element_tags.size()));

    // Each element's own part is asked for and marked modified.
    std::vector<unsigned int> asked;
    for (TraceEntry const& call : Calls("PART_ask_part_of_object", trace))
        asked.push_back(static_cast<unsigned int>(IntArg(call, "object")));
    // The equality covers order and number too: one question per element, in build order, and none
    // for nodes or the mesh.
    EXPECT_EQ(asked, element_tags);
    EXPECT_EQ(vorn_sandbox::ModifiedParts(),
              std::vector<unsigned int>(element_tags.size(), work_part_));

    // The pair of checks says that the ending op ran once and that this one call had the right
    // arguments.
    EXPECT_EQ(CleanEndings(mesh), 1);
    EXPECT_EQ(CountOp(trace, kind.ending_op), 1);
    EXPECT_EQ(CountOp(trace, "UPDATE_log_entity_to_delete"), 0);
    EXPECT_TRUE(vorn_sandbox::Errors().empty());
}

TEST_P(MeshBuildTest, SharedNodeIsStoredByTheFirstElementAndLookedUpByTheSecond) {
    StartTrace();
    RunBuild();
    auto const trace = vorn_sandbox::Trace();
    MeshKind const& kind = Kind_();

    for (int k = 0; k < kind.node_records; ++k) {
        int made = 0;
        // Labels differ between the node records of a kind, so the label tells which record a
        // factory call was for.
        for (TraceEntry const& call : Calls("TransNodeFactory::object", trace))
            made += IntArg(call, "label") == kind.node_labels[k] ? 1 : 0;
        EXPECT_EQ(made, 1) << "node record " << k;
    }
    // Node record 1 belongs to both elements: the second reaches it through its stored tag.
    unsigned int const shared = kind.node_tag(record_, 1);
    // With a tag of 0, the search for its lookup below would not prove anything about sharing.
    ASSERT_NE(shared, 0u);
    std::size_t const first = FindOp(trace, "TransElemFactory::object");
    std::size_t const second = FindOp(trace, "TransElemFactory::object", first + 1);
    ASSERT_NE(second, kNotFound);
    bool looked_up = false;
    // Whatever the build does to collect the second element's nodes lies between the two element
    // factory calls. The stored tag must be looked up there at least once, and no node with the
    // shared label may be made there.
    for (std::size_t i = first + 1; i < second; ++i) {
        looked_up = looked_up ||
                    (trace[i].op == "TAG_ask_pointer_of_tag" && IntArg(trace[i], "tag") == shared);
        EXPECT_FALSE(trace[i].op == "TransNodeFactory::object" &&
                     IntArg(trace[i], "label") == kind.node_labels[1])
            << "the shared node was made again for the second element";
    }
    EXPECT_TRUE(looked_up);
    // Record 1 is corner 1 of the first element and corner 0 of the second for every kind, as the
    // element_nodes lists show.
    EXPECT_EQ(IntListArg(trace[first], "nodes")[1], shared);
    EXPECT_EQ(IntListArg(trace[second], "nodes")[0], shared);
}

// Two builds run on one record. The first is stopped when its first element is about to be made,
// after that element's nodes were stored; the second must pick those nodes up and make only the
// others.
TEST_P(MeshBuildTest, NodeRecordsWithTagsFromAnEarlierBuildAreReused) {
    // An earlier build that the host stopped at its first element leaves that element's nodes.
    vorn_sandbox::InjectFault("TransElemFactory::object", 1, FaultKind::Host);
    RunBuild();
    ASSERT_TRUE(vorn_sandbox::FaultFired());
    vorn_sandbox::ClearFault();
    // The failed build must have left the slot at 0. For a face this is also what allows the
    // second build, since a face that has a mesh is not built.
    ASSERT_EQ(Slot(), 0u);
    std::vector<unsigned int> const earlier = NodeTags();
    int kept = 0;
    for (unsigned int tag : earlier)
        kept += tag != 0 ? 1 : 0;
    ASSERT_EQ(kept, Kind_().nodes_per_element) << "the first element's nodes, and no others";

    StartTrace();
    RunBuild();
    auto const trace = vorn_sandbox::Trace();
    std::vector<unsigned int> const now = NodeTags();
    for (int k = 0; k < Kind_().node_records; ++k) {
        SCOPED_TRACE("node record " + std::to_string(k));
        EXPECT_NE(now[k], 0u);
        if (earlier[k] != 0) {
            EXPECT_EQ(now[k], earlier[k]);
        }
    }
    // For the filler, 6 records less 4 kept leaves 2 nodes to make. For the triangle kinds, 4 less
    // 3 leaves 1.
    EXPECT_EQ(CountOp(trace, "TransNodeFactory::object"), Kind_().node_records - kept);
    auto const element = vorn_sandbox::View(ElementTags()[0]);
    ASSERT_TRUE(element.has_value());
    // The expected nodes come from the tags saved before the second build, so the first element is
    // shown to use the old nodes themselves and not equal copies.
    EXPECT_EQ(element->nodes, ExpectedElementNodes(earlier, 0));
    EXPECT_EQ(CleanEndings(Slot()), 1);
}

TEST_P(MeshBuildTest, EverythingIsMadeOnTheRmPartWhenThereIsOneElseOnTheFallbackOwner) {
    struct Case {
        char const* name;
        bool design_in_context;
        bool rm_on_work_part;
        bool rm_on_root_part;
        bool expect_rm_part;
    };
    // The context decides which single part is asked: the root part in context, the work part
    // otherwise. An rm part on the other one must be ignored, which is what the third and the last
    // case check.
    Case const cases[] = {
        {"no rm part", false, false, false, false},
        {"work part has one", false, true, false, true},
        {"only the root part has one, not in context", false, false, true, false},
        {"root part has one, in context", true, false, true, true},
        {"only the work part has one, in context", true, true, false, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case restarts first and sets its configuration afterwards, so that it begins with
        // no rm part and no slot value from the case before.
        Restart();
        Config().design_in_context = c.design_in_context;
        if (c.rm_on_work_part) vorn_sandbox::SetRmPart(work_part_, tags_.rm_part);
        if (c.rm_on_root_part) vorn_sandbox::SetRmPart(root_part_, tags_.rm_part);
        unsigned int const part = c.design_in_context ? root_part_ : work_part_;
        unsigned int const owner = c.expect_rm_part ? tags_.rm_part : Fallback();

        StartTrace();
        RunBuild();
        auto const trace = vorn_sandbox::Trace();

        auto const rm_queries = Calls("PART_ask_rm_part_of_part", trace);
        ASSERT_EQ(rm_queries.size(), 1u);
        // One query in all means that there is no second try on the other part when the first has
        // no rm part.
        EXPECT_EQ(IntArg(rm_queries[0], "part"), part);
        auto const mesh_calls = Calls("TransMeshFactory::object", trace);
        ASSERT_EQ(mesh_calls.size(), 1u);
        EXPECT_EQ(IntArg(mesh_calls[0], "owner"), owner);
        // Collects nodes, elements and the mesh, so the one loop below checks the owner of every
        // object the build made.
        std::vector<unsigned int> made = NodeTags();
        for (unsigned int tag : ElementTags())
            made.push_back(tag);
        made.push_back(Slot());
        for (unsigned int tag : made) {
            auto const view = vorn_sandbox::View(tag);
            ASSERT_TRUE(view.has_value()) << "tag " << tag;
            EXPECT_EQ(view->owner, owner) << "tag " << tag;
        }
        // The part marked modified is the one that was asked, even where the objects are owned by
        // its rm part. It appears once per element, so with two elements the list holds it twice.
        EXPECT_EQ(vorn_sandbox::ModifiedParts(),
                  std::vector<unsigned int>(Kind_().element_nodes.size(), part));
    }
}

TEST_P(MeshBuildTest, StylesTheRenderMeshWithItsValuesInOrder) {
    for (bool flag4 : {false, true}) {
        SCOPED_TRACE(flag4 ? "flag bit 4 set" : "flag bit 4 clear");
        Restart();
        Config().render_flag4 = flag4;
        StartTrace();
        RunBuild();
        auto const trace = vorn_sandbox::Trace();

        auto const mesh = vorn_sandbox::View(Slot());
        ASSERT_TRUE(mesh.has_value());
        ASSERT_TRUE(mesh->render.has_value());
        vorn_sandbox::RenderView const& render = *mesh->render;
        // Each colour stored here is the answer to one of the three requests checked further down:
        // 15 gives 115, 8 gives 108 and 1 gives 101. A swapped request would show up as a wrong
        // pair.
        EXPECT_EQ(render.color, 115);
        EXPECT_EQ(render.edge_color, 108);
        EXPECT_EQ(render.shrink_percent, 0);
        EXPECT_EQ(render.translucency, 0);
        EXPECT_EQ(render.free_edge_color, 101);
        EXPECT_EQ(render.shade_mode, 0);
        EXPECT_EQ(render.edge_display, 1);
        // With the flag clear there is one log before the shrink value and three more before the
        // shade mode and edge display are set, which makes four. With the flag set there are none.
        EXPECT_EQ(render.log_count, flag4 ? 0 : 4);

        // The colour numbers are all asked for before anything is set; each short write is
        // logged first unless the flag says the render mesh needs no log.
        std::size_t const begin = FindOp(trace, "QX_GetNewColorIndex");
        std::size_t const end = FindOp(trace, Kind_().ending_op);
        ASSERT_NE(begin, kNotFound);
        ASSERT_NE(end, kNotFound);
        // Also guards the subtraction that gives the length of the styling stretch, which would
        // wrap round if the ending came first.
        ASSERT_LT(begin, end);
        EXPECT_GT(begin, FindLastOp(trace, "PART_set_modified")) << "styled before the elements";
        std::vector<std::string> const log =
            flag4 ? std::vector<std::string>{} : std::vector<std::string>{"OM__log"};
        // The full sequence is 11 calls with logging: three colour requests, the colour setting, a
        // log, the value check, three logs, the shade mode and the edge display. Without the logs,
        // 7 remain.
        std::vector<std::string> expected = {"QX_GetNewColorIndex", "QX_GetNewColorIndex",
                                             "QX_GetNewColorIndex", "RendMesh::SetColor"};
        expected.insert(expected.end(), log.begin(), log.end());
        expected.push_back("Object::CheckShortAttributeValue");
        for (int i = 0; i < 3; ++i)
            expected.insert(expected.end(), log.begin(), log.end());
        expected.push_back("RendMesh::SetShadeMode");
        expected.push_back("RendMesh::SetEdgeDisplay");
        std::vector<std::string> styling = Ops(trace, begin);
        // The list runs from the first colour request to the end of the trace. Cutting it to this
        // length drops the ending and all that follows, so only styling calls are compared.
        styling.resize(end - begin);
        EXPECT_EQ(styling, expected);

        auto const colours = Calls("QX_GetNewColorIndex", trace);
        ASSERT_EQ(colours.size(), 3u);
        EXPECT_EQ(IntArg(colours[0], "n"), 15);
        EXPECT_EQ(IntArg(colours[1], "n"), 8);
        EXPECT_EQ(IntArg(colours[2], "n"), 1);
        auto const checks = Calls("Object::CheckShortAttributeValue", trace);
        ASSERT_EQ(checks.size(), 1u);
        EXPECT_EQ(IntArg(checks[0], "value"), 0);
    }
}

// A mesh without a render mesh is not a failure: no error is recorded, the elements stay in the
// mesh and the build ends in the usual way. Only the styling calls are left out.
TEST_P(MeshBuildTest, MissingRenderMeshKeepsTheMeshUnstyled) {
    Config().render_mesh = false;
    StartTrace();
    RunBuild();
    auto const trace = vorn_sandbox::Trace();

    unsigned int const mesh = Slot();
    ASSERT_TRUE(vorn_sandbox::IsLive(mesh));
    EXPECT_EQ(vorn_sandbox::View(mesh)->elements, ElementTags());
    EXPECT_EQ(CountOp(trace, "QX_GetNewColorIndex"), 0);
    EXPECT_EQ(CountOp(trace, "OM__log"), 0);
    EXPECT_EQ(CleanEndings(mesh), 1);
    EXPECT_TRUE(vorn_sandbox::Errors().empty());
}

// A null mesh skips nodes, elements and styling, yet takes the clean ending and not the rollback.
// The slot stays 0 and nothing is logged for deletion.
TEST_P(MeshBuildTest, FactoryGivingNoMeshEndsLikeABuildThatDidNotFail) {
    Config().mesh_factory_null = true;
    StartTrace();
    RunBuild();
    auto const trace = vorn_sandbox::Trace();

    EXPECT_EQ(CountOp(trace, "TransMeshFactory::object"), 1);
    for (char const* op :
         {"TransNodeFactory::object", "TransElemFactory::object", "TransMesh::GetRendMesh",
          "QX_GetNewColorIndex", "UPDATE_log_entity_to_delete", "QX_UPDATE_do_update"})
        EXPECT_EQ(CountOp(trace, op), 0) << op;
    EXPECT_EQ(Slot(), 0u);
    EXPECT_EQ(NodeTags(), std::vector<unsigned int>(Kind_().node_records, 0u));
    // The ending runs although there is no mesh. For the filler and range kinds, it is the hiding
    // call with tag 0.
    EXPECT_EQ(CleanEndings(0), 1);
    EXPECT_TRUE(vorn_sandbox::Errors().empty());
}

TEST_P(MeshBuildTest, RefusedShrinkFailsTheBuildAndLogsTheMeshForDeletion) {
    Config().refuse_shrink_zero = true;
    // Read before the build because the failure sets the slot back to 0, after which the slot can
    // no longer tell which mesh was made.
    unsigned int const mesh = vorn_sandbox::NextTag();  // the first object the build makes
    StartTrace();
    EXPECT_NO_THROW(RunBuild());
    auto const trace = vorn_sandbox::Trace();

    EXPECT_EQ(Slot(), 0u);
    auto const logged = Calls("UPDATE_log_entity_to_delete", trace);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(IntArg(logged[0], "tag"), mesh);
    // The mesh is first logged and then removed by the update. The two checks that follow show the
    // result: the mesh is gone, and it is the only object deleted.
    EXPECT_GT(FindOp(trace, "QX_UPDATE_do_update"), FindOp(trace, "UPDATE_log_entity_to_delete"));
    EXPECT_FALSE(vorn_sandbox::IsLive(mesh));
    EXPECT_EQ(vorn_sandbox::Deleted(), std::vector<unsigned int>{mesh});

    ASSERT_EQ(vorn_sandbox::Errors().size(), 1u);
    vorn_sandbox::ErrorRecord const& error = vorn_sandbox::Errors()[0];
    EXPECT_EQ(error.file, kSourceFile);
    EXPECT_EQ(error.line, Kind_().source_line);
    EXPECT_EQ(error.location_flags, 0);
    EXPECT_TRUE(error.reported);
    EXPECT_EQ(error.acknowledge_flags, 0);
    // The refusal's own exception is a host exception: handed on as it is, not converted.
    EXPECT_EQ(CountOp(trace, "Severe::Convert"), 0);

    // Styling stops at the refusal; the elements made before it keep their tags.
    EXPECT_EQ(CountOp(trace, "RendMesh::SetShadeMode"), 0);
    // Of the four logs of a full styling, only the one before the shrink value has happened when
    // the refusal comes.
    EXPECT_EQ(CountOp(trace, "OM__log"), 1);
    // The rollback covers the mesh alone. The elements stay live, and their tags stay in the
    // record.
    for (unsigned int tag : ElementTags())
        EXPECT_TRUE(vorn_sandbox::IsLive(tag));
    EXPECT_EQ(CountOp(trace, Kind_().ending_op), 0);
}

// Emphasis must read the same after the build as before it in every case, including the failing
// ones. The trace then shows whether that was done by switching it off and on again or by leaving
// it alone.
TEST_P(MeshBuildTest, EmphasisIsOffDuringTheBuildAndRestoredOnlyInContext) {
    struct Case {
        char const* name;
        bool design_in_context;
        bool emphasis;
        bool refuse_shrink;
    };
    Case const cases[] = {
        {"in context, emphasis on", true, true, false},
        {"in context, emphasis on, build fails", true, true, true},
        {"in context, emphasis off", true, false, false},
        {"not in context, emphasis on", false, true, false},
        {"not in context, emphasis on, build fails", false, true, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        Config().design_in_context = c.design_in_context;
        Config().refuse_shrink_zero = c.refuse_shrink;
        vorn_sandbox::SetEmphasis(c.emphasis);
        StartTrace();
        RunBuild();
        auto const trace = vorn_sandbox::Trace();

        bool const handled = Kind_().handles_emphasis;
        EXPECT_EQ(vorn_sandbox::Emphasis(), c.emphasis);
        // In context, emphasis is read once at the start and once more at the end. Out of context,
        // only the first read takes place, and the face kind has none.
        EXPECT_EQ(CountOp(trace, "GetWorkPartEmphasis"),
                  handled ? (c.design_in_context ? 2 : 1) : 0);
        auto const sets = Calls("SetWorkPartEmphasis", trace);
        // Nothing may be set when the kind does not deal with emphasis, when the build is not in
        // context, or when emphasis was off already. The remaining checks suit only the cases that
        // do switch.
        if (!handled || !c.design_in_context || !c.emphasis) {
            EXPECT_TRUE(sets.empty());
            continue;
        }
        ASSERT_EQ(sets.size(), 2u);
        EXPECT_EQ(IntArg(sets[0], "on"), 0);
        EXPECT_EQ(IntArg(sets[1], "on"), 1);
        std::size_t const off = FindOp(trace, "SetWorkPartEmphasis");
        std::size_t const on = FindLastOp(trace, "SetWorkPartEmphasis");
        // A failed build never reaches its clean ending, so the deletion update marks its end
        // instead. Emphasis must come back after whichever of the two applies.
        std::size_t const ended =
            FindOp(trace, c.refuse_shrink ? "QX_UPDATE_do_update" : Kind_().ending_op);
        ASSERT_NE(ended, kNotFound);
        // Emphasis has to be off before the first object is made, not merely at some point during
        // the build.
        EXPECT_LT(off, FindOp(trace, "TransMeshFactory::object"));
        EXPECT_GT(on, ended);
        EXPECT_GT(FindLastOp(trace, "GetWorkPartEmphasis"), ended) << "emphasis not read again";
    }
}

TEST_P(MeshBuildTest, PointsAreConvertedOnlyInDesignInContext) {
    for (bool in_context : {false, true}) {
        SCOPED_TRACE(in_context ? "in context" : "not in context");
        Restart();
        Config().design_in_context = in_context;
        double const offset[3] = {10.0, -20.0, 0.5};
        for (int c = 0; c < 3; ++c)
            Config().adjust_offset[c] = offset[c];
        // The points are copied before the build, so that the same values can serve both as the
        // base of the expected position and as proof that the record was left alone.
        std::vector<std::array<double, 3>> before;
        for (int k = 0; k < Kind_().node_records; ++k)
            before.push_back(Kind_().position(record_, k));

        StartTrace();
        RunBuild();
        auto const trace = vorn_sandbox::Trace();

        auto const adjusted = Calls("CONTEXT_adjust_point", trace);
        // One conversion per node record, not per element corner: the filler has eight corners but
        // needs six. A shared point converted twice would also be moved twice.
        EXPECT_EQ(adjusted.size(),
                  in_context ? static_cast<std::size_t>(Kind_().node_records) : 0u);
        for (TraceEntry const& call : adjusted) {
            EXPECT_EQ(IntArg(call, "from"), 4);
            EXPECT_EQ(IntArg(call, "to"), 3);
        }
        std::vector<unsigned int> const node_tags = NodeTags();
        for (int k = 0; k < Kind_().node_records; ++k) {
            SCOPED_TRACE("node record " + std::to_string(k));
            std::array<double, 3> expected = before[k];
            if (in_context) {
                // Point k of the record becomes its own value plus the offset. For example, (1, 2,
                // 3) would be expected at (11, -18, 3.5).
                for (int c = 0; c < 3; ++c)
                    expected[c] += offset[c];
            }
            auto const node = vorn_sandbox::View(node_tags[k]);
            ASSERT_TRUE(node.has_value());
            EXPECT_EQ(Xyz(node->xyz), expected);
            // The conversion has to work on a copy. If it changed the record, a second build from
            // the same record would shift the point again.
            EXPECT_EQ(Kind_().position(record_, k), before[k]) << "the record's point was moved";
        }
    }
}

TEST_P(MeshBuildTest, MissingWorkOrRootPartStopsTheBuildBeforeAnythingChanges) {
    for (bool no_work_part : {true, false}) {
        SCOPED_TRACE(no_work_part ? "no work part" : "no root part");
        Restart();
        DesignInContextWithEmphasis();
        (no_work_part ? Config().work_part : Config().root_part) = 0;
        // The preset makes a write to the slot visible. The filler must keep its 77, the range
        // kind must show 0 because it clears the slot before checking the parts, and the face kind
        // starts and stays at 0.
        Slot() = Kind_().preset_slot;
        // If the next tag is the same after the build, no object was made, whatever its kind.
        unsigned int const next_tag = vorn_sandbox::NextTag();
        StartTrace();
        RunBuild();
        auto const trace = vorn_sandbox::Trace();

        EXPECT_EQ(vorn_sandbox::NextTag(), next_tag) << "something was made";
        for (char const* op :
             {"SetWorkPartEmphasis", "PART_ask_rm_part_of_part", "TAG_ask_pointer_of_tag",
              "TransMeshFactory::object", "UPDATE_log_entity_to_delete", "QX_UPDATE_do_update",
              "QX_turn_mesh_display_onff", "QX_face_set_prop_on_off"})
            EXPECT_EQ(CountOp(trace, op), 0) << op;
        // Emphasis was on at the start, and no call to set it is allowed, so it must still be on.
        EXPECT_TRUE(vorn_sandbox::Emphasis());
        EXPECT_EQ(Slot(), Kind_().clears_slot_first ? 0u : Kind_().preset_slot);
        // The test put this value here, not a build, so it is taken out before the record is
        // released.
        Slot() = 0;
    }
}

// ---------------------------------------------------------------------------------------------
// The fault sweep: every host call of a clean build, made to throw in turn.

/// A clean build's trace and what it stored, with the stretch of calls whose exceptions the
/// build catches: from the owner object's lookup up to the ending.
struct CleanRun {
    // The position of a call in this trace doubles as its number for the fault sweep: failing call
    // i means failing the call recorded at index i.
    std::vector<TraceEntry> trace;
    std::vector<unsigned int> node_tags;
    std::vector<unsigned int> element_tags;
    unsigned int mesh = 0;
    // The stretch is half-open: the call at the beginning is protected, the ending itself is not.
    // Both stay at kNotFound when the calls that mark them are missing, and the tests check for
    // that before looping.
    std::size_t stretch_begin = kNotFound;
    std::size_t stretch_end = kNotFound;

    /// Where the build first asked for the tag of object `tag`: from then on it is stored.
    std::size_t StoredAt(unsigned int tag) const {
        for (std::size_t i = 0; i < trace.size(); ++i) {
            // A fault at this very call prevents the tag from being stored. The tests therefore
            // count a tag as stored only if this index is strictly less than the index of the
            // failing call.
            if (trace[i].op == "OM_ask_object_tag" && IntArg(trace[i], "tag") == tag) return i;
        }
        return kNotFound;
    }
};

// Records one clean build, then repeats it from the same start with a single call failing each
// time. The comparison works only if both runs set up the sandbox in the same way, so a change to
// the start of one must be made in the other.
class MeshBuildFaultTest : public MeshBuildTest {
protected:
    CleanRun RecordCleanRun() {
        Restart();
        DesignInContextWithEmphasis();
        StartTrace();
        RunBuild();
        CleanRun run;
        run.trace = vorn_sandbox::Trace();
        run.node_tags = NodeTags();
        run.element_tags = ElementTags();
        run.mesh = Slot();
        std::size_t const rm_query = FindOp(run.trace, "PART_ask_rm_part_of_part");
        // The search begins after the rm part query, so that a pointer lookup made earlier cannot
        // be taken for the owner's.
        if (rm_query != kNotFound)
            run.stretch_begin = FindOp(run.trace, "TAG_ask_pointer_of_tag", rm_query + 1);
        if (run.stretch_begin != kNotFound)
            run.stretch_end = FindOp(run.trace, Kind_().ending_op, run.stretch_begin);
        return run;
    }

    /// Runs the build again from the same start with the call at `i` of the clean run throwing.
    void RunWithFaultAt(std::size_t i, FaultKind fault) {
        Restart();
        DesignInContextWithEmphasis();
        StartTrace();
        // The fault is armed after the trace starts, as the index counts from the first traced
        // call. The sweep confirms this by comparing the op at that index with the clean run.
        vorn_sandbox::FailAtCall(static_cast<long long>(i), fault);
        // Catches everything because the injected fault may be a standard or a host exception.
        // Here it matters only whether one left the build; what it carried is checked through the
        // error records.
        try {
            RunBuild();
        } catch (...) {
            escaped_ = true;
            return;
        }
        escaped_ = false;
    }

    static std::string Describe(CleanRun const& run, std::size_t i, FaultKind fault) {
        return run.trace[i].op + " (call " + std::to_string(i) + ") throwing a " +
               (fault == FaultKind::Std ? "std::exception" : "host exception");
    }

    bool escaped_ = false;
};

TEST_P(MeshBuildFaultTest, ExceptionInsideTheProtectedStretchIsCaughtAndRolledBack) {
    CleanRun const run = RecordCleanRun();
    ASSERT_NE(run.mesh, 0u);
    ASSERT_NE(run.stretch_begin, kNotFound) << "no owner lookup after the rm part query";
    ASSERT_NE(run.stretch_end, kNotFound) << "no ending after the owner lookup";
    // No rm part is set in these runs, so the owner is the fallback. This check proves that the
    // stretch starts at the owner's lookup and not at some other one.
    EXPECT_EQ(IntArg(run.trace[run.stretch_begin], "tag"), Fallback());
    std::size_t const mesh_stored = run.StoredAt(run.mesh);
    ASSERT_NE(mesh_stored, kNotFound);

    // Every call in the stretch fails twice, once with each exception type, and each time from a
    // new sandbox and record.
    for (std::size_t i = run.stretch_begin; i < run.stretch_end; ++i) {
        for (FaultKind fault : {FaultKind::Std, FaultKind::Host}) {
            SCOPED_TRACE(Describe(run, i, fault));
            RunWithFaultAt(i, fault);
            EXPECT_FALSE(escaped_) << "the exception left the build";
            EXPECT_TRUE(vorn_sandbox::FaultFired());
            auto const trace = vorn_sandbox::Trace();
            ASSERT_GT(trace.size(), i);
            // The runs have to agree up to the failing call, or the stored tags and positions of
            // the clean run would say nothing about this one.
            ASSERT_EQ(trace[i].op, run.trace[i].op) << "the build took another road";

            // Building stops at the call that threw; the catch and the failure ending follow.
            bool const mesh_logged = i > mesh_stored;
            // These are all the calls allowed after the fault, in order. For a standard exception
            // after the mesh was stored, in a kind with emphasis, that is: construct, convert,
            // three exception calls, destroy, log the mesh, update, read emphasis, set emphasis.
            std::vector<std::string> expected = {"Severe::Severe"};
            if (fault == FaultKind::Std) expected.push_back("Severe::Convert");
            for (char const* op :
                 {"Exception", "Exception::Report", "Exception::Acknowledge", "Severe::~Severe"})
                expected.push_back(op);
            if (mesh_logged) expected.push_back("UPDATE_log_entity_to_delete");
            expected.push_back("QX_UPDATE_do_update");
            // The runs are in context with emphasis on, so a kind that switched it off must read
            // it and set it again after the update.
            if (Kind_().handles_emphasis) {
                expected.push_back("GetWorkPartEmphasis");
                expected.push_back("SetWorkPartEmphasis");
            }
            EXPECT_EQ(Ops(trace, i + 1), expected);

            EXPECT_EQ(Slot(), 0u);
            if (mesh_logged) {
                // Runs start alike, so tags are handed out in the same order, and the mesh of the
                // clean run has the same tag here. The slot cannot supply it, being 0 by now.
                EXPECT_EQ(IntArg(trace[FindOp(trace, "UPDATE_log_entity_to_delete")], "tag"),
                          run.mesh);
                EXPECT_FALSE(vorn_sandbox::IsLive(run.mesh));
            }
            ASSERT_EQ(vorn_sandbox::Errors().size(), 1u);
            EXPECT_EQ(vorn_sandbox::Errors()[0].file, kSourceFile);
            EXPECT_EQ(vorn_sandbox::Errors()[0].line, Kind_().source_line);
            EXPECT_EQ(vorn_sandbox::Errors()[0].message, vorn_sandbox::InjectedFaultMessage());
            EXPECT_TRUE(vorn_sandbox::Emphasis());

            // Tags stored before the fault stay; nothing else is stored.
            std::vector<unsigned int> const node_tags = NodeTags();
            for (std::size_t k = 0; k < node_tags.size(); ++k) {
                // For example, if node record 2 had its tag stored at call 40, a fault at call 40
                // leaves it at 0, and a fault at call 41 leaves the tag in place.
                bool const stored = run.StoredAt(run.node_tags[k]) < i;
                EXPECT_EQ(node_tags[k], stored ? run.node_tags[k] : 0u) << "node record " << k;
            }
            std::vector<unsigned int> const element_tags = ElementTags();
            for (std::size_t e = 0; e < element_tags.size(); ++e) {
                bool const stored = run.StoredAt(run.element_tags[e]) < i;
                EXPECT_EQ(element_tags[e], stored ? run.element_tags[e] : 0u) << "element " << e;
            }
        }
    }
}

// Covers the calls that the protected stretch leaves out. An exception there must reach the caller
// as it is, with no error recorded.
TEST_P(MeshBuildFaultTest, ExceptionOutsideTheProtectedStretchReachesTheCaller) {
    CleanRun const run = RecordCleanRun();
    ASSERT_NE(run.stretch_begin, kNotFound);
    ASSERT_NE(run.stretch_end, kNotFound);
    std::vector<std::size_t> outside;
    for (std::size_t i = 0; i < run.trace.size(); ++i) {
        // The exact complement of the sweep above, so together the two tests fail every call of
        // the clean build. The ending counts as outside because the stretch stops just before it.
        if (i < run.stretch_begin || i >= run.stretch_end) outside.push_back(i);
    }
    // The rm part query before the stretch and the ending after it are among them.
    ASSERT_LT(FindOp(run.trace, "PART_ask_rm_part_of_part"), run.stretch_begin);

    for (std::size_t i : outside) {
        for (FaultKind fault : {FaultKind::Std, FaultKind::Host}) {
            SCOPED_TRACE(Describe(run, i, fault));
            RunWithFaultAt(i, fault);
            EXPECT_TRUE(vorn_sandbox::FaultFired());
            EXPECT_TRUE(escaped_) << "the exception was caught";
            // The catch is what records an error, so an empty list shows that the exception did
            // not pass through it on its way out.
            EXPECT_TRUE(vorn_sandbox::Errors().empty());
        }
    }
}

// Supplies the last part of each test's name, as in Kinds/MeshBuildTest.SomeRule/Filler.
// GoogleTest needs these names to be unique and made of letters, digits and underscores, so a new
// kind's name must be too.
std::string KindName(::testing::TestParamInfo<MeshKind> const& info) {
    return info.param.name;
}

// The kinds are listed here and again for the fault suite. A new kind has to be added to both
// lists to be covered by all the rules.
INSTANTIATE_TEST_SUITE_P(Kinds, MeshBuildTest,
                         ::testing::Values(FillerKind(), RangeKind(), FaceKind()), KindName);
// Needs its own instantiation because GoogleTest ties parameters to a suite, not to its base
// class. Only the sweep tests run here; the tests of the base fixture are not repeated.
INSTANTIATE_TEST_SUITE_P(Kinds, MeshBuildFaultTest,
                         ::testing::Values(FillerKind(), RangeKind(), FaceKind()), KindName);

}  // namespace
}  // namespace vorn_test
