// Tests of the colour plot update through its export: which recomputed values reach the existing
// decorations, and which faces, elements and nodes are left alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "color_plot_test_support.h"
#include "qx_thickness_cae.h"

namespace {

using vorn_sandbox::Kind;
using vorn_sandbox::TraceEntry;
using vorn_test::Calls;
using vorn_test::IntArg;
using vorn_test::IntArgs;
using vorn_test::Ops;
using vorn_test::RecordDesc;
using vorn_test::SameBits;
using vorn_test::color_plot::AddTriangle;
using vorn_test::color_plot::DecorOf;
using vorn_test::color_plot::DecorValues;
using vorn_test::color_plot::MeshOf;
using vorn_test::color_plot::SetThickness;
using vorn_test::color_plot::ShowValue;

// A NaN compares unequal to itself, so rows that use it are checked with `SameBits` and not with
// `EXPECT_EQ`.
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// Tests on this fixture follow one order: describe the record, `Build` it, run the set-up where
// one is wanted, change the record, call `StartTrace`, then run the update. The checks read the
// trace, so `StartTrace` has to come last before the update; otherwise calls made by the set-up
// would be counted as the update's.
class ColorPlotUpdateTest : public vorn_test::SandboxTest {
protected:
    // Faces are made before the record because the elements, entries and face list of a
    // `RecordDesc` refer to them by tag.
    static unsigned int NewFace() { return vorn_sandbox::AddObject(Kind::Face); }

    // Reads the tag from the live record, so it is usable only after `Build` and gives 0 once a
    // test has cleared the field.
    unsigned int ElemTag(int element) const { return record_->elements[element].face_elem_tag; }

    /// Expects the traced `SetValue` calls to be exactly `count` writes into `decor`, all for the
    /// display element of `element`.
    void ExpectWritesOnlyTo(unsigned int decor, int element, std::size_t count) const {
        std::vector<TraceEntry> const writes = Calls("SetValue");
        // A plain `EXPECT`, so that on a wrong count the loop below still reports which decoration
        // or element was hit.
        EXPECT_EQ(writes.size(), count);
        for (TraceEntry const& write : writes) {
            EXPECT_EQ(IntArg(write, "decor"), decor);
            EXPECT_EQ(IntArg(write, "elem"), ElemTag(element));
        }
    }

