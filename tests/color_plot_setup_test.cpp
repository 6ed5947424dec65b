// Tests of the colour plot set-up through its export: the face meshes, the allocation of the
// colour data, and every face's new decoration with the old ones logged for deletion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "color_plot_test_support.h"
#include "qx_thickness_cae.h"

namespace {

using vorn_sandbox::Kind;
using vorn_test::Calls;
using vorn_test::IntArg;
using vorn_test::IntArgs;
using vorn_test::Ops;
using vorn_test::RealArg;
using vorn_test::RecordDesc;
using vorn_test::color_plot::AddTriangle;
using vorn_test::color_plot::AuxDecorOf;
using vorn_test::color_plot::DecorOf;
using vorn_test::color_plot::ExpectFaceDecoration;
using vorn_test::color_plot::MeshOf;

// Widens the tags to the 64-bit type of the traced arguments, so that the two lists can be
// compared directly.
std::vector<std::int64_t> Tags(std::vector<unsigned int> const& tags) {
    return std::vector<std::int64_t>(tags.begin(), tags.end());
}

/// Position of the first (or last) traced call of `op`; -1 when there is none.
std::ptrdiff_t FirstCall(std::vector<std::string> const& ops, std::string const& op) {
    auto const it = std::find(ops.begin(), ops.end(), op);
    // Since -1 is less than any real position, a test has to assert that a call was found before
    // it compares orders with EXPECT_LT.
    return it == ops.end() ? -1 : it - ops.begin();
}
std::ptrdiff_t LastCall(std::vector<std::string> const& ops, std::string const& op) {
    auto const it = std::find(ops.rbegin(), ops.rend(), op);
    // Turns the reverse iterator into an index from the front. With five calls and the last match
    // at index 3, rend - it is 4, and taking off 1 gives 3.
    return it == ops.rend() ? -1 : ops.rend() - it - 1;
}

// Adds record building and a check of the allocated colour data to the sandbox fixture. The
// parameterized suites further down derive from it and use the same helpers.
class ColorPlotSetupTest : public vorn_test::SandboxTest {
protected:
    static unsigned int NewFace() { return vorn_sandbox::AddObject(Kind::Face); }

    /// Faces of one triangle each, with values 1.0, 2.0, 3.0 plus the face's position.
    QX_THICKNESS_data_s* BuildOneTrianglePerFace(std::vector<unsigned int> const& faces) {
        RecordDesc desc;
        // The position in the list sets the values, so a mix-up of faces shows: the face at
        // position 0 gets 1.0, 2.0, 3.0 and the one at position 1 gets 2.0, 3.0, 4.0.
        for (std::size_t f = 0; f < faces.size(); ++f)
            AddTriangle(desc, faces[f], {{1.0 + f, 2.0 + f, 3.0 + f}});
        desc.faces = faces;
        return Build(desc);
    }

