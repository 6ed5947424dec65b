// The fault sweep over whole operations: every host and thickness-library call that a clean run of
// the filler mesh, the range mesh, the colour plot set-up or its update makes is made to throw in
// turn, with a standard and with a host exception, and what each run leaves behind is checked:
// contained and rolled back inside a mesh build, passed to the caller elsewhere, and in every case
// a record whose tags name live objects, whose colour data the release takes back whole, and on
// which the operation then succeeds as a clean run does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <iomanip>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "krv_system.h"
#include "mesh_build_test_support.h"
#include "qx_thickness_cae.h"
#include "test_support.h"

namespace vorn_test {
namespace {

using vorn_sandbox::Config;
using vorn_sandbox::FaultKind;
using vorn_sandbox::Kind;

enum class Operation { Filler, Range, SetUp, Update };

char const* OperationName(Operation operation) {
    switch (operation) {
        case Operation::Filler:
            return "filler mesh";
        case Operation::Range:
            return "range mesh";
        case Operation::SetUp:
            return "colour plot set-up";
        case Operation::Update:
            return "colour plot update";
    }
    return "?";
}

/// The source line a caught exception is stamped with, by the mesh kind the operation builds.
int BuildSourceLine(Operation operation) {
    switch (operation) {
        case Operation::Filler:
            return 598;
        case Operation::Range:
            return 412;
        case Operation::SetUp:
            return 223;
        case Operation::Update:
            return 0;
    }
    return 0;
}

/// The call that ends a build where nothing failed; the protected stretch stops before it.
char const* BuildEndingOp(Operation operation) {
    return operation == Operation::SetUp ? "QX_face_set_prop_on_off" : "QX_turn_mesh_display_onff";
}

/// Ranges of the range driver: range 0 holds the two triangles of face F (thickness 1 and 2),
/// range 1 the triangle of face G (thickness 3).
constexpr double kRangeMin[2] = {0.5, 2.5};
constexpr double kRangeMax[2] = {2.5, 3.5};

/// One scenario: an operation on a small record that takes every road of it, after what the
/// scenario runs first without a fault (an earlier call whose results the swept call reuses).
struct Scenario {
    char const* name;
    Operation operation;
    bool rm_part;  ///< the root part has an rm part, so meshes and face decorations go under it
    enum class Before { Nothing, SameCall, SetUpThenChange } before;
    bool builds;     ///< the swept call builds a mesh
    bool allocates;  ///< the swept call allocates with `SM_calloc`
};

void PrintTo(Scenario const& scenario, std::ostream* out) {
    *out << scenario.name;
}

/// A clean run of the swept call: its trace, the mesh build stretches in it and its outcome.
struct CleanRun {
    struct Stretch {
        std::size_t begin = 0;      ///< the owner object's lookup
        std::size_t end = 0;        ///< the build's ending, not part of the stretch
        std::size_t mesh_made = 0;  ///< where the new mesh's tag was asked for
        unsigned int mesh = 0;      ///< that tag
        unsigned int face = 0;      ///< the face being built (face meshes only)
    };
    std::vector<TraceEntry> trace;
    std::vector<Stretch> stretches;
    std::string outcome;

