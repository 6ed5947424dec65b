// The mesh of one analysed face: faces that are left alone, a face without elements, labels, nodes
// where two faces meet, and the property switch that ends a build where nothing failed.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "mesh_build_test_support.h"
#include "no/ind/face_meshes.h"
#include "test_support.h"

namespace vorn_test {
namespace {

using vorn_sandbox::Config;
using vorn_sandbox::FaultKind;
using vorn_sandbox::Kind;

// Starts each test on a newly built triangle record in which no face has a mesh yet. A test calls
// BuildFaceMesh for one face and then reads three things: the mesh tag in the face's info, the
// display node tags kept in the node face entries, and the traced calls. Those tags live in the
// record, so a second build on the same record sees what the first one left; a test that needs a
// clean start calls Rebuild.
class FaceMeshTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        // The tags come first because the record description is made from them.
        tags_ = AddMeshObjects();
        Rebuild(TriangleRecord(tags_));
    }

    /// Builds the record anew, with face property 2 on for every face so its switch shows.
    void Rebuild(RecordDesc const& desc) {
        // The properties are set on the new record, so this has to follow Build; switches made on
        // an earlier record do not carry over.
        Build(desc);
        for (unsigned int face : {tags_.face, tags_.other_face, tags_.empty_face})
            vorn_sandbox::SetFaceProperty(record_, face, 2, 1);
    }

    QX_FACE_MESH_INFO_s* Info(unsigned int face) { return vorn_sandbox::FaceInfo(record_, face); }
    // The tag belongs to a pair of node and face, not to the node alone, so a node on two faces
    // has two entries and two tags.
    unsigned int FaceNodeTag(int entry) {
        return vorn_sandbox::EntryAt(record_, entry)->face_node_tag;
    }

    /// The calls that switch face property 2 off for exactly `face`.
    static int PropertySwitches(unsigned int face) {
        int n = 0;
        for (TraceEntry const& call : Calls("QX_face_set_prop_on_off")) {
            // The list must hold this face and nothing else: a call that named it together with
            // another face would add 0, as would one that switched the property on.
            n += IntListArg(call, "faces") == std::vector<std::int64_t>{face} &&
                         IntArg(call, "prop") == 2 && IntArg(call, "value") == 0
                     ? 1
                     : 0;
        }
        return n;
    }

    MeshTags tags_;
};

TEST_F(FaceMeshTest, FaceWithoutElementsGetsNoMeshButItsPropertySwitchedOffEveryTime) {
    // An unchanged next tag at the end proves that neither call created an object.
    unsigned int const next_tag = vorn_sandbox::NextTag();
    for (int call = 0; call < 2; ++call) {
        SCOPED_TRACE("call " + std::to_string(call + 1));
        // The first call switches the property off, so it is put back on for the second to have
        // something to switch. The mesh tag is still 0 then, so the face does not count as one
        // that has its mesh.
        vorn_sandbox::SetFaceProperty(record_, tags_.empty_face, 2, 1);
        StartTrace();
        vorn_cae::BuildFaceMesh(record_, tags_.empty_face);
        auto const trace = vorn_sandbox::Trace();

        EXPECT_EQ(Info(tags_.empty_face)->mesh_tag, 0u);
        for (char const* op : {"TAG_ask_pointer_of_tag", "TransMeshFactory::object",
                               "TransMesh::GetRendMesh", "QX_GetNewColorIndex"})
            EXPECT_EQ(CountOp(trace, op), 0) << op;
        // This count takes in every face and value, the next only the expected call; together they
        // rule out a further switch of another face.
        EXPECT_EQ(CountOp(trace, "QX_face_set_prop_on_off"), 1);
        EXPECT_EQ(PropertySwitches(tags_.empty_face), 1);
        EXPECT_FALSE(vorn_sandbox::FaceProperty(record_, tags_.empty_face, 2));
    }
    EXPECT_EQ(vorn_sandbox::NextTag(), next_tag);
}