    /// Expects `plot_result` allocated for `slots` slots of 3 nodes.
    static void ExpectPlotSlots(QX_THICKNESS_data_s const* record, int slots) {
        ZD_SF_mesh_elem_node_result_s const& result = record->plot_result;
        EXPECT_EQ(record->plot_capacity, slots);
        // The loop below indexes these arrays, so a null one must stop the check here. A failing
        // ASSERT leaves only this helper, and the calling test carries on after it.
        ASSERT_NE(result.elem_tags, nullptr);
        ASSERT_NE(result.elem_labels, nullptr);
        ASSERT_NE(result.node_counts, nullptr);
        ASSERT_NE(result.node_tags, nullptr);
        ASSERT_NE(result.node_labels, nullptr);
        ASSERT_NE(result.values, nullptr);
        for (int i = 0; i < slots; ++i) {
            SCOPED_TRACE("slot " + std::to_string(i));
            EXPECT_EQ(result.node_counts[i], 3);
            EXPECT_NE(result.node_tags[i], nullptr);
            EXPECT_NE(result.node_labels[i], nullptr);
            EXPECT_NE(result.values[i], nullptr);
        }
    }
};

TEST_F(ColorPlotSetupTest, GivesEveryFaceMeshADecorationOfItsOwnValues) {
    unsigned int const face_a = NewFace();
    unsigned int const face_b = NewFace();
    RecordDesc desc;
    desc.sign_enabled = 1;
    desc.sign_mode = 1;
    int const a0 = AddTriangle(desc, face_a, {{1.5, 2.0, 2.5}});
    int const a1 = AddTriangle(desc, face_a, {{0.75, 0.0, -0.5}}, {{0u, 0x400u, 0u}});
    AddTriangle(desc, face_b, {{3.0, 3.5, 4.0}});
    desc.faces = std::vector<unsigned int>{face_a, face_b};
    // Lists the elements in the reverse of the order they were added. The expected decoration of
    // face_a therefore starts with a1, which shows that the rows follow the face's own list.
    desc.face_elements[face_a] = {a1, a0};
    QX_THICKNESS_data_s* record = Build(desc);
    StartTrace();

    QX_setup_color_plot_data(record);

    // front() on an empty trace would be undefined, hence an ASSERT before it is read.
    ASSERT_FALSE(vorn_sandbox::Trace().empty());
    EXPECT_EQ(vorn_sandbox::Trace().front().op, "QX_assign_mesh_nodes_info");
    ASSERT_NE(MeshOf(record, face_a), 0u);
    ASSERT_NE(MeshOf(record, face_b), 0u);
    // The marked triangle shows every value with its sign flipped, the inverted 0.0 included.
    ExpectFaceDecoration(record, face_a, DecorOf(record, face_a),
                         {{{-0.75, 0.0, -0.5}}, {{1.5, 2.0, 2.5}}});
    ExpectFaceDecoration(record, face_b, DecorOf(record, face_b), {{{3.0, 3.5, 4.0}}});
    // No rm part is set in this test, so the face itself is the owner.
    EXPECT_EQ(vorn_sandbox::View(DecorOf(record, face_a))->owner, face_a);
    EXPECT_EQ(IntArgs("SetDecor", "decor"),
              Tags({DecorOf(record, face_a), DecorOf(record, face_b)}));

    // The colour data stays allocated, holding the last face coloured.
    EXPECT_EQ(record->plot_capacity, 3);
    EXPECT_EQ(record->plot_result.mesh_tag, MeshOf(record, face_b));
    EXPECT_EQ(record->plot_result.elem_count, 1);
    EXPECT_EQ(record->plot_result.values[0][1], 3.5);

    EXPECT_TRUE(Calls("UPDATE_log_entity_to_delete").empty()) << "no decorations to replace yet";
    EXPECT_TRUE(Calls("QX_UPDATE_do_update").empty());
}

TEST_F(ColorPlotSetupTest, BuildsEveryMeshBeforeAllocatingAndAllocatesBeforeColouring) {
    std::vector<unsigned int> const faces = {NewFace(), NewFace(), NewFace()};
    QX_THICKNESS_data_s* record = BuildOneTrianglePerFace(faces);
    StartTrace();

    QX_setup_color_plot_data(record);

    // The steps are compared by their positions in one list of traced calls. If the last mesh
    // comes before the first allocation, and the last allocation before the first decoration, the
    // three phases cannot overlap.
    std::vector<std::string> const ops = Ops();
    std::ptrdiff_t const last_mesh = LastCall(ops, "TransMeshFactory::object");
    std::ptrdiff_t const first_alloc = FirstCall(ops, "SM_calloc");
    std::ptrdiff_t const last_alloc = LastCall(ops, "SM_calloc");
    std::ptrdiff_t const first_decor = FirstCall(ops, "ColorByElNodeDecorFactory::Object");
    // A missing call has position -1 and would pass the comparisons below unnoticed. last_alloc
    // needs no check of its own, since it exists whenever first_alloc does.
    ASSERT_GE(last_mesh, 0);
    ASSERT_GE(first_alloc, 0);
    ASSERT_GE(first_decor, 0);
    EXPECT_LT(last_mesh, first_alloc);
    EXPECT_LT(last_alloc, first_decor);

    // Three slots of three nodes: the per-element arrays, the per-element pointer arrays, then
    // each slot's node tags, node labels and values.
    using Request = std::pair<std::int64_t, std::int64_t>;
    auto const word = static_cast<std::int64_t>(sizeof(int));
    auto const pointer = static_cast<std::int64_t>(sizeof(void*));
    auto const real = static_cast<std::int64_t>(sizeof(double));
    std::vector<Request> expected = {{3, word},    {3, word},    {3, word},
                                     {3, pointer}, {3, pointer}, {3, pointer}};
    // With the six per-element requests above, the three slots bring the list to 6 + 3 * 3 = 15
    // requests, compared in order.
    for (int slot = 0; slot < 3; ++slot) {
        expected.push_back({3, word});
        expected.push_back({3, word});
        expected.push_back({3, real});
    }
    std::vector<Request> requests;
    for (vorn_sandbox::TraceEntry const& call : Calls("SM_calloc"))
        requests.push_back({IntArg(call, "count"), IntArg(call, "size")});
    EXPECT_EQ(requests, expected);

    std::vector<vorn_sandbox::TraceEntry> const made = Calls("ColorByElNodeDecorFactory::Object");
    // Has to stop the test on a mismatch, because made and faces are indexed side by side below.
    ASSERT_EQ(made.size(), 3u);
    for (std::size_t f = 0; f < made.size(); ++f) {
        SCOPED_TRACE("face " + std::to_string(f));
        EXPECT_EQ(IntArg(made[f], "owner"), faces[f]) << "no rm part: the face owns it";
        // One element is passed although three slots are allocated: a decoration covers its own
        // face's elements and not the whole capacity.
        EXPECT_EQ(IntArg(made[f], "count"), 1);
        EXPECT_EQ(RealArg(made[f], "scale"), 1.0);
    }
}

TEST_F(ColorPlotSetupTest, FacesWithoutElementsOrNotMappedArePassedOverAndLaterFacesColoured) {
    unsigned int const face_a = NewFace();
    unsigned int const empty = NewFace();
    unsigned int const unmapped = NewFace();
    unsigned int const face_c = NewFace();
    RecordDesc desc;
    AddTriangle(desc, face_a, {{1.0, 1.5, 2.0}});
    AddTriangle(desc, face_c, {{4.0, 4.5, 5.0}});
    // The two faces to be passed over stand between the two that are coloured, so stopping at the
    // first of them would leave face_c without a decoration.
    desc.faces = std::vector<unsigned int>{face_a, empty, unmapped, face_c};
    // This face stays in the face list but has no mapping, whereas the face called empty has one
    // and merely lacks elements.
    desc.unmapped_faces = {unmapped};
    QX_THICKNESS_data_s* record = Build(desc);
    StartTrace();

    QX_setup_color_plot_data(record);

    EXPECT_EQ(MeshOf(record, empty), 0u);
    // Without an rm part the owner of a decoration is its face, so the list of owners tells which
    // faces were coloured and in what order.
    EXPECT_EQ(IntArgs("ColorByElNodeDecorFactory::Object", "owner"), Tags({face_a, face_c}));
    ExpectFaceDecoration(record, face_a, DecorOf(record, face_a), {{{1.0, 1.5, 2.0}}});
    ExpectFaceDecoration(record, face_c, DecorOf(record, face_c), {{{4.0, 4.5, 5.0}}});
}

TEST_F(ColorPlotSetupTest, FaceWhoseMeshIsGoneIsFilledButGetsNoDecoration) {
    unsigned int const gone = NewFace();
    unsigned int const kept = NewFace();
    QX_THICKNESS_data_s* record = BuildOneTrianglePerFace({gone, kept});
    // This first set-up gives both faces a mesh, so that one of them can be deleted while the
    // record still holds its tag.
    QX_setup_color_plot_data(record);
    unsigned int const gone_mesh = MeshOf(record, gone);
    ASSERT_NE(gone_mesh, 0u);
    vorn_sandbox::DeleteNow(gone_mesh);
    StartTrace();

    QX_setup_color_plot_data(record);

    // A nonzero tag in the record counts as a finished mesh even after the object behind it has
    // been deleted, so the old tag stays in place and the factory is not called.
    EXPECT_EQ(MeshOf(record, gone), gone_mesh) << "a face with a mesh tag is not built again";
    EXPECT_TRUE(Calls("TransMeshFactory::object").empty());
    EXPECT_EQ(IntArgs("ColorByElNodeDecorFactory::Object", "owner"), Tags({kept}));
    // The lost mesh of the first face does not end the run. The face at position 1 still gets its
    // 2.0, 3.0, 4.0.
    ExpectFaceDecoration(record, kept, DecorOf(record, kept), {{{2.0, 3.0, 4.0}}});
}

TEST_F(ColorPlotSetupTest, NoFacesStillAllocatesEveryPlotSlot) {
    RecordDesc desc;
    desc.faces = std::vector<unsigned int>{};
    // The number of slots comes from this total and not from the faces, so four slots are expected
    // although there is nothing to colour.
    desc.plot_element_total = 4;
    QX_THICKNESS_data_s* record = Build(desc);
    StartTrace();

    QX_setup_color_plot_data(record);

    ExpectPlotSlots(record, 4);
    EXPECT_EQ(record->plot_result.mesh_tag, 0u);
    // A fresh allocation leaves elem_count at the number of slots. It takes a face's own count
    // only once that face is filled in, which does not happen here.
    EXPECT_EQ(record->plot_result.elem_count, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(record->plot_result.elem_tags[i], 0u);
        EXPECT_EQ(record->plot_result.values[i][2], 0.0);
    }
    // Six per-slot arrays plus three for each of the 4 slots, 18 calls altogether.
    EXPECT_EQ(Calls("SM_calloc").size(), 6u + 3u * 4u);
    EXPECT_TRUE(Calls("TransMeshFactory::object").empty());
    EXPECT_TRUE(Calls("ColorByElNodeDecorFactory::Object").empty());
}

TEST_F(ColorPlotSetupTest, SecondSetUpReplacesEveryDecorationAndLogsTheOldOnes) {
    // Gives the render meshes a second decoration object as well, so both kinds of old decoration
    // can be followed through the log.
    vorn_sandbox::Config().render_aux_decor = true;
    unsigned int const face_a = NewFace();
    unsigned int const face_b = NewFace();
    QX_THICKNESS_data_s* record = BuildOneTrianglePerFace({face_a, face_b});
    StartTrace();
    QX_setup_color_plot_data(record);
    unsigned int const aux_a = AuxDecorOf(record, face_a);
    unsigned int const aux_b = AuxDecorOf(record, face_b);
    // Taken after the first set-up, these tags are the decorations that the second one has to
    // replace.
    unsigned int const old_a = DecorOf(record, face_a);
    unsigned int const old_b = DecorOf(record, face_b);
    ASSERT_NE(aux_a, 0u);
    ASSERT_NE(aux_b, 0u);
    ASSERT_NE(old_a, 0u);
    ASSERT_NE(old_b, 0u);
    EXPECT_EQ(IntArgs("UPDATE_log_entity_to_delete", "tag"), Tags({aux_a, aux_b}))
        << "a first set-up finds only the second decoration object";
    unsigned int const mesh_a = MeshOf(record, face_a);
    unsigned int const mesh_b = MeshOf(record, face_b);

    // Starting the trace afresh keeps the first set-up's calls out of the checks below.
    StartTrace();
    QX_setup_color_plot_data(record);

    EXPECT_TRUE(Calls("TransMeshFactory::object").empty());
    EXPECT_EQ(MeshOf(record, face_a), mesh_a);
    EXPECT_EQ(MeshOf(record, face_b), mesh_b);
    // The order is face by face, and within a face the second decoration object comes before the
    // old main one.
    EXPECT_EQ(IntArgs("UPDATE_log_entity_to_delete", "tag"), Tags({aux_a, old_a, aux_b, old_b}));
    EXPECT_TRUE(Calls("QX_UPDATE_do_update").empty());
    // The old decorations are only logged. No update runs during the set-up, so nothing has been
    // deleted at this point.
    EXPECT_TRUE(vorn_sandbox::Deleted().empty());
    unsigned int const new_a = DecorOf(record, face_a);
    unsigned int const new_b = DecorOf(record, face_b);
    EXPECT_NE(new_a, old_a);
    EXPECT_NE(new_b, old_b);
    ExpectFaceDecoration(record, face_a, new_a, {{{1.0, 2.0, 3.0}}});
    ExpectFaceDecoration(record, face_b, new_b, {{{2.0, 3.0, 4.0}}});

    // The colour data of the first set-up is released before the new arrays are allocated.
    std::vector<std::string> const ops = Ops();
    std::ptrdiff_t const release = FirstCall(ops, "QX_free_fringe_plot_thickness_data");
    // A release that never happened would have position -1 and pass the order check on the next
    // line.
    ASSERT_GE(release, 0) << "the old colour data is never released";
    EXPECT_LT(release, FirstCall(ops, "SM_calloc"));
    EXPECT_EQ(IntArgs("QX_free_fringe_plot_thickness_data", "slots"), std::vector<std::int64_t>{2});
    ExpectPlotSlots(record, 2);

    // Released here and not left to the fixture, so that the memory count can be checked inside
    // the test. record_ is cleared because it would otherwise point to a record that is gone.
    vorn_sandbox::ReleaseRecord(record_);
    record_ = nullptr;
    EXPECT_EQ(vorn_sandbox::Memory().outstanding, 0u);
}

TEST_F(ColorPlotSetupTest, ReleasesTheOldColourDataWithItsOwnCapacity) {
    std::vector<unsigned int> const faces = {NewFace(), NewFace(), NewFace()};
    QX_THICKNESS_data_s* record = BuildOneTrianglePerFace(faces);
    QX_setup_color_plot_data(record);
    ASSERT_EQ(record->plot_capacity, 3);
    // Every face still fits into two slots.
    record->plot_element_total = 2;
    StartTrace();

    QX_setup_color_plot_data(record);

    // The release must use the stored capacity of 3. With the new total of 2, the node arrays of
    // the third slot would never be freed, and the memory count at the end would not reach 0.
    EXPECT_EQ(IntArgs("QX_free_fringe_plot_thickness_data", "slots"), std::vector<std::int64_t>{3});
    ExpectPlotSlots(record, 2);
    // The three faces use slot 0 one after another, so what remains is the single element of the
    // last face.
    EXPECT_EQ(record->plot_result.elem_count, 1);
    EXPECT_EQ(record->plot_result.mesh_tag, MeshOf(record, faces[2]));
    ExpectFaceDecoration(record, faces[1], DecorOf(record, faces[1]), {{{2.0, 3.0, 4.0}}});

    vorn_sandbox::ReleaseRecord(record_);
    record_ = nullptr;
    EXPECT_EQ(vorn_sandbox::Memory().outstanding, 0u);
}

TEST_F(ColorPlotSetupTest, ColourDataBeyondTheHostsMemoryThrowItsErrorAndLeaveNothingBehind) {
    std::vector<unsigned int> const faces = {NewFace(), NewFace()};
    QX_THICKNESS_data_s* record = BuildOneTrianglePerFace(faces);
    // A million slots need some 100 MB, well beyond a host that has 1 MB left.
    record->plot_element_total = 1000000;
    // The budget is what is in use now plus 1,048,576 bytes. The first array alone, a million
    // 4-byte tags, takes 4,000,000 bytes and cannot fit.
    vorn_sandbox::Config().allocation_budget = vorn_sandbox::Memory().outstanding_bytes + (1 << 20);
    // Counted before the call, so the check after it covers whatever the face meshes and the
    // failed allocation took on the way.
    std::size_t const outstanding = vorn_sandbox::Memory().outstanding;

    EXPECT_THROW(QX_setup_color_plot_data(record), std::bad_alloc);

    EXPECT_EQ(vorn_sandbox::Memory().outstanding, outstanding) << "part of the colour data leaked";
    // After the failure the record describes no colour data at all: capacity and count are 0 and
    // the pointer is null. That is what allows the same record to be set up again below.
    EXPECT_EQ(record->plot_capacity, 0);
    EXPECT_EQ(record->plot_result.elem_count, 0);
    EXPECT_EQ(record->plot_result.values, nullptr);
    for (unsigned int face : faces)
        EXPECT_NE(MeshOf(record, face), 0u) << "the face meshes were finished before";

    // With room again, the same record sets up in full.
    vorn_sandbox::Config().allocation_budget = 0;
    // The total has to come down too, as the record would otherwise ask for a million slots again.
    record->plot_element_total = 2;
    QX_setup_color_plot_data(record);
    ExpectPlotSlots(record, 2);
    ExpectFaceDecoration(record, faces[1], DecorOf(record, faces[1]), {{{2.0, 3.0, 4.0}}});
}

TEST_F(ColorPlotSetupTest, MeshWithoutRenderMeshGetsItsDataAndADecorationButNothingMore) {
    // The meshes are still built, but without the render mesh through which a decoration is
    // attached or an old one found.
    vorn_sandbox::Config().render_mesh = false;
    unsigned int const face_a = NewFace();
    unsigned int const face_b = NewFace();
    RecordDesc desc;
    AddTriangle(desc, face_a, {{1.0, 1.5, 2.0}});
    AddTriangle(desc, face_a, {{2.5, 3.0, 3.5}});
    AddTriangle(desc, face_b, {{6.0, 6.5, 7.0}});
    desc.faces = std::vector<unsigned int>{face_a, face_b};
    QX_THICKNESS_data_s* record = Build(desc);
    StartTrace();

    QX_setup_color_plot_data(record);

    ASSERT_NE(MeshOf(record, face_a), 0u);
    EXPECT_FALSE(vorn_test::color_plot::RenderOf(record, face_a).has_value());
    EXPECT_EQ(IntArgs("ColorByElNodeDecorFactory::Object", "owner"), Tags({face_a, face_b}));
    // With no render mesh to ask, neither decoration is looked up. Nothing can then be logged for
    // deletion, and SetDecor has no target.
    EXPECT_TRUE(Calls("RendMesh::GetAuxDecor").empty());
    EXPECT_TRUE(Calls("RendMesh::GetDecor").empty());
    EXPECT_TRUE(Calls("UPDATE_log_entity_to_delete").empty());
    EXPECT_TRUE(Calls("SetDecor").empty());

    // The decorations exist, attached to nothing, each with its face's values.
    std::vector<unsigned int> const decorations = vorn_test::color_plot::LiveDecorations();
    ASSERT_EQ(decorations.size(), 2u);
    for (unsigned int decor : decorations) {
        // The owner decides which values to expect, so the test does not depend on the order of
        // the list.
        if (vorn_sandbox::View(decor)->owner == face_a)
            ExpectFaceDecoration(record, face_a, decor, {{{1.0, 1.5, 2.0}}, {{2.5, 3.0, 3.5}}});
        else
            ExpectFaceDecoration(record, face_b, decor, {{{6.0, 6.5, 7.0}}});
    }
    EXPECT_EQ(record->plot_result.mesh_tag, MeshOf(record, face_b));
    // Third node of the only triangle of face_b, the last face filled. The colour data is written
    // even though its decoration is attached nowhere.
    EXPECT_EQ(record->plot_result.values[0][2], 7.0);
}

TEST_F(ColorPlotSetupTest, FaceWithMoreElementsThanPlotSlotsIsNotColoured) {
    vorn_sandbox::Config().render_aux_decor = true;
    unsigned int const face_a = NewFace();
    unsigned int const face_b = NewFace();
    unsigned int const face_c = NewFace();
    RecordDesc desc;
    AddTriangle(desc, face_a, {{1.0, 1.5, 2.0}});
    for (int e = 0; e < 3; ++e)
        AddTriangle(desc, face_b, {{5.0, 5.5, 6.0}});
    AddTriangle(desc, face_c, {{8.0, 8.5, 9.0}});
    desc.faces = std::vector<unsigned int>{face_a, face_b, face_c};
    // The faces have 1, 3 and 1 elements for 2 slots, so only face_b is too large, and it stands
    // between two faces that fit.
    desc.plot_element_total = 2;
    QX_THICKNESS_data_s* record = Build(desc);
    StartTrace();

    QX_setup_color_plot_data(record);

    ASSERT_NE(MeshOf(record, face_b), 0u) << "the mesh is built whatever the colour data's size";
    // A face that does not fit is passed over as a whole: no decoration is made from its first two
    // elements.
    EXPECT_EQ(DecorOf(record, face_b), 0u);
    EXPECT_EQ(IntArgs("ColorByElNodeDecorFactory::Object", "owner"), Tags({face_a, face_c}));
    // The second decoration object of face_b is not logged either, so a face that is not coloured
    // keeps what it had.
    EXPECT_EQ(IntArgs("UPDATE_log_entity_to_delete", "tag"),
              Tags({AuxDecorOf(record, face_a), AuxDecorOf(record, face_c)}));
    ExpectFaceDecoration(record, face_c, DecorOf(record, face_c), {{{8.0, 8.5, 9.0}}});
    // Nothing of the large face reached the colour data.
    EXPECT_EQ(record->plot_result.mesh_tag, MeshOf(record, face_c));
    EXPECT_EQ(record->plot_result.elem_count, 1);
    // Slot 1 shows whether face_b was written in part. The other two faces use slot 0 alone, so
    // its tag and its 5.0 could only have come from face_b.
    EXPECT_EQ(record->plot_result.elem_tags[1], 0u);
    EXPECT_EQ(record->plot_result.values[1][0], 0.0);
}

// ---------------------------------------------------------------------------------------------
// No work part or no root part

struct MissingPartCase {
    char const* name;
    // When false, the root part is the missing one, so exactly one of the two parts is absent in
    // each case.
    bool work_part_missing;
    bool after_earlier_set_up;
};

// By name: printed as bytes, the case would show its padding.
void PrintTo(MissingPartCase const& c, std::ostream* out) {
    *out << c.name;
}

// Takes its helpers from the set-up fixture and its case from the parameter interface, which is
// what TEST_P needs for GetParam.
class ColorPlotSetupMissingPartTest : public ColorPlotSetupTest,
                                      public ::testing::WithParamInterface<MissingPartCase> {};

TEST_P(ColorPlotSetupMissingPartTest, AllocatesButColoursNoFace) {
    unsigned int const face_a = NewFace();
    unsigned int const face_b = NewFace();
    QX_THICKNESS_data_s* record = BuildOneTrianglePerFace({face_a, face_b});
    // Stays 0 in the cases without an earlier set-up, where the last check then expects that the
    // face has no decoration.
    unsigned int old_a = 0;
    if (GetParam().after_earlier_set_up) {
        QX_setup_color_plot_data(record);
        old_a = DecorOf(record, face_a);
        ASSERT_NE(old_a, 0u);
    }
    // The part is taken away after the optional first set-up, which therefore still ran with both
    // parts present.
    if (GetParam().work_part_missing)
        vorn_sandbox::Config().work_part = 0;
    else
        vorn_sandbox::Config().root_part = 0;
    StartTrace();

    QX_setup_color_plot_data(record);

    // Without one of the parts the set-up does not even build the face meshes, yet the colour data
    // is allocated as usual.
    EXPECT_TRUE(Calls("TransMeshFactory::object").empty());
    EXPECT_TRUE(Calls("ColorByElNodeDecorFactory::Object").empty());
    EXPECT_TRUE(Calls("UPDATE_log_entity_to_delete").empty());
    EXPECT_TRUE(Calls("SetDecor").empty());
    ExpectPlotSlots(record, 2);
    EXPECT_EQ(record->plot_result.mesh_tag, 0u);
    // No face was filled in, so the count is still the 2 slots of the allocation. After an earlier
    // set-up, the zeros also show that the arrays are new: slot 0 held 2.0 from face_b before.
    EXPECT_EQ(record->plot_result.elem_count, 2);
    EXPECT_EQ(record->plot_result.values[0][0], 0.0);
    // An earlier decoration stays attached and is not logged for deletion, because it is dealt
    // with only when its face is coloured.
    EXPECT_EQ(DecorOf(record, face_a), old_a);
}

INSTANTIATE_TEST_SUITE_P(Parts, ColorPlotSetupMissingPartTest,
                         ::testing::Values(MissingPartCase{"NoWorkPart", true, false},
                                           MissingPartCase{"NoRootPart", false, false},
                                           MissingPartCase{"NoWorkPartAfterSetUp", true, true},
                                           MissingPartCase{"NoRootPartAfterSetUp", false, true}),
                         [](::testing::TestParamInfo<MissingPartCase> const& info) {
                             // The name becomes part of the test's name, so it has to be unique
                             // and made of letters, digits or underscores.
                             return info.param.name;
                         });

// ---------------------------------------------------------------------------------------------
// The owner of a face's decoration

enum class Owner { WorkRmPart, RootRmPart, Face };

// One combination of settings and the owner it should lead to. The flags say which of the two
// parts has an rm part and whether design in context is on.
struct OwnerCase {
    char const* name;
    // Selects the part whose rm part is used: the root part when true, the work part when false.
    bool design_in_context;
    bool work_has_rm_part;
    bool root_has_rm_part;
    Owner expected;
};

void PrintTo(OwnerCase const& c, std::ostream* out) {
    *out << c.name;
}

class ColorPlotSetupOwnerTest : public ColorPlotSetupTest,
                                public ::testing::WithParamInterface<OwnerCase> {};

TEST_P(ColorPlotSetupOwnerTest, DecorationBelongsToTheCurrentPartsRmPartOrTheFace) {
    OwnerCase const& c = GetParam();
    // Both rm parts are created in every case and attached only where the case says so. The two
    // and the face have different tags, so a wrong choice of owner is visible.
    unsigned int const work_rm = vorn_sandbox::AddObject(Kind::Part);
    unsigned int const root_rm = vorn_sandbox::AddObject(Kind::Part);
    if (c.work_has_rm_part) vorn_sandbox::SetRmPart(work_part_, work_rm);
    if (c.root_has_rm_part) vorn_sandbox::SetRmPart(root_part_, root_rm);
    vorn_sandbox::Config().design_in_context = c.design_in_context;
    unsigned int const face = NewFace();
    QX_THICKNESS_data_s* record = BuildOneTrianglePerFace({face});
    StartTrace();

    QX_setup_color_plot_data(record);

    // Translates the case's owner into the tag it has in this run, since the tags exist only once
    // the objects have been added.
    unsigned int const expected = c.expected == Owner::WorkRmPart
                                      ? work_rm
                                      : (c.expected == Owner::RootRmPart ? root_rm : face);
    EXPECT_EQ(IntArgs("ColorByElNodeDecorFactory::Object", "owner"), Tags({expected}));
    ASSERT_NE(DecorOf(record, face), 0u);
    // The line above checks the owner that was asked for; this one checks the owner that the
    // attached decoration really has.
    EXPECT_EQ(vorn_sandbox::View(DecorOf(record, face))->owner, expected);
}

// In the two cases without an rm part on the selected part, the other part does have one. The face
// is still expected, so the search must not move on to the other part.
INSTANTIATE_TEST_SUITE_P(
    Owners, ColorPlotSetupOwnerTest,
    ::testing::Values(OwnerCase{"WorkPartsRmPart", false, true, true, Owner::WorkRmPart},
                      OwnerCase{"WorkPartWithoutRmPart", false, false, true, Owner::Face},
                      OwnerCase{"RootPartsRmPartInContext", true, true, true, Owner::RootRmPart},
                      OwnerCase{"RootPartWithoutRmPartInContext", true, true, false, Owner::Face}),
    [](::testing::TestParamInfo<OwnerCase> const& info) { return info.param.name; });

}  // namespace