    Stretch const* StretchAt(std::size_t i) const {
        for (Stretch const& stretch : stretches) {
            if (stretch.begin <= i && i < stretch.end) return &stretch;
        }
        return nullptr;
    }
};

/// What one faulted run did.
struct FaultedRun {
    bool escaped = false;
    bool escaped_host_exception = false;
    std::string escaped_message;
};

// ---------------------------------------------------------------------------------------------
// What a run leaves: tags, colour data, outcome

bool Contains(std::vector<unsigned int> const& tags, unsigned int tag) {
    return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

/// A tag the record holds is 0 or names a live object of its kind. An object logged for deletion
/// stays live until the update deletes it, so a mesh waiting for the update passes too; nodes and
/// elements are never logged, and the rollback of a build leaves their tags naming live objects.
void ExpectTag(unsigned int tag, Kind kind, std::string const& where) {
    if (tag == 0) return;
    std::optional<vorn_sandbox::ObjectView> view = vorn_sandbox::View(tag);
    if (!view) {
        ADD_FAILURE() << where << " holds tag " << tag << ", which names no live object"
                      << (Contains(vorn_sandbox::Deleted(), tag) ? " (deleted by an update)" : "");
        return;
    }
    EXPECT_EQ(view->kind, kind) << where << " holds tag " << tag << " of another kind";
}

void ExpectTagsSound(QX_THICKNESS_data_s* record) {
    ExpectTag(record->range_mesh_tag, Kind::Mesh, "range_mesh_tag");
    ExpectTag(record->filler.mesh_tag, Kind::Mesh, "filler.mesh_tag");
    ExpectTag(record->plot_result.mesh_tag, Kind::Mesh, "plot_result.mesh_tag");
    for (int f = 0; f < record->face_count; ++f) {
        unsigned int const face = record->faces[f].face_tag;
        if (QX_FACE_MESH_INFO_s const* info = vorn_sandbox::FaceInfo(record, face)) {
            ExpectTag(info->mesh_tag, Kind::Mesh, "mesh_tag of face " + std::to_string(face));
        }
    }
    for (int k = 0; k < record->element_count; ++k) {
        ExpectTag(record->elements[k].face_elem_tag, Kind::Element,
                  "face_elem_tag of element " + std::to_string(k));
        if (record->range_elem_tags != nullptr) {
            ExpectTag(record->range_elem_tags[k], Kind::Element,
                      "range_elem_tags[" + std::to_string(k) + "]");
        }
    }
    for (int i = 0; i < vorn_sandbox::EntryCount(record); ++i) {
        QX_NODE_FACE_ENTRY_s const* entry = vorn_sandbox::EntryAt(record, i);
        ExpectTag(entry->face_node_tag, Kind::Node, "face_node_tag of entry " + std::to_string(i));
        ExpectTag(entry->range_node_tag, Kind::Node,
                  "range_node_tag of entry " + std::to_string(i));
    }
    QX_FILLER_data_s const& filler = record->filler;
    for (unsigned int i = 0; filler.nodes != nullptr && i < filler.node_count; ++i)
        ExpectTag(filler.nodes[i].tag, Kind::Node, "tag of filler node " + std::to_string(i));
    for (int i = 0; filler.elems != nullptr && i < filler.elem_count; ++i)
        ExpectTag(filler.elems[i].tag, Kind::Element, "tag of filler element " + std::to_string(i));
}

/// Colour data that the thickness library's release takes back whole: every one of `slots` slots
/// allocated, and no more elements described than there are slots.
void ExpectColourDataSound(ZD_SF_mesh_elem_node_result_s const& result, int slots,
                           std::string const& name) {
    EXPECT_LE(result.elem_count, std::max(slots, 0))
        << name << " describes more elements than it has slots";
    if (slots <= 0) return;
    ASSERT_TRUE(result.elem_tags && result.elem_labels && result.node_counts && result.node_tags &&
                result.node_labels && result.values)
        << name << " has " << slots << " slots but not all its arrays";
    for (int i = 0; i < slots; ++i) {
        ASSERT_TRUE(result.node_tags[i] && result.node_labels[i] && result.values[i])
            << name << " slot " << i << " lacks its arrays";
    }
}

void ExpectRecordSound(QX_THICKNESS_data_s* record) {
    ExpectTagsSound(record);
    ExpectColourDataSound(record->plot_result, record->plot_capacity, "plot_result");
    ExpectColourDataSound(record->filler_result, record->filler_result.elem_count, "filler_result");
    EXPECT_EQ(record->range_elements == nullptr, record->range_elem_tags == nullptr)
        << "one range list without the other";
}

std::string Label(unsigned int tag) {
    std::optional<vorn_sandbox::ObjectView> view = vorn_sandbox::View(tag);
    return view ? std::to_string(view->label) : "?";
}

/// A mesh as a user sees it, without the tags: element and node labels, node positions, display
/// state, styling, and the decoration's values by element and node label.
std::string DescribeMesh(unsigned int tag) {
    if (tag == 0) return "no mesh";
    std::optional<vorn_sandbox::ObjectView> mesh = vorn_sandbox::View(tag);
    if (!mesh) return "a deleted mesh";
    std::ostringstream out;
    out << std::setprecision(17) << "type " << mesh->type << " display "
        << vorn_sandbox::DisplayState(tag) << " elements";
    for (unsigned int element_tag : mesh->elements) {
        std::optional<vorn_sandbox::ObjectView> element = vorn_sandbox::View(element_tag);
        if (!element) {
            out << " ?";
            continue;
        }
        out << " " << element->label << "(";
        for (unsigned int node_tag : element->nodes) {
            std::optional<vorn_sandbox::ObjectView> node = vorn_sandbox::View(node_tag);
            if (!node) {
                out << " ?";
                continue;
            }
            out << " " << node->label << "@" << node->xyz[0] << "," << node->xyz[1] << ","
                << node->xyz[2];
        }
        out << ")";
    }
    if (!mesh->render) return out.str();
    vorn_sandbox::RenderView const& render = *mesh->render;
    out << " colour " << render.color << " shorts " << render.edge_color << ","
        << render.shrink_percent << "," << render.translucency << "," << render.free_edge_color
        << " ints " << render.shade_mode << "," << render.edge_display << " decoration";
    std::optional<vorn_sandbox::ObjectView> decor = vorn_sandbox::View(render.decor);
    if (!decor) return out.str() + " none";
    for (vorn_sandbox::DecorEntry const& entry : decor->entries) {
        out << " " << Label(entry.elem) << "[";
        for (std::size_t j = 0; j < entry.nodes.size() && j < entry.values.size(); ++j)
            out << " " << Label(entry.nodes[j]) << "=" << entry.values[j];
        out << "]";
    }
    return out.str();
}

/// What the operation produced, as a clean run and a repeat after a fault must agree on it.
std::string DescribeOutcome(Operation operation, QX_THICKNESS_data_s* record) {
    std::ostringstream out;
    switch (operation) {
        case Operation::Filler:
            out << "filler mesh: " << DescribeMesh(record->filler.mesh_tag)
                << "; colour slots left " << record->filler_result.elem_count;
            break;
        case Operation::Range:
            out << "range mesh: " << DescribeMesh(record->range_mesh_tag) << "; range count "
                << record->range_count << " elements";
            for (int i = 0; record->range_elements != nullptr && i < record->range_count; ++i)
                out << " " << record->range_elements[i];
            out << "; plot capacity " << record->plot_capacity << " described "
                << record->plot_result.elem_count;
            break;
        case Operation::SetUp:
        case Operation::Update:
            for (int f = 0; f < record->face_count; ++f) {
                unsigned int const face = record->faces[f].face_tag;
                QX_FACE_MESH_INFO_s const* info = vorn_sandbox::FaceInfo(record, face);
                out << "face " << f << ": " << (info ? DescribeMesh(info->mesh_tag) : "unmapped")
                    << "\n";
            }
            out << "plot capacity " << record->plot_capacity << " described "
                << record->plot_result.elem_count;
            break;
    }
    return out.str();
}

// ---------------------------------------------------------------------------------------------
// The sweep

class OperationFaultSweepTest : public SandboxTest, public ::testing::WithParamInterface<Scenario> {
protected:
    static Scenario const& Scene() { return GetParam(); }

    /// A fresh sandbox and record, with the host in design in context with emphasis on and the
    /// render meshes carrying a second decoration, run up to the swept call.
    void Arrange() {
        vorn_sandbox::ClearFault();
        vorn_sandbox::SetTracing(false);
        vorn_sandbox::ReleaseRecord(record_);
        record_ = nullptr;
        SandboxTest::SetUp();
        tags_ = AddMeshObjects();
        unmapped_face_ = vorn_sandbox::AddObject(Kind::Face);
        Config().design_in_context = true;
        Config().adjust_offset[0] = 10.0;
        Config().adjust_offset[1] = -20.0;
        Config().adjust_offset[2] = 0.5;
        Config().render_aux_decor = true;
        vorn_sandbox::SetEmphasis(true);
        if (Scene().rm_part) vorn_sandbox::SetRmPart(root_part_, tags_.rm_part);
        Build(Describe());

        switch (Scene().before) {
            case Scenario::Before::Nothing:
                break;
            case Scenario::Before::SameCall:
                RunSweptCall();
                break;
            case Scenario::Before::SetUpThenChange:
                QX_setup_color_plot_data(record_);
                // Node 0 on face F gets a new thickness: the update has one value to write.
                vorn_sandbox::EntryAt(record_, EntryIndex(0, false))->result->thickness = 6.5;
                break;
        }
    }

    RecordDesc Describe() const {
        RecordDesc desc =
            Scene().operation == Operation::Filler ? FillerRecord(tags_) : TriangleRecord(tags_);
        // Every node value tells which entry it came from.
        for (std::size_t i = 0; i < desc.entries.size(); ++i)
            desc.entries[i].result.thickness = 2.0 + 0.25 * static_cast<double>(i);
        return desc;
    }

    void RunSweptCall() {
        switch (Scene().operation) {
            case Operation::Filler:
                QX_CreateFillerMeshDriver(record_);
                break;
            case Operation::Range: {
                unsigned int faces[3] = {tags_.face, unmapped_face_, tags_.other_face};
                double range_min[2] = {kRangeMin[0], kRangeMin[1]};
                double range_max[2] = {kRangeMax[0], kRangeMax[1]};
                QX_create_range_mesh_driver(record_, 3, faces, 1, 0.0, 100.0, 2, range_min,
                                            range_max, 12);
                break;
            }
            case Operation::SetUp:
                QX_setup_color_plot_data(record_);
                break;
            case Operation::Update:
                QX_UpdateColorPlotData(record_);
                break;
        }
    }

    CleanRun RecordCleanRun() {
        Arrange();
        StartTrace();
        RunSweptCall();
        vorn_sandbox::SetTracing(false);
        CleanRun run;
        run.trace = vorn_sandbox::Trace();
        run.outcome = DescribeOutcome(Scene().operation, record_);
        for (std::size_t i = 1; i + 1 < run.trace.size(); ++i) {
            if (run.trace[i].op != "TransMeshFactory::object") continue;
            CleanRun::Stretch stretch;
            stretch.begin = i - 1;
            EXPECT_EQ(run.trace[stretch.begin].op, "TAG_ask_pointer_of_tag")
                << "the mesh factory at call " << i << " follows no owner lookup";
            stretch.end = FindOp(run.trace, BuildEndingOp(Scene().operation), i);
            EXPECT_NE(stretch.end, kNotFound) << "the build at call " << i << " has no ending";
            stretch.mesh_made = i + 1;
            EXPECT_EQ(run.trace[stretch.mesh_made].op, "OM_ask_object_tag");
            stretch.mesh = static_cast<unsigned int>(IntArg(run.trace[stretch.mesh_made], "tag"));
            for (std::size_t j = stretch.begin; j-- > 0;) {
                if (run.trace[j].op == "QX_find_key") {
                    stretch.face = static_cast<unsigned int>(IntArg(run.trace[j], "face"));
                    break;
                }
            }
            run.stretches.push_back(stretch);
        }
        ExpectRecordSound(record_);
        return run;
    }

    /// Runs the swept call again from the same start with the call at `i` of the clean run
    /// throwing.
    FaultedRun RunWithFault(std::size_t i, FaultKind kind) {
        Arrange();
        StartTrace();
        vorn_sandbox::FailAtCall(static_cast<long long>(i), kind);
        FaultedRun run;
        try {
            RunSweptCall();
        } catch (KRV::Error::Exception const& caught) {
            run.escaped = true;
            run.escaped_host_exception = true;
            run.escaped_message = caught.what();
        } catch (std::exception const& caught) {
            run.escaped = true;
            run.escaped_message = caught.what();
        }
        vorn_sandbox::SetTracing(false);
        return run;
    }

    /// A fault at a call inside a mesh build: caught, reported, the mesh rolled back.
    void ExpectContained(FaultedRun const& run, CleanRun::Stretch const& stretch, std::size_t i) {
        EXPECT_FALSE(run.escaped) << "the exception left the operation: " << run.escaped_message;
        auto const& errors = vorn_sandbox::Errors();
        ASSERT_EQ(errors.size(), 1u) << "the caught exception was not handed to the host";
        EXPECT_EQ(errors[0].file, kSourceFile);
        EXPECT_EQ(errors[0].line, BuildSourceLine(Scene().operation));
        EXPECT_EQ(errors[0].message, vorn_sandbox::InjectedFaultMessage());

        std::vector<TraceEntry> const& trace = vorn_sandbox::Trace();
        EXPECT_NE(FindOp(trace, "QX_UPDATE_do_update", i + 1), kNotFound) << "no update ran";
        if (i > stretch.mesh_made) {
            // The mesh of this build was made and stored: logged for deletion, then deleted.
            std::size_t const logged = FindOp(trace, "UPDATE_log_entity_to_delete", i + 1);
            ASSERT_NE(logged, kNotFound) << "the half-built mesh was not logged for deletion";
            EXPECT_EQ(IntArg(trace[logged], "tag"), stretch.mesh);
            EXPECT_FALSE(vorn_sandbox::IsLive(stretch.mesh)) << "the half-built mesh is still live";
            EXPECT_TRUE(Contains(vorn_sandbox::Deleted(), stretch.mesh));
        }
        switch (Scene().operation) {
            case Operation::Filler:
                EXPECT_EQ(record_->filler.mesh_tag, 0u);
                break;
            case Operation::Range:
                EXPECT_EQ(record_->range_mesh_tag, 0u);
                break;
            case Operation::SetUp: {
                QX_FACE_MESH_INFO_s const* info = vorn_sandbox::FaceInfo(record_, stretch.face);
                ASSERT_NE(info, nullptr) << "face " << stretch.face;
                EXPECT_EQ(info->mesh_tag, 0u);
                EXPECT_TRUE(vorn_sandbox::FaceProperty(record_, stretch.face, 2))
                    << "a failed build switched the face property";
                break;
            }
            case Operation::Update:
                break;
        }
        EXPECT_TRUE(vorn_sandbox::Emphasis()) << "emphasis was not restored";
    }

    /// A fault anywhere else: the very exception reaches the caller and nothing is reported.
    static void ExpectEscaped(FaultedRun const& run, FaultKind kind) {
        EXPECT_TRUE(run.escaped) << "the exception was caught";
        EXPECT_EQ(run.escaped_message, vorn_sandbox::InjectedFaultMessage());
        EXPECT_EQ(run.escaped_host_exception, kind == FaultKind::Host);
        EXPECT_TRUE(vorn_sandbox::Errors().empty());
    }

    MeshTags tags_;
    unsigned int unmapped_face_ = 0;
};

TEST_P(OperationFaultSweepTest, EveryCallThrowingLeavesASoundRecordAndARepeatSucceeds) {
    CleanRun const clean = RecordCleanRun();
    ASSERT_FALSE(clean.trace.empty());
    EXPECT_EQ(!clean.stretches.empty(), Scene().builds);
    EXPECT_EQ(FindOp(clean.trace, "SM_calloc") != kNotFound, Scene().allocates);

    int contained = 0;
    int escaped = 0;
    for (std::size_t i = 0; i < clean.trace.size(); ++i) {
        for (FaultKind kind : {FaultKind::Std, FaultKind::Host}) {
            SCOPED_TRACE(clean.trace[i].op + " (call " + std::to_string(i) + ") throwing a " +
                         (kind == FaultKind::Std ? "std::exception" : "host exception"));
            FaultedRun const run = RunWithFault(i, kind);
            ASSERT_TRUE(vorn_sandbox::FaultFired());
            std::vector<TraceEntry> const& trace = vorn_sandbox::Trace();
            ASSERT_GT(trace.size(), i);
            for (std::size_t j = 0; j <= i; ++j)
                ASSERT_EQ(trace[j].op, clean.trace[j].op) << "the run took another road at " << j;

            if (CleanRun::Stretch const* stretch = clean.StretchAt(i)) {
                ExpectContained(run, *stretch, i);
                ++contained;
            } else {
                ExpectEscaped(run, kind);
                ++escaped;
            }
            ExpectRecordSound(record_);

            vorn_sandbox::ClearFault();
            EXPECT_NO_THROW(RunSweptCall()) << "the repeat without the fault failed";
            ExpectRecordSound(record_);
            EXPECT_EQ(DescribeOutcome(Scene().operation, record_), clean.outcome);

            vorn_sandbox::ReleaseRecord(record_);
            record_ = nullptr;
            EXPECT_EQ(vorn_sandbox::Memory().outstanding, 0u) << "allocations left after release";
        }
    }

    EXPECT_EQ(contained > 0, Scene().builds);
    EXPECT_GT(escaped, 0);
    RecordProperty("calls_swept", static_cast<int>(clean.trace.size()));
    RecordProperty("contained", contained);
    RecordProperty("escaped", escaped);
    std::printf("[ sweep    ] %s (%s): %zu calls swept, %d runs contained, %d escaped\n",
                Scene().name, OperationName(Scene().operation), clean.trace.size(), contained,
                escaped);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, OperationFaultSweepTest,
    ::testing::Values(
        Scenario{"filler", Operation::Filler, false, Scenario::Before::Nothing, true, true},
        Scenario{"filler_again", Operation::Filler, false, Scenario::Before::SameCall, true, true},
        Scenario{"range", Operation::Range, true, Scenario::Before::Nothing, true, true},
        // The lists and the colour data of the first call are reused: nothing is allocated.
        Scenario{"range_again", Operation::Range, true, Scenario::Before::SameCall, true, false},
        Scenario{"setup", Operation::SetUp, true, Scenario::Before::Nothing, true, true},
        // Every face has its mesh: nothing is built, the colour data are made afresh.
        Scenario{"setup_again", Operation::SetUp, true, Scenario::Before::SameCall, false, true},
        Scenario{"update", Operation::Update, true, Scenario::Before::SetUpThenChange, false,
                 false}),
    [](::testing::TestParamInfo<Scenario> const& info) { return info.param.name; });

}  // namespace
}  // namespace vorn_test