    /// Expects the update to have left the host's objects alone apart from decoration values.
    static void ExpectNothingMadeOrLogged() {
        // Each check looks for one kind of side effect in the trace: update logging, running an
        // update, making a mesh or a decoration, swapping the shown decoration, and allocating.
        EXPECT_TRUE(Calls("UPDATE_log_entity_to_delete").empty());
        EXPECT_TRUE(Calls("QX_UPDATE_do_update").empty());
        EXPECT_TRUE(Calls("TransMeshFactory::object").empty());
        EXPECT_TRUE(Calls("ColorByElNodeDecorFactory::Object").empty());
        EXPECT_TRUE(Calls("SetDecor").empty());
        EXPECT_TRUE(Calls("SM_calloc").empty());
    }
};

// The thicknesses stay as they are here; only the sign rule changes between set-up and update.
// With `sign_mode` 0 the flagged element shows 1.5, 2.0, 2.5, and with 1 it shows the negated
// values. The second face has no flagged node, so its recomputed 3.0 equals what is held and must
// cause no write.
TEST_F(ColorPlotUpdateTest, ChangedSignAfterSignModeChangeReachesTheDecoration) {
    unsigned int const face_a = NewFace();
    unsigned int const face_b = NewFace();
    RecordDesc desc;
    desc.sign_enabled = 1;
    desc.sign_mode = 0;
    // Only the middle node carries the flag, yet one flagged node flips the whole element, which
    // is why three writes are expected and not one.
    int const marked = AddTriangle(desc, face_a, {{1.5, 2.0, 2.5}}, {{0u, 0x400u, 0u}});
    int const plain = AddTriangle(desc, face_b, {{3.0, 3.0, 3.0}});
    desc.faces = std::vector<unsigned int>{face_a, face_b};
    QX_THICKNESS_data_s* record = Build(desc);
    QX_setup_color_plot_data(record);
    unsigned int const decor_a = DecorOf(record, face_a);
    unsigned int const decor_b = DecorOf(record, face_b);
    // Confirms that the flag has no effect under `sign_mode` 0. Without this, the negative values
    // checked later could have been there from the start.
    ASSERT_EQ(DecorValues(decor_a, ElemTag(marked)), (std::vector<double>{1.5, 2.0, 2.5}));
    record->sign_mode = 1;
    StartTrace();

    QX_UpdateColorPlotData(record);

    EXPECT_EQ(DecorValues(decor_a, ElemTag(marked)), (std::vector<double>{-1.5, -2.0, -2.5}));
    EXPECT_EQ(DecorValues(decor_b, ElemTag(plain)), (std::vector<double>{3.0, 3.0, 3.0}));
    ExpectWritesOnlyTo(decor_a, marked, 3);
    // `SetValue` addresses a node by its position 0 to 2 within the element, not by its
    // display-node tag.
    EXPECT_EQ(IntArgs("SetValue", "node"), (std::vector<std::int64_t>{0, 1, 2}));
    EXPECT_EQ(DecorOf(record, face_a), decor_a) << "the decoration is kept, only its values change";
    ExpectNothingMadeOrLogged();
}

// Both triangles get new thicknesses, but the shown decoration knows only the first one. The
// update has to ask the decoration for the held value first and write only where it gets one, so
// 50.0 must not reach it.
TEST_F(ColorPlotUpdateTest, NeverWritesAValueTheDecorationDoesNotHold) {
    unsigned int const face = NewFace();
    RecordDesc desc;
    int const held = AddTriangle(desc, face, {{1.0, 1.0, 1.0}});
    int const not_held = AddTriangle(desc, face, {{2.0, 2.0, 2.0}});
    desc.faces = std::vector<unsigned int>{face};
    QX_THICKNESS_data_s* record = Build(desc);
    QX_setup_color_plot_data(record);
    // The face now shows a decoration that holds values for the first triangle only.
    unsigned int elem_tag = ElemTag(held);
    // The factory takes parallel arrays with one item per element, here a single one: its display
    // element, its node count, and one row each of node tags and values.
    int node_count = 3;
    unsigned int node_tags[3];
    for (int j = 0; j < 3; ++j)
        node_tags[j] = vorn_sandbox::EntryAt(record, vorn_test::color_plot::EntryIndex(held, j))
                           ->face_node_tag;
    double values[3] = {1.0, 1.0, 1.0};
    unsigned int* node_tag_rows[1] = {node_tags};
    double* value_rows[1] = {values};
    KRV::CaeFemDisp::ColorByElNodeDecor* partial =
        KRV::CaeFemDisp::ColorByElNodeDecorFactory::Object(
            static_cast<KRV::OM::Object*>(TAG_ask_pointer_of_tag(face)), 1, &elem_tag, &node_count,
            node_tag_rows, value_rows, 1.0);
    ASSERT_NE(vorn_test::color_plot::RendMeshOf(record, face), nullptr);
    // Replaces the decoration made by the set-up, which held both triangles. The tag is then taken
    // from the new object, since the writes must go to what the render mesh shows now.
    vorn_test::color_plot::RendMeshOf(record, face)->SetDecor(partial);
    unsigned int const decor = OM_ask_object_tag(partial);
    for (int j = 0; j < 3; ++j) {
        SetThickness(record, held, j, 5.0);
        SetThickness(record, not_held, j, 50.0);
    }
    StartTrace();

    QX_UpdateColorPlotData(record);

    ExpectWritesOnlyTo(decor, held, 3);
    EXPECT_EQ(DecorValues(decor, ElemTag(held)), (std::vector<double>{5.0, 5.0, 5.0}));
    // Six queries, three per element in face order: the second element is asked for in full even
    // though nothing is held for it. A failed query skips that node alone and does not end the
    // loop.
    EXPECT_EQ(IntArgs("ColorByElNodeDecor::GetValue", "elem"),
              (std::vector<std::int64_t>{ElemTag(held), ElemTag(held), ElemTag(held),
                                         ElemTag(not_held), ElemTag(not_held), ElemTag(not_held)}))
        << "every element node is asked for";
}

// Clearing `face_elem_tag` leaves the first triangle with no display element to address. The
// update has to go on to the next element, so the second triangle still changes from 2.0 to 8.0.
TEST_F(ColorPlotUpdateTest, PassesOverAnElementWithoutItsDisplayElement) {
    unsigned int const face = NewFace();
    RecordDesc desc;
    int const lost = AddTriangle(desc, face, {{1.0, 1.0, 1.0}});
    int const kept = AddTriangle(desc, face, {{2.0, 2.0, 2.0}});
    desc.faces = std::vector<unsigned int>{face};
    QX_THICKNESS_data_s* record = Build(desc);
    QX_setup_color_plot_data(record);
    unsigned int const decor = DecorOf(record, face);
    // Saved before the field is cleared, because the decoration still files the old values under
    // this tag and the last check looks them up with it.
    unsigned int const lost_tag = ElemTag(lost);
    record->elements[lost].face_elem_tag = 0;
    for (int j = 0; j < 3; ++j) {
        SetThickness(record, lost, j, 7.0);
        SetThickness(record, kept, j, 8.0);
    }
    StartTrace();

    QX_UpdateColorPlotData(record);

    ExpectWritesOnlyTo(decor, kept, 3);
    EXPECT_EQ(DecorValues(decor, ElemTag(kept)), (std::vector<double>{8.0, 8.0, 8.0}));
    EXPECT_EQ(DecorValues(decor, lost_tag), (std::vector<double>{1.0, 1.0, 1.0}));
}

// Filling `plot_result` and writing to a decoration are separate steps. A face with a mesh but no
// render mesh gets the first and not the second: the new thicknesses show up in slot 0, while the
// decoration calls stay absent.
TEST_F(ColorPlotUpdateTest, FaceWithoutRenderMeshIsRecomputedButNothingWritten) {
    // Must be set before the set-up runs, since that is when the face's mesh is made.
    vorn_sandbox::Config().render_mesh = false;
    unsigned int const face = NewFace();
    RecordDesc desc;
    int const e = AddTriangle(desc, face, {{1.0, 1.0, 1.0}});
    desc.faces = std::vector<unsigned int>{face};
    QX_THICKNESS_data_s* record = Build(desc);
    QX_setup_color_plot_data(record);
    ASSERT_NE(MeshOf(record, face), 0u);
    // Three different values, so that a mix-up of the nodes within the slot would show.
    SetThickness(record, e, 0, 5.0);
    SetThickness(record, e, 1, 6.0);
    SetThickness(record, e, 2, 7.0);
    StartTrace();

    QX_UpdateColorPlotData(record);

    EXPECT_TRUE(Calls("ColorByElNodeDecor::GetValue").empty());
    EXPECT_TRUE(Calls("SetValue").empty());
    EXPECT_EQ(record->plot_result.mesh_tag, MeshOf(record, face));
    EXPECT_EQ(record->plot_result.values[0][0], 5.0);
    EXPECT_EQ(record->plot_result.values[0][1], 6.0);
    EXPECT_EQ(record->plot_result.values[0][2], 7.0);
}

// The decorated face stands between two bare ones. The bare face before it shows that a lacking
// decoration does not end the loop over the faces; the one after it shows that such a face is
// still recomputed, because `plot_result` holds the face filled last.
TEST_F(ColorPlotUpdateTest, FaceWithoutDecorationIsRecomputedAndTheNextFaceWritten) {
    unsigned int const bare_first = NewFace();
    unsigned int const decorated = NewFace();
    unsigned int const bare_last = NewFace();
    RecordDesc desc;
    int const e0 = AddTriangle(desc, bare_first, {{1.0, 1.0, 1.0}});
    int const e1 = AddTriangle(desc, decorated, {{2.0, 2.0, 2.0}});
    int const e2 = AddTriangle(desc, bare_last, {{3.0, 3.0, 3.0}});
    desc.faces = std::vector<unsigned int>{bare_first, decorated, bare_last};
    QX_THICKNESS_data_s* record = Build(desc);
    QX_setup_color_plot_data(record);
    ASSERT_NE(vorn_test::color_plot::RendMeshOf(record, bare_first), nullptr);
    ASSERT_NE(vorn_test::color_plot::RendMeshOf(record, bare_last), nullptr);
    vorn_test::color_plot::RendMeshOf(record, bare_first)->SetDecor(nullptr);
    vorn_test::color_plot::RendMeshOf(record, bare_last)->SetDecor(nullptr);
    ASSERT_EQ(DecorOf(record, bare_first), 0u);
    for (int j = 0; j < 3; ++j) {
        SetThickness(record, e0, j, 10.0);
        SetThickness(record, e1, j, 20.0);
        // Gives 30.0, 31.0 and 32.0, so the checks on `values[0]` can tell the nodes apart as well
        // as the face.
        SetThickness(record, e2, j, 30.0 + j);
    }
    StartTrace();

    QX_UpdateColorPlotData(record);

    ExpectWritesOnlyTo(DecorOf(record, decorated), e1, 3);
    EXPECT_EQ(record->plot_result.mesh_tag, MeshOf(record, bare_last));
    EXPECT_EQ(record->plot_result.values[0][0], 30.0);
    EXPECT_EQ(record->plot_result.values[0][2], 32.0);
}

// The slots are shared by the faces and filled anew for each one, so a face with more elements
// than slots cannot be recomputed. With room for 2 elements the small face with 1 is updated,
// while the large one with 3 is passed over and keeps the 2.0 it held.
TEST_F(ColorPlotUpdateTest, FaceWithMoreElementsThanPlotSlotsIsNotCompared) {
    unsigned int const small = NewFace();
    unsigned int const large = NewFace();
    RecordDesc desc;
    int const s = AddTriangle(desc, small, {{1.0, 1.0, 1.0}});
    std::vector<int> large_elements;
    for (int e = 0; e < 3; ++e)
        large_elements.push_back(AddTriangle(desc, large, {{2.0, 2.0, 2.0}}));
    // The small face comes first, so if the large one were filled after it, its mesh tag and
    // elements would replace those checked at the end.
    desc.faces = std::vector<unsigned int>{small, large};
    QX_THICKNESS_data_s* record = Build(desc);
    QX_setup_color_plot_data(record);
    unsigned int const large_decor = DecorOf(record, large);
    ASSERT_NE(large_decor, 0u);
    // A later set-up sized for fewer elements than the large face has leaves its old decoration.
    record->plot_element_total = 2;
    QX_setup_color_plot_data(record);
    ASSERT_EQ(DecorOf(record, large), large_decor);
    for (int j = 0; j < 3; ++j) {
        SetThickness(record, s, j, 4.0);
        for (int e : large_elements)
            SetThickness(record, e, j, 9.0);
    }
    StartTrace();

    QX_UpdateColorPlotData(record);

    // The small face's decoration is looked up again here rather than kept from before the second
    // set-up.
    ExpectWritesOnlyTo(DecorOf(record, small), s, 3);
    for (std::int64_t elem : IntArgs("ColorByElNodeDecor::GetValue", "elem"))
        EXPECT_EQ(elem, ElemTag(s)) << "the large face's elements are not compared";
    for (int e : large_elements)
        EXPECT_EQ(DecorValues(large_decor, ElemTag(e)), (std::vector<double>{2.0, 2.0, 2.0}));
    EXPECT_EQ(record->plot_result.mesh_tag, MeshOf(record, small));
    // The small face uses slot 0 only. Slot 1 would hold a display element of the large face if
    // that had been filled, even in part.
    EXPECT_EQ(record->plot_result.elem_tags[1], 0u) << "nothing of the large face was filled";
}

// The record has faces and results but no meshes, decorations or slots yet. The update must cope
// with a null `values` and a capacity of 0, and must not allocate the slots itself.
TEST_F(ColorPlotUpdateTest, BeforeAnySetUpWritesNothing) {
    unsigned int const face_a = NewFace();
    unsigned int const face_b = NewFace();
    RecordDesc desc;
    AddTriangle(desc, face_a, {{1.0, 1.0, 1.0}});
    AddTriangle(desc, face_b, {{2.0, 2.0, 2.0}});
    desc.faces = std::vector<unsigned int>{face_a, face_b};
    QX_THICKNESS_data_s* record = Build(desc);
    StartTrace();

    QX_UpdateColorPlotData(record);

    EXPECT_TRUE(Calls("ColorByElNodeDecor::GetValue").empty());
    EXPECT_TRUE(Calls("SetValue").empty());
    ExpectNothingMadeOrLogged();
    EXPECT_EQ(record->plot_capacity, 0);
    EXPECT_EQ(record->plot_result.values, nullptr);
    EXPECT_EQ(record->plot_result.mesh_tag, 0u);
}

// ---------------------------------------------------------------------------------------------
// Only `plot_active` 1 runs the update

class ColorPlotUpdateInactiveTest : public ColorPlotUpdateTest,
                                    public ::testing::WithParamInterface<int> {};

// One thickness goes from 2.0 to 9.0, so a run of the update would be visible in the slot as well
// as in the decoration. The trace must be empty altogether, which also rules out reads through the
// host.
TEST_P(ColorPlotUpdateInactiveTest, NothingRecomputedNothingWritten) {
    unsigned int const face = NewFace();
    RecordDesc desc;
    int const e = AddTriangle(desc, face, {{1.0, 2.0, 3.0}});
    desc.faces = std::vector<unsigned int>{face};
    QX_THICKNESS_data_s* record = Build(desc);
    QX_setup_color_plot_data(record);
    unsigned int const decor = DecorOf(record, face);
    SetThickness(record, e, 1, 9.0);
    // Changed only after the set-up, so that there are filled slots and a decoration to compare
    // with.
    record->plot_active = GetParam();
    StartTrace();

    QX_UpdateColorPlotData(record);

    EXPECT_TRUE(Ops().empty());
    EXPECT_EQ(record->plot_result.values[0][1], 2.0) << "recomputed although the plot is inactive";
    EXPECT_EQ(DecorValues(decor, ElemTag(e)), (std::vector<double>{1.0, 2.0, 3.0}));
}

INSTANTIATE_TEST_SUITE_P(PlotActive, ColorPlotUpdateInactiveTest, ::testing::Values(0, 2, -1),
                         [](::testing::TestParamInfo<int> const& info) {
                             // Test name suffixes may hold only letters, digits and underscores,
                             // so -1 becomes "Minus1".
                             return info.param < 0 ? "Minus" + std::to_string(-info.param)
                                                   : std::to_string(info.param);
                         });

// ---------------------------------------------------------------------------------------------
// What counts as changed

struct ToleranceCase {
    char const* name;
    // `held` is the thickness at set-up and so the value in the decoration; `fresh` is the
    // thickness when the update runs.
    double held;
    double fresh;
    bool written;
};

// By name: printed as bytes, the case would show its padding.
void PrintTo(ToleranceCase const& c, std::ostream* out) {
    *out << c.name;
}

class ColorPlotUpdateToleranceTest : public ColorPlotUpdateTest,
                                     public ::testing::WithParamInterface<ToleranceCase> {};

// The changed node sits in the face's first slot while its element comes second in the element
// table, so a write taken from the wrong slot or aimed at the wrong element shows.
TEST_P(ColorPlotUpdateToleranceTest, WritesOnlyWhatChangedByMoreThanTheTolerance) {
    ToleranceCase const& c = GetParam();
    unsigned int const face_a = NewFace();
    unsigned int const face_b = NewFace();
    RecordDesc desc;
    int const other = AddTriangle(desc, face_a, {{4.0, 4.5, 5.0}});
    int const changed = AddTriangle(desc, face_a, {{2.0, c.held, 2.5}});
    AddTriangle(desc, face_b, {{3.0, 3.0, 3.0}});
    desc.faces = std::vector<unsigned int>{face_a, face_b};
    // Turns the order round: `changed` is element 1 but takes slot 0, and `other` is element 0 but
    // takes slot 1.
    desc.face_elements[face_a] = {changed, other};
    QX_THICKNESS_data_s* record = Build(desc);
    QX_setup_color_plot_data(record);
    unsigned int const decor = DecorOf(record, face_a);
    // `at` throws if the decoration holds nothing for the element, and comparing bits lets the
    // rows with a held NaN pass.
    ASSERT_TRUE(SameBits(DecorValues(decor, ElemTag(changed)).at(1), c.held));
    SetThickness(record, changed, 1, c.fresh);
    StartTrace();

    QX_UpdateColorPlotData(record);

    // Three elements with three nodes each, the one on the second face included.
    EXPECT_EQ(Calls("ColorByElNodeDecor::GetValue").size(), 9u) << "every element node compared";
    double const shown = DecorValues(decor, ElemTag(changed)).at(1);
    if (c.written) {
        ExpectWritesOnlyTo(decor, changed, 1);
        EXPECT_EQ(IntArgs("SetValue", "node"), std::vector<std::int64_t>{1});
        EXPECT_TRUE(SameBits(shown, c.fresh)) << ShowValue(shown);
    } else {
        EXPECT_TRUE(Calls("SetValue").empty());
        EXPECT_TRUE(SameBits(shown, c.held)) << ShowValue(shown);
    }
    EXPECT_EQ(DecorValues(decor, ElemTag(other)), (std::vector<double>{4.0, 4.5, 5.0}));
    ExpectNothingMadeOrLogged();
}

// The steps of 5e-11 and 2e-10 enclose the tolerance from both sides, in both directions. The NaN
// rows fix how the comparison treats an undefined difference: it counts as changed, so even a NaN
// over a NaN is written. A test phrased as "difference greater than tolerance" would be false for
// NaN and would break these three rows.
INSTANTIATE_TEST_SUITE_P(
    Tolerance, ColorPlotUpdateToleranceTest,
    ::testing::Values(ToleranceCase{"Equal", 1.0, 1.0, false},
                      ToleranceCase{"RiseWithinTolerance", 1.0, 1.0 + 5e-11, false},
                      ToleranceCase{"DropWithinTolerance", 1.0, 1.0 - 5e-11, false},
                      ToleranceCase{"RiseBeyondTolerance", 1.0, 1.0 + 2e-10, true},
                      ToleranceCase{"DropBeyondTolerance", 1.0, 1.0 - 2e-10, true},
                      ToleranceCase{"HeldNan", kNan, 1.0, true},
                      ToleranceCase{"NewNan", 1.0, kNan, true},
                      ToleranceCase{"BothNan", kNan, kNan, true}),
    [](::testing::TestParamInfo<ToleranceCase> const& info) { return info.param.name; });

}  // namespace