TEST_F(FaceMeshTest, UnmappedFaceOrFaceWithAMeshIsLeftAlone) {
    // Only the part context and the face lookup may be asked for; nothing is made or switched.
    std::set<std::string> const reads = {"GetCoreRootPartContext",
                                         "RootPartContext::IsDesignInContext", "GetCoreWorkPartTag",
                                         "GetCoreRootPartTag", "QX_find_key"};
    struct Case {
        char const* name;
        bool unmapped;
    };
    for (Case const& c : {Case{"not in the face map", true}, Case{"already has a mesh", false}}) {
        SCOPED_TRACE(c.name);
        RecordDesc desc = TriangleRecord(tags_);
        if (c.unmapped) desc.unmapped_faces = {tags_.face};
        Rebuild(desc);
        Config().design_in_context = true;
        // Emphasis is on before the build, so a build that went further than its checks and
        // changed it would be noticed below.
        vorn_sandbox::SetEmphasis(true);
        unsigned int mesh = 0;
        if (!c.unmapped) {
            // This build runs before the trace starts, so its own calls are not held against the
            // second one.
            vorn_cae::BuildFaceMesh(record_, tags_.face);
            mesh = Info(tags_.face)->mesh_tag;
            ASSERT_NE(mesh, 0u);
            // The first build switched the property off. It goes on again so that a switch by the
            // second build can be seen.
            vorn_sandbox::SetFaceProperty(record_, tags_.face, 2, 1);
        }
        std::vector<unsigned int> const node_tags = {FaceNodeTag(0), FaceNodeTag(1), FaceNodeTag(2),
                                                     FaceNodeTag(3)};
        // Taken after the preparing build, which uses up tags of its own.
        unsigned int const next_tag = vorn_sandbox::NextTag();

        StartTrace();
        vorn_cae::BuildFaceMesh(record_, tags_.face);

        // A one-way check: no call outside the set may occur, but none of those in it is required.
        for (std::string const& op : Ops())
            EXPECT_EQ(reads.count(op), 1u) << op << " called";
        EXPECT_EQ(vorn_sandbox::NextTag(), next_tag);
        EXPECT_TRUE(vorn_sandbox::FaceProperty(record_, tags_.face, 2));
        EXPECT_TRUE(vorn_sandbox::Emphasis());
        if (!c.unmapped) {
            EXPECT_EQ(Info(tags_.face)->mesh_tag, mesh);
        }
        EXPECT_EQ((std::vector<unsigned int>{FaceNodeTag(0), FaceNodeTag(1), FaceNodeTag(2),
                                             FaceNodeTag(3)}),
                  node_tags);
        // The earlier mesh must not be queued for deletion either, which its unchanged tag alone
        // would not show.
        EXPECT_TRUE(vorn_sandbox::PendingDeletion().empty());
    }
}

TEST_F(FaceMeshTest, LabelsAreTheElementIdPlusOneAndTheEntryLabelUnshifted) {
    // The range mesh shifts its labels by these counts; a face mesh does not.
    RecordDesc desc = TriangleRecord(tags_);
    // Large counts make a shift plain: with them added, the labels below would be 508 and 312
    // instead of 8 and 12.
    desc.element_count = 500;
    desc.node_count = 300;
    Rebuild(desc);
    vorn_cae::BuildFaceMesh(record_, tags_.face);

    auto const element = vorn_sandbox::View(record_->elements[0].face_elem_tag);
    ASSERT_TRUE(element.has_value());
    // Pins the test data the literal labels rest on: id 7 gives label 7 + 1 = 8, while entry label
    // 12 stays 12. If the data changes, the test stops here.
    ASSERT_EQ(kTriangleIds[0], 7);
    EXPECT_EQ(element->label, 8);
    auto const node = vorn_sandbox::View(FaceNodeTag(0));
    ASSERT_TRUE(node.has_value());
    ASSERT_EQ(kEntryLabel[0], 12);
    EXPECT_EQ(node->label, 12);
    EXPECT_EQ(element->nodes[0], FaceNodeTag(0));
}

