// The colour data (an element-node result record): allocation order and zero fill, release,
// and the decoration made from it.
#include <gtest/gtest.h>

#include "no/ind/color_data.h"
#include "test_support.h"

namespace vorn_test {
namespace {

// Keeps one record together with the slot count it was allocated for, because the release takes
// that count as an argument. Allocate sets both, and TearDown passes both to the release before
// the base class takes the sandbox down. A test that releases the record itself has to put slots_
// back to 0.
class ColorDataTest : public SandboxTest {
protected:
    void TearDown() override {
        vorn_cae::ReleaseColorData(slots_, result_);
        SandboxTest::TearDown();
    }

    void Allocate(int slots, int nodes) {
        slots_ = slots;
        vorn_cae::AllocateColorData(result_, slots, nodes);
    }

    ZD_SF_mesh_elem_node_result_s result_{};
    int slots_ = 0;
};

TEST_F(ColorDataTest, AllocatesInTheReleaseOrderAndZeroFills) {
    StartTrace();
    Allocate(4, 3);

    std::vector<std::pair<std::int64_t, std::int64_t>> calls;
    for (TraceEntry const& call : Calls("SM_calloc")) {
        calls.emplace_back(IntArg(call, "count"), IntArg(call, "size"));
    }
    // Six per-slot arrays of 4 entries come first, three of 4-byte numbers and three of pointers.
    // Then each slot asks for its 3 node tags, 3 node labels and 3 doubles, which makes 6 + 4 * 3
    // = 18 calls in all.
    std::vector<std::pair<std::int64_t, std::int64_t>> expected = {
        {4, 4}, {4, 4}, {4, 4}, {4, sizeof(void*)}, {4, sizeof(void*)}, {4, sizeof(void*)}};
    for (int slot = 0; slot < 4; ++slot) {
        expected.insert(expected.end(), {{3, 4}, {3, 4}, {3, 8}});
    }
    EXPECT_EQ(calls, expected);

    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("slot " + std::to_string(i));
        EXPECT_EQ(result_.elem_tags[i], 0u);
        EXPECT_EQ(result_.elem_labels[i], 0);
        // Unlike the zero-filled tags and labels, the node count is already set to the requested 3
        // by the allocation.
        EXPECT_EQ(result_.node_counts[i], 3);
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(result_.node_tags[i][j], 0u);
            EXPECT_EQ(result_.node_labels[i][j], 0);
            EXPECT_TRUE(SameBits(result_.values[i][j], 0.0));
        }
    }
}

TEST_F(ColorDataTest, ReleaseLeavesNothingOutstanding) {
    Allocate(4, 3);
    // Without this check, the 0 expected after the release would also hold if nothing had been
    // allocated.
    ASSERT_GT(vorn_sandbox::Memory().outstanding, 0u);

    vorn_cae::ReleaseColorData(4, result_);

    EXPECT_EQ(vorn_sandbox::Memory().outstanding, 0u);
    EXPECT_EQ(result_.values, nullptr);
    // A second release, with 0 slots as an emptied record has, is accepted.
    vorn_cae::ReleaseColorData(0, result_);
    slots_ = 0;
}

TEST_F(ColorDataTest, AnAllocationFailingPartWayLeavesTheRecordAsItWasAndNothingBehind) {
    StartTrace();
    Allocate(2, 3);
    // Two slots give 6 + 2 * 3 = 12 calls, and the loop below makes each of them fail in turn.
    std::size_t const calls = Calls("SM_calloc").size();
    ZD_SF_mesh_elem_node_result_s const before = result_;
    std::size_t const outstanding = vorn_sandbox::Memory().outstanding;

    for (std::size_t nth = 1; nth <= calls; ++nth) {
        SCOPED_TRACE("SM_calloc call " + std::to_string(nth) + " throws");
        vorn_sandbox::InjectFault("SM_calloc", static_cast<int>(nth), vorn_sandbox::FaultKind::Std);
        // The copy starts with the pointers of the live first allocation, so a failing call that
        // wrote to its record too early would show up as a changed pointer. result_ itself stays
        // valid for TearDown.
        ZD_SF_mesh_elem_node_result_s attempt = result_;
        EXPECT_ANY_THROW(vorn_cae::AllocateColorData(attempt, 2, 3));
        EXPECT_EQ(attempt.elem_tags, before.elem_tags);
        EXPECT_EQ(attempt.values, before.values);
        // Equality means that the arrays obtained before the nth call were given back and that
        // those of the first allocation were left alone.
        EXPECT_EQ(vorn_sandbox::Memory().outstanding, outstanding);
    }
}

TEST_F(ColorDataTest, TheDecorationKeepsItsOwnCopy) {
    Allocate(2, 3);
    result_.elem_count = 2;
    for (int i = 0; i < 2; ++i) {
        result_.elem_tags[i] = 50u + static_cast<unsigned int>(i);
        for (int j = 0; j < 3; ++j) {
            result_.node_tags[i][j] = 60u + static_cast<unsigned int>(3 * i + j);
            // Numbers run on across the elements: element 1 gets node tags 60 + 3 to 60 + 5 and
            // values 1.5, 2.0 and 2.5, the figures expected at the end.
            result_.values[i][j] = 0.5 * (3 * i + j);
        }
    }
    unsigned int const owner = vorn_sandbox::AddObject(vorn_sandbox::Kind::Object);

    KRV::CaeFemDisp::ColorByElNodeDecor* decor = vorn_cae::MakeDecoration(
        static_cast<KRV::OM::Object*>(TAG_ask_pointer_of_tag(owner)), result_);
    // The source arrays are released before the decoration is read, so its values can only match
    // if it holds its own copy.
    vorn_cae::ReleaseColorData(2, result_);
    slots_ = 0;

    std::optional<vorn_sandbox::ObjectView> view = vorn_sandbox::View(OM_ask_object_tag(decor));
    ASSERT_TRUE(view.has_value());
    EXPECT_EQ(view->owner, owner);
    EXPECT_EQ(view->scale, 1.0);
    ASSERT_EQ(view->entries.size(), 2u);
    EXPECT_EQ(view->entries[1].elem, 51u);
    EXPECT_EQ(view->entries[1].nodes, (std::vector<unsigned int>{63, 64, 65}));
    EXPECT_EQ(view->entries[1].values, (std::vector<double>{1.5, 2.0, 2.5}));
}

TEST_F(ColorDataTest, ADecorationForAMissingMeshIsAttachedNowhere) {
    Allocate(1, 3);
    result_.elem_count = 1;
    KRV::CaeFemDisp::ColorByElNodeDecor* decor = vorn_cae::MakeDecoration(nullptr, result_);

    StartTrace();
    // Covers both a zero mesh tag and a nonzero one taken from past the next tag.
    vorn_cae::AttachDecoration(0, decor);
    vorn_cae::AttachDecoration(vorn_sandbox::NextTag() + 10, decor);

    EXPECT_TRUE(Calls("SetDecor").empty());
}

}  // namespace
}  // namespace vorn_test
