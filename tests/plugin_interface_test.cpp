// Tests of the mesh-creation interface of the shipped plug-in, loaded at run time as the host
// loads it: the object found in the callback registry forwards each of its three operations to
// the working range mesh, colour plot set-up and colour plot update.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "krv_tooling_create_mesh.h"
#include "qx_thickness_cae.h"
#include "range_records.h"
#include "test_support.h"

namespace {

using ::testing::ElementsAre;
using vorn_sandbox::Kind;
using vorn_test::Calls;
using vorn_test::IntArg;
using vorn_test::IntListArg;
using vorn_test::RealArg;
using vorn_test::range::RangeLists;
using vorn_test::range::TagList;

class PluginInterfaceTest : public vorn_test::LoadedPluginTest {
protected:
    void SetUp() override {
        LoadedPluginTest::SetUp();
        if (HasFatalFailure()) return;
        MakeObjects();
    }

    /// The faces and the owner, made in the same order after every fresh sandbox so that they
    /// get the same tags.
    void MakeObjects() {
        face_a_ = vorn_sandbox::AddObject(Kind::Face);
        face_b_ = vorn_sandbox::AddObject(Kind::Face);
        owner_ = vorn_sandbox::AddObject(Kind::Object);
        faces_ = {face_a_, face_b_};
    }

    QX_THICKNESS_data_s* BuildStrip() {
        vorn_test::range::TestRecord strip = vorn_test::range::StripOfTwelve(face_a_, face_b_);
        strip.desc.owner_tag = owner_;
        return Build(strip.desc);
    }

    /// Starts again from a fresh sandbox, as the fixture's set-up does, keeping the plug-in loaded.
    void FreshSandbox() {
        vorn_sandbox::SetTracing(false);
        vorn_sandbox::ReleaseRecord(record_);
        record_ = nullptr;
        vorn_sandbox::Reset();
        work_part_ = vorn_sandbox::AddObject(Kind::Part);
        root_part_ = vorn_sandbox::AddObject(Kind::Part);
        vorn_sandbox::Config().work_part = work_part_;
        vorn_sandbox::Config().root_part = root_part_;
        MakeObjects();
    }

