// The colour plot's operations through the loaded plug-in and the reading back of the host's
// display meshes.
#include "plot/plot_run.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "host/sandbox_host.h"
#include "krv_tooling_create_mesh.h"
#include "thickness/thickness_stand_in.h"

namespace vorn_plot {
namespace {

using vorn_sandbox::Operation;
using vorn_sandbox::Route;

// A face without mesh information gives 0, the tag that stands for no mesh, so callers need no
// null test of their own.
unsigned int FaceMeshTag(QX_THICKNESS_data_s* record, unsigned int face) {
    QX_FACE_MESH_INFO_s const* info = vorn_sandbox::FaceInfo(record, face);
    return info != nullptr ? info->mesh_tag : 0;
}

std::vector<std::vector<double>> FaceDecorationValues(QX_THICKNESS_data_s* record,
                                                      std::vector<PlotFace> const& faces) {
    // Each face gets an entry, even one whose decoration has no values. The index in the result is
    // therefore the index in the face table, which ChangedValues relies on to pair the values
    // before and after.
    std::vector<std::vector<double>> values;
    for (PlotFace const& face : faces)
        values.push_back(DecorationValues(ShownDecoration(FaceMeshTag(record, face.tag))));
    return values;
}

// Values that differ in any bit: what the update wrote, since it writes only changed values.
std::size_t ChangedValues(std::vector<std::vector<double>> const& before,
                          std::vector<std::vector<double>> const& after) {
    // The comparison is by bits, so an unchanged NaN counts as unchanged, which == would not give,
    // while 0.0 turned into -0.0 counts as changed.
    std::size_t changed = 0;
    for (std::size_t f = 0; f < before.size() && f < after.size(); ++f) {
        std::size_t const n = std::min(before[f].size(), after[f].size());
        for (std::size_t i = 0; i < n; ++i)
            changed += std::memcmp(&before[f][i], &after[f][i], sizeof(double)) != 0 ? 1 : 0;
        // Values present on one side alone count as changed. With 5 before, 7 after and 2 of the
        // first 5 different, the face adds 2 + 2 = 4.
        changed += std::max(before[f].size(), after[f].size()) - n;
    }
    return changed;
}

// Starting from the infinities lets the first value replace both ends. When no node has a value
// they stay, leaving a minimum above the maximum, which is how later code can tell that there was
// nothing to measure.
void MeasureValues(std::vector<DisplayMesh> const& meshes, PlotFigures& figures) {
    figures.value_min = std::numeric_limits<double>::infinity();
    figures.value_max = -std::numeric_limits<double>::infinity();
    figures.no_result_elements = 0;
    for (DisplayMesh const& mesh : meshes) {
        for (DisplayElement const& e : mesh.elements) {
            // A missing node marks the element once but does not discard its other nodes: a
            // triangle with 2.0, no result and 3.0 adds one to the count and still takes part with
            // 2.0 and 3.0.
            bool none = false;
            for (int j = 0; j < e.node_count; ++j) {
                if (!HasValue(e.values[j])) {
                    none = true;
                    continue;
                }
                figures.value_min = std::min(figures.value_min, e.values[j]);
                figures.value_max = std::max(figures.value_max, e.values[j]);
            }
            figures.no_result_elements += none ? 1 : 0;
        }
    }
}

// The legend is tested first, as the bounds of `range_bands` rest on a valid band count. All bands
// may be taken, which makes the range mesh start at band 0.
void CheckOptions(PlotRunOptions const& options) {
    std::string const legend = LegendProblem(options.legend);
    if (!legend.empty()) throw std::runtime_error(legend);
    if (options.range_bands < 1 || options.range_bands > options.legend.bands)
        throw std::runtime_error("the range mesh takes 1 to " +
                                 std::to_string(options.legend.bands) + " bands, not " +
                                 std::to_string(options.range_bands));
}

}  // namespace

// The order is fixed by what each step needs: set-up, the optional update, reading the faces, the
// legend from their values, the range mesh from the legend's bands, the filler, and at last
// reading back both meshes. The plug-in works on `record` and the host's display, and the scene is
// filled from what they hold afterwards. Problems are thrown as runtime_error, which RunOnRecord
// turns into a PlotFailure.
PlotScene RunColourPlot(vorn_sandbox::LoadedPlugin& session, QX_THICKNESS_data_s* record,
                        std::vector<PlotFace> const& faces, PlotRunOptions const& options,
                        std::ostream& progress, std::vector<OperationTime>& times) {
    CheckOptions(options);
    if (session.create_mesh == nullptr)
        throw std::runtime_error(
            std::string("the plug-in registered no mesh-creation interface under \"") +
            vorn_sandbox::InterfaceKey() + "\"");
    if (record == nullptr) throw std::runtime_error("no thickness record to plot");

    PlotScene scene;
    scene.faces = faces;
    PlotFigures& figures = scene.figures;
    TimeOperation("colour plot set-up", progress, times, [&](ProgressState&) {
        session.Call(Operation::Setup, Route::Interface, record);
    });
    // What the update writes is told from the values before it and those the reading of the
    // face meshes below finds after it.
    std::vector<std::vector<double>> before, after(faces.size());
    if (options.run_update) {
        // This reading must stand between set-up and update: earlier the decorations of this run
        // are not there yet, later the old values are gone.
        before = FaceDecorationValues(record, faces);
        record->sign_mode = options.update_sign_mode;
        TimeOperation(
            "update (sign_mode " + std::to_string(options.update_sign_mode) + ")", progress, times,
            [&](ProgressState&) { session.Call(Operation::Update, Route::Interface, record); });
    }

    TimeOperation("read face meshes", progress, times, [&](ProgressState& state) {
        for (std::size_t f = 0; f < faces.size(); ++f) {
            PlotFace const& face = faces[f];
            DisplayMesh shown;
            // One name per face, as the user reads it: the part's own ("face 3", a CAD face's
            // name), the host's tag only for a face that has none.
            std::string name = face.name.empty() ? "face " + std::to_string(face.tag) : face.name;
            // A face without a mesh is skipped, so positions in `face_meshes` can fall behind
            // those in `faces`. The values for the comparison go to `after[f]`, by face table
            // position, to stay in line with `before`.
            if (ReadDisplayMesh(FaceMeshTag(record, face.tag), MeshRole::Face, std::move(name),
                                face.tag, shown, options.run_update ? &after[f] : nullptr))
                scene.face_meshes.push_back(std::move(shown));
            state.fraction = double(f + 1) / double(faces.size());
        }
    });
    if (options.run_update) figures.values_written = ChangedValues(before, after);
    figures.faces_with_mesh = scene.face_meshes.size();
    // The extent must be measured before the legend is made, since DefaultLegend takes its ends
    // from these figures.
    MeasureValues(scene.face_meshes, figures);
    LegendOptions const& given = options.legend;
    // A given range is used as it stands, even if values lie beyond it. The band count is the
    // user's in both cases.
    scene.legend = given.fixed_range ? MakeLegend(given.range_min, given.range_max, given.bands)
                                     : DefaultLegend(scene.face_meshes, figures.value_min,
                                                     figures.value_max, given.bands);
    Legend const& legend = scene.legend;
    int const bands = legend.bands;
    // Band 0 is the thickest, so the thin walls are at the high numbers. With 12 bands and 3 range
    // bands the range mesh covers bands 9 to 11; with --below it runs from the band that holds the
    // limit to the last.
    scene.first_range_band =
        given.below_set ? BandOf(legend, given.below) : bands - options.range_bands;
    scene.last_range_band = bands - 1;
    // Just the RangeLimits part of the legend options is copied, with the set flags that tell
    // readers of the scene whether the bands or the limits made the range mesh.
    scene.range_limits = given;
    scene.thick_range_band = given.above_set ? BandOf(legend, given.above) : 0;

    // The ranges are the legend's bands; the end bands are open so that no element beyond the
    // legend is left out of its end range.
    std::vector<double> range_min(static_cast<std::size_t>(bands)),
        range_max(static_cast<std::size_t>(bands));
    for (int band = 0; band < bands; ++band) {
        range_min[band] = BandLower(legend, band);
        range_max[band] = BandUpper(legend, band);
    }
    // The last band is the thinnest, so its lower end is opened; band 0 is the thickest, so its
    // upper end is. The range mesh thus takes in a wall of 0.2 mm even under a legend that starts
    // at 1 mm.
    range_min[bands - 1] = std::numeric_limits<double>::lowest();
    range_max[0] = std::numeric_limits<double>::max();
    std::vector<unsigned int> face_tags;
    for (PlotFace const& face : faces)
        face_tags.push_back(face.tag);
    // The plug-in counts its first range back from the twelfth, whatever their number; with
    // limits (mode 0) it reads no range.
    int const first_range_from_twelfth = 12 - scene.first_range_band;
    // The call holds pointers into `face_tags`, `range_min`, `range_max` and the limit vectors
    // below. Those must stay alive and must not grow until the range operation has run.
    vorn_sandbox::RangeCall range;
    range.face_count = static_cast<int>(face_tags.size());
    range.faces = face_tags.data();
    range.ranges = bands;
    range.range_min = range_min.data();
    range.range_max = range_max.data();
    range.lower = std::numeric_limits<double>::lowest();
    // With 12 bands and first range band 9 this is 12 - 9 = 3; with 6 bands and first range band 3
    // it is 9.
    range.start = first_range_from_twelfth;
    // Thin and thick walls together are two ranges of their own, the plug-in's first two.
    std::vector<double> limit_min = {std::numeric_limits<double>::lowest(), given.above};
    std::vector<double> limit_max = {given.below, std::numeric_limits<double>::max()};
    // For --below 1.5 --above 4 the ranges run from the lowest double to 1.5 and from 4 to the
    // largest. Start 12 is 12 - 0, the count back that lands on the first of them, so both are
    // taken.
    if (given.below_set && given.above_set) {
        range.mode = 1;
        range.ranges = 2;
        range.range_min = limit_min.data();
        range.range_max = limit_max.data();
        range.start = 12;
        range.upper = std::numeric_limits<double>::max();
    } else if (given.below_set) {
        // One limit alone needs no table: the mesh is the single span from `lower` to `upper`.
        // Here `lower` keeps the lowest double set above; the next case moves it to the --above
        // limit.
        range.mode = 0;
        range.upper = given.below;
    } else if (given.above_set) {
        range.mode = 0;
        range.lower = given.above;
        range.upper = std::numeric_limits<double>::max();
    } else {
        // Without limits the legend's bands serve as the table, and `start` picks the thinnest
        // ones.
        range.mode = 1;
        range.upper = std::numeric_limits<double>::max();
    }
    TimeOperation("range mesh", progress, times, [&](ProgressState&) {
        session.Call(Operation::Range, Route::Interface, record, range);
    });
    // This operation goes by the plug-in's export, while the others go through its registered
    // interface.
    TimeOperation("filler mesh", progress, times,
                  [&](ProgressState&) { session.Call(Operation::Filler, Route::Export, record); });

    // The tags are taken from the record here, after both operations, because those make the
    // meshes that the tags name.
    TimeOperation("read range and filler", progress, times, [&](ProgressState&) {
        if (ReadDisplayMesh(record->range_mesh_tag, MeshRole::Range, "range mesh", 0,
                            scene.range)) {
            // The range mesh's elements follow the selection, element for element.
            for (std::size_t i = 0; i < scene.range.elements.size() &&
                                    i < static_cast<std::size_t>(record->range_count);
                 ++i) {
                int const selected = record->range_elements[i];
                // An entry that points outside the record's elements is passed over, and the range
                // element then keeps the face tag it was read with.
                if (selected < 0 || selected >= record->element_count) continue;
                scene.range.elements[i].face_tag = record->elements[selected].face_tag;
                // Growing to i + 1 fills skipped places with 0: if element 0 is skipped and
                // element 1 is good, the list becomes 0 and the tag. After skipped elements at the
                // end the list is shorter than `range.elements`, so a reader must check its
                // length.
                scene.range_face_elements.resize(i + 1, 0);
                scene.range_face_elements[i] = record->elements[selected].face_elem_tag;
            }
        }
        ReadDisplayMesh(record->filler.mesh_tag, MeshRole::Filler, "filler mesh", 0, scene.filler);
    });
    figures.range_shown = vorn_sandbox::DisplayState(record->range_mesh_tag) == 1;
    figures.filler_shown = vorn_sandbox::DisplayState(record->filler.mesh_tag) == 1;
    for (DisplayMesh const& m : scene.face_meshes)
        figures.face_triangles += m.elements.size();
    figures.range_triangles = scene.range.elements.size();
    figures.filler_quads = scene.filler.elements.size();
    // This runs over the range and filler meshes too, not just the faces. A mesh without a
    // decoration has no values to miss and adds to neither figure.
    for (DisplayMesh const* m : AllMeshes(scene)) {
        figures.values_missing += m->decor_tag != 0 ? m->values_missing : 0;
        figures.shown_decorations += m->decor_tag != 0 ? 1 : 0;
    }
    return scene;
}

// Fields not set here keep their defaults; a command that wants the update run sets it on the
// result. RangeBandsOf stays within the band count of a valid legend, so the pair passes
// CheckOptions.
PlotRunOptions RunOptionsFor(LegendOptions const& legend) {
    PlotRunOptions run;
    run.legend = legend;
    run.range_bands = RangeBandsOf(legend);
    return run;
}

void LoadPlugin(PlotOptions const& options, vorn_sandbox::LoadedPlugin& session,
                std::ostream& progress, std::vector<OperationTime>& times) {
    std::string error;
    bool loaded = false;
    TimeOperation("load plug-in", progress, times, [&](ProgressState&) {
        loaded = OpenPluginSession(options.plugin_path, session, error);
    });
    // The failure is thrown after the timed step has returned, so the step ends in the ordinary
    // way and the loader's own text becomes the message.
    if (!loaded) throw PlotFailure(error);
}

// The reset comes first, as the host is shared by the whole process and may hold objects of an
// earlier run. The parts, the owner and the faces are then registered under the tags the record
// uses, so this must happen before the plug-in is called on it.
void SetUpHost(PlotRecord const& record) {
    vorn_sandbox::Reset();
    vorn_sandbox::AddObjectWithTag(record.work_part, vorn_sandbox::Kind::Part);
    vorn_sandbox::AddObjectWithTag(record.root_part, vorn_sandbox::Kind::Part);
    vorn_sandbox::AddObjectWithTag(record.owner, vorn_sandbox::Kind::Object);
    for (PlotFace const& face : record.faces)
        vorn_sandbox::AddObjectWithTag(face.tag, vorn_sandbox::Kind::Face);
    vorn_sandbox::Config().work_part = record.work_part;
    vorn_sandbox::Config().root_part = record.root_part;
}

namespace {

// Releases the record however the run ends, as the thickness library finally does.
struct RecordHolder {
    QX_THICKNESS_data_s* record = nullptr;
    ~RecordHolder() { vorn_sandbox::ReleaseRecord(record); }
};

// The subtitle reads, for example, "bracket, 1200 triangles on 14 faces and the filler flange, as
// the colour decorations hold it". The faces counted are those with a mesh, which can be fewer
// than the face table lists.
PlotText TextFor(PlotScene const& scene, PlotOptions const& options, std::string const& part_name) {
    PlotText text;
    text.title = "Wall thickness";
    text.subtitle = part_name + ", " + std::to_string(scene.figures.face_triangles) +
                    " triangles on " + std::to_string(scene.figures.faces_with_mesh) + " faces" +
                    (scene.filler.mesh_tag != 0 ? " and the filler flange" : "") +
                    ", as the colour decorations hold it";
    text.part_name = part_name;
    text.width = options.width;
    text.height = options.height;
    text.view = options.view;
    text.section = options.section;
    return text;
}

}  // namespace

// `record` is taken by value so that its description can be dropped as soon as the host's record
// is built; the face table in it is still needed for the plot. The plug-in's work comes first,
// then the record is released, and the files are written from the scene alone.
PlotOutcome RunOnRecord(vorn_sandbox::LoadedPlugin& session, PlotRecord record,
                        PlotRunOptions const& run, PlotOptions const& options,
                        std::string const& part_name, std::string const& record_step,
                        std::ostream& progress, PlotTimes const& times) {
    SetUpHost(record);
    // The holder exists before the record does, so an exception in the plot or in choosing the
    // writers still releases it.
    RecordHolder holder;
    TimeOperation(record_step, progress, times.record,
                  [&](ProgressState&) { holder.record = vorn_sandbox::BuildRecord(record.desc); });
    // The record holds its own copy; a large part's description is not kept beside it.
    record.desc = vorn_sandbox::RecordDesc{};

    PlotOutcome outcome;
    PlotScene scene;
    try {
        scene = RunColourPlot(session, holder.record, record.faces, run, progress, times.plugin);
    } catch (std::runtime_error const& e) {
        throw PlotFailure(e.what());
    }
    std::string error;
    std::vector<PlotWriter const*> writers;
    if (!ChooseWriters(options.files, writers, error)) throw PlotFailure("--files: " + error);
    // The scene holds what the files need; the record's memory goes before theirs is taken.
    vorn_sandbox::ReleaseRecord(holder.record);
    // Cleared so that the holder's destructor does not release the same record a second time.
    holder.record = nullptr;
    // Read after the release, so the number is what remains outstanding and not the record's own
    // memory.
    outcome.outstanding = vorn_sandbox::Memory().outstanding;

    auto const files_start = std::chrono::steady_clock::now();
    // The pictures and the page need only the scene: they are written while the nodes merge.
    outcome.model = std::make_unique<PlotModel>();
    // The scene must be in its final place before the merge, because the geometry keeps pointers
    // to its meshes and elements. Handing the outcome back moves just the owning pointer, so those
    // stay valid. From the move on, `scene` is spent and `model.scene` is the one to read.
    PlotModel& model = *outcome.model;
    model.scene = std::move(scene);
    PlotText const text = TextFor(model.scene, options, part_name);
    outcome.left_out = FilesLeftOut(writers, text);
    // The step writes `model.geometry` and only reads the scene, which is what allows writers that
    // need just the scene to work at the same time. It refers to `model`, so it must not be kept
    // beyond this function.
    GeometryStep const merge = [&model](std::ostream& lines, std::vector<OperationTime>& merged) {
        TimeOperation("merge nodes", lines, merged,
                      [&](ProgressState&) { model.geometry = MakePlotGeometry(model.scene); });
    };
    if (!WritePlotFiles(writers, model, text, options.out_dir, outcome.files, error, progress,
                        times.files, merge))
        throw PlotFailure(error);
    // This is elapsed time, the merge of the nodes included, and can be less than the sum of the
    // steps that overlap.
    outcome.files_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - files_start).count();
    return outcome;
}

// The command's own status is passed through, such as the 2 of a refusal; an exception ends as 1.
// bad_alloc is caught before its base class so that it gets the plain words "out of memory"
// instead of the library's text.
int GuardCommand(char const* name, std::ostream& errors, std::function<int()> const& command) {
    try {
        return command();
    } catch (std::bad_alloc const&) {
        errors << "vorn-cae " << name << ": out of memory\n";
    } catch (std::exception const& e) {
        errors << "vorn-cae " << name << ": " << e.what() << '\n';
    }
    return 1;
}

}  // namespace vorn_plot