TEST_F(FaceMeshTest, NodeWhereTwoFacesMeetGetsADisplayNodeInEachFaceMesh) {
    vorn_cae::BuildFaceMesh(record_, tags_.face);
    // Only the second build is traced, so the fetches counted below are those of the other face.
    StartTrace();
    vorn_cae::BuildFaceMesh(record_, tags_.other_face);
    auto const trace = vorn_sandbox::Trace();

    // Every node face entry of G's element is fetched for G, the face being built.
    auto const fetches = Calls("QX_node_get_node_face_entry", trace);
    // One fetch for each corner of the single triangle on this face.
    ASSERT_EQ(fetches.size(), 3u);
    for (TraceEntry const& fetch : fetches)
        EXPECT_EQ(IntArg(fetch, "face"), tags_.other_face);

    for (int node : {1, 2}) {
        SCOPED_TRACE("node " + std::to_string(node));
        unsigned int const on_f = FaceNodeTag(EntryIndex(node, false));
        unsigned int const on_g = FaceNodeTag(EntryIndex(node, true));
        ASSERT_NE(on_f, 0u);
        ASSERT_NE(on_g, 0u);
        // The two display nodes lie on the same point but are separate objects, each with the
        // label of its own entry and owned by its own face.
        EXPECT_NE(on_f, on_g);
        auto const view_g = vorn_sandbox::View(on_g);
        ASSERT_TRUE(view_g.has_value());
        EXPECT_EQ(Xyz(view_g->xyz), Xyz(kTrianglePoints[node]));
        EXPECT_EQ(view_g->label, kEntryLabel[EntryIndex(node, true)]);
        EXPECT_EQ(view_g->owner, tags_.other_face);
    }
    auto const element = vorn_sandbox::View(record_->elements[2].face_elem_tag);
    ASSERT_TRUE(element.has_value());
    // The corner order 1, 4, 2 is part of the check, not just which nodes are used.
    EXPECT_EQ(element->nodes, (std::vector<unsigned int>{FaceNodeTag(EntryIndex(1, true)),
                                                         FaceNodeTag(EntryIndex(4, true)),
                                                         FaceNodeTag(EntryIndex(2, true))}));
    EXPECT_EQ(vorn_sandbox::View(Info(tags_.other_face)->mesh_tag)->elements,
              std::vector<unsigned int>{record_->elements[2].face_elem_tag});
    // The second face brings three nodes and the first build four. Sharing nodes 1 and 2 between
    // the meshes would leave only five.
    EXPECT_EQ(vorn_sandbox::CountLive(Kind::Node), 7u);
}

TEST_F(FaceMeshTest, FailedBuildLeavesNoMeshTagAndThePropertyOnUntilTheNextTry) {
    // Makes the build fail before it stores a mesh tag or reaches the property switch.
    Config().refuse_shrink_zero = true;
    StartTrace();
    vorn_cae::BuildFaceMesh(record_, tags_.face);
    EXPECT_EQ(Info(tags_.face)->mesh_tag, 0u);
    EXPECT_TRUE(Calls("QX_face_set_prop_on_off").empty());
    EXPECT_TRUE(vorn_sandbox::FaceProperty(record_, tags_.face, 2));
    ASSERT_EQ(vorn_sandbox::Errors().size(), 1u);
    // Pins the source line that the error reports, so an edit that moves that line in the tested
    // code needs this number changed too.
    EXPECT_EQ(vorn_sandbox::Errors()[0].line, 223);

    // The next set-up tries the face again, with the display nodes the failed build left.
    unsigned int const shared = FaceNodeTag(1);
    // A tag other than 0 shows that the failed build had already stored its display nodes in the
    // entries.
    ASSERT_NE(shared, 0u);
    Config().refuse_shrink_zero = false;
    StartTrace();
    vorn_cae::BuildFaceMesh(record_, tags_.face);
    EXPECT_NE(Info(tags_.face)->mesh_tag, 0u);
    EXPECT_EQ(FaceNodeTag(1), shared);
    // No node is made on the retry: every display node it needs is taken from the entries.
    EXPECT_TRUE(Calls("TransNodeFactory::object").empty());
    EXPECT_EQ(PropertySwitches(tags_.face), 1);
    EXPECT_FALSE(vorn_sandbox::FaceProperty(record_, tags_.face, 2));
}

TEST_F(FaceMeshTest, ExceptionFromThePropertySwitchReachesTheCallerAndTheMeshStays) {
    for (FaultKind fault : {FaultKind::Std, FaultKind::Host}) {
        SCOPED_TRACE(fault == FaultKind::Std ? "std::exception" : "host exception");
        // Each pass needs a face without a mesh. On the record of the first pass the build would
        // return early and never reach the switch that is to throw.
        Rebuild(TriangleRecord(tags_));
        StartTrace();
        vorn_sandbox::InjectFault("QX_face_set_prop_on_off", 1, fault);
        EXPECT_THROW(vorn_cae::BuildFaceMesh(record_, tags_.face), std::exception);
        EXPECT_TRUE(vorn_sandbox::FaultFired());
        // The tag is stored before the property is switched, so the exception cannot lose the
        // finished mesh.
        unsigned int const mesh = Info(tags_.face)->mesh_tag;
        EXPECT_NE(mesh, 0u);
        EXPECT_TRUE(vorn_sandbox::IsLive(mesh));
        EXPECT_TRUE(Calls("UPDATE_log_entity_to_delete").empty());
        // The exception passes through without being recorded as an error, unlike a failure inside
        // the build.
        EXPECT_TRUE(vorn_sandbox::Errors().empty());
        vorn_sandbox::ClearFault();
    }
}

}  // namespace
}  // namespace vorn_test