    unsigned int face_a_ = 0;
    unsigned int face_b_ = 0;
    unsigned int owner_ = 0;
    std::vector<unsigned int> faces_;
    RangeLists lists_;
};

// Ten values that no two arguments share, so that a dropped, swapped or altered argument changes
// what the driver does: ranges 1 and 2 (12 - start to ranges - 1) of the lists, between limits
// that no range holds.
constexpr int kMode = 7;
constexpr double kLower = 0.5;
constexpr double kUpper = 99.5;
constexpr int kRanges = 3;
constexpr int kStart = 11;

TEST_F(PluginInterfaceTest, FirstOperationHandsTheDriverItsTenArgumentsUnchanged) {
    QX_THICKNESS_data_s* record = BuildStrip();
    StartTrace();
    plugin_.create_mesh->CreateRangeMeshDriver(record, 2, faces_.data(), kMode, kLower, kUpper,
                                               kRanges, lists_.min(), lists_.max(), kStart);

    auto selection = Calls("QX_get_elements_in_range");
    ASSERT_EQ(selection.size(), 2u);
    for (int j = 0; j < 2; ++j) {
        SCOPED_TRACE("selection call " + std::to_string(j));
        auto const& call = selection[static_cast<std::size_t>(j)];
        EXPECT_EQ(IntListArg(call, "faces"), TagList(faces_));
        EXPECT_EQ(RealArg(call, "lower"), kLower);
        EXPECT_EQ(RealArg(call, "upper"), kUpper);
        EXPECT_EQ(RealArg(call, "range_min"), RangeLists::Min(j + 1));
        EXPECT_EQ(RealArg(call, "range_max"), RangeLists::Max(j + 1));
        EXPECT_EQ(IntArg(call, "found_before"), j);
    }
    // Both property passes went over the two listed faces of this record.
    auto passes = Calls("QX_elem_set_prop_on_off");
    ASSERT_EQ(passes.size(), 4u);
    for (std::size_t i = 0; i < passes.size(); ++i) {
        SCOPED_TRACE("property call " + std::to_string(i));
        std::vector<std::int64_t> const elems_of_a = {0, 1, 2, 3, 4, 5};
        std::vector<std::int64_t> const elems_of_b = {6, 7, 8, 9, 10, 11};
        EXPECT_EQ(IntListArg(passes[i], "elems"), i % 2 == 0 ? elems_of_a : elems_of_b);
        EXPECT_EQ(IntArg(passes[i], "prop"), 64);
        EXPECT_EQ(IntArg(passes[i], "value"), 0);
    }
    ASSERT_EQ(record->range_count, 2);
    EXPECT_THAT(std::vector<int>(record->range_elements, record->range_elements + 2),
                ElementsAre(1, 2));
    EXPECT_NE(record->range_mesh_tag, 0u);
    EXPECT_EQ(vorn_sandbox::DisplayState(record->range_mesh_tag), 1);
}

TEST_F(PluginInterfaceTest, FirstOperationDoesExactlyWhatTheExportDoes) {
    QX_THICKNESS_data_s* record = BuildStrip();
    StartTrace();
    plugin_.create_mesh->CreateRangeMeshDriver(record, 2, faces_.data(), kMode, kLower, kUpper,
                                               kRanges, lists_.min(), lists_.max(), kStart);
    std::vector<vorn_sandbox::TraceEntry> const through_interface = vorn_sandbox::Trace();
    unsigned int const mesh_through_interface = record->range_mesh_tag;

    FreshSandbox();
    record = BuildStrip();
    StartTrace();
    QX_create_range_mesh_driver(record, 2, faces_.data(), kMode, kLower, kUpper, kRanges,
                                lists_.min(), lists_.max(), kStart);
    std::vector<vorn_sandbox::TraceEntry> const through_export = vorn_sandbox::Trace();

    ASSERT_FALSE(through_export.empty());
    ASSERT_EQ(through_interface.size(), through_export.size());
    for (std::size_t i = 0; i < through_export.size(); ++i) {
        SCOPED_TRACE("call " + std::to_string(i) + " " + through_export[i].op);
        EXPECT_EQ(through_interface[i].op, through_export[i].op);
        EXPECT_TRUE(through_interface[i].args == through_export[i].args);
    }
    EXPECT_EQ(mesh_through_interface, record->range_mesh_tag);
}

TEST_F(PluginInterfaceTest, SecondAndThirdOperationsSetUpAndUpdateTheColourPlotOfTheRecord) {
    QX_THICKNESS_data_s* record = BuildStrip();
    StartTrace();
    plugin_.create_mesh->SetupColorPlotData(record);

    ASSERT_FALSE(vorn_sandbox::Trace().empty());
    EXPECT_EQ(vorn_sandbox::Trace().front().op, "QX_assign_mesh_nodes_info");
    EXPECT_EQ(record->plot_capacity, record->plot_element_total);
    unsigned int decor_tags[2] = {0, 0};
    for (int f = 0; f < 2; ++f) {
        SCOPED_TRACE("face " + std::to_string(f));
        QX_FACE_MESH_INFO_s const* info = vorn_sandbox::FaceInfo(record, faces_[f]);
        ASSERT_NE(info, nullptr);
        ASSERT_NE(info->mesh_tag, 0u);
        auto mesh = vorn_sandbox::View(info->mesh_tag);
        ASSERT_TRUE(mesh.has_value());
        ASSERT_TRUE(mesh->render.has_value());
        decor_tags[f] = mesh->render->decor;
        EXPECT_NE(decor_tags[f], 0u);
    }

    // Element 0 is the only one over node 0, whose entry on face A changes its result.
    QX_NODE_FACE_ENTRY_s* entry = nullptr;
    QX_node_get_node_face_entry(record, 0, face_a_, &entry);
    ASSERT_NE(entry, nullptr);
    entry->result->thickness = 7.25;
    StartTrace();
    plugin_.create_mesh->UpdateColorPlotData(record);

    auto written = Calls("SetValue");
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(IntArg(written[0], "decor"), decor_tags[0]);
    EXPECT_EQ(IntArg(written[0], "elem"), record->elements[0].face_elem_tag);
    EXPECT_EQ(IntArg(written[0], "node"), 0);
    EXPECT_EQ(RealArg(written[0], "value"), 7.25);
    auto decor = vorn_sandbox::View(decor_tags[0]);
    ASSERT_TRUE(decor.has_value());
    ASSERT_FALSE(decor->entries.empty());
    EXPECT_EQ(decor->entries[0].elem, record->elements[0].face_elem_tag);
    EXPECT_EQ(decor->entries[0].values.at(0), 7.25);
}

}  // namespace
