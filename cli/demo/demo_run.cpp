// The demo's run: host set-up, the four operations through the loaded plug-in, reading back what
// the host shows, the pictures, the files and the summary.
#include "demo_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "colour_bands.h"
#include "display_snapshot.h"
#include "host/sandbox_host.h"
#include "krv_tooling_create_mesh.h"
#include "loader/plugin_loader.h"
#include "mesh_files.h"
#include "plot_pictures.h"
#include "plugin_session.h"
#include "progress.h"
#include "qx_thickness.h"
#include "sample_part.h"
#include "thickness/thickness_stand_in.h"

namespace vorn_demo {
namespace {

// The range mesh takes the last three of the legend's twelve bands: the thinnest walls.
constexpr int kRangeStart = 3;
constexpr int kFirstRange = kBandCount - kRangeStart;

// Releases the record however the run ends, as the thickness library finally does.
struct RecordHolder {
    QX_THICKNESS_data_s* record = nullptr;
    ~RecordHolder() { vorn_sandbox::ReleaseRecord(record); }
};

// The host as the sample part expects it: its parts, its owner object and its faces.
void SetUpHost(SamplePart const& part) {
    vorn_sandbox::Reset();
    vorn_sandbox::AddObjectWithTag(part.work_part, vorn_sandbox::Kind::Part);
    vorn_sandbox::AddObjectWithTag(part.root_part, vorn_sandbox::Kind::Part);
    vorn_sandbox::AddObjectWithTag(part.owner, vorn_sandbox::Kind::Object);
    for (SampleFace const& face : part.faces)
        vorn_sandbox::AddObjectWithTag(face.tag, vorn_sandbox::Kind::Face);
    vorn_sandbox::Config().work_part = part.work_part;
    vorn_sandbox::Config().root_part = part.root_part;
}

unsigned int FaceMeshTag(QX_THICKNESS_data_s* record, unsigned int face) {
    QX_FACE_MESH_INFO_s const* info = vorn_sandbox::FaceInfo(record, face);
    return info != nullptr ? info->mesh_tag : 0;
}

std::vector<std::vector<double>> FaceDecorationValues(QX_THICKNESS_data_s* record,
                                                      SamplePart const& part) {
    std::vector<std::vector<double>> values;
    for (SampleFace const& face : part.faces)
        values.push_back(DecorationValues(ShownDecoration(FaceMeshTag(record, face.tag))));
    return values;
}

// Values that differ in any bit: what the update wrote, since it writes only changed values.
std::size_t ChangedValues(std::vector<std::vector<double>> const& before,
                          std::vector<std::vector<double>> const& after) {
    std::size_t changed = 0;
    for (std::size_t f = 0; f < before.size() && f < after.size(); ++f) {
        std::size_t const n = std::min(before[f].size(), after[f].size());
        for (std::size_t i = 0; i < n; ++i)
            changed += std::memcmp(&before[f][i], &after[f][i], sizeof(double)) != 0 ? 1 : 0;
        changed += std::max(before[f].size(), after[f].size()) - n;
    }
    return changed;
}

struct ValueRange {
    double min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();
    std::size_t no_result_elements = 0;
};

ValueRange RangeOfValues(std::vector<DisplayMesh> const& meshes) {
    ValueRange range;
    for (DisplayMesh const& mesh : meshes) {
        for (DisplayElement const& e : mesh.elements) {
            bool none = false;
            for (int j = 0; j < e.node_count; ++j) {
                if (IsNoResult(e.values[j]) || !std::isfinite(e.values[j])) {
                    none = true;
                    continue;
                }
                range.min = std::min(range.min, e.values[j]);
                range.max = std::max(range.max, e.values[j]);
            }
            range.no_result_elements += none ? 1 : 0;
        }
    }
    return range;
}

std::string Fixed(double value, int digits = 3) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    return text;
}

std::string Padded(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

// Everything the summary reports, gathered as the run goes.
struct Figures {
    std::size_t triangles = 0;  // of the sample part
    std::size_t quadrilaterals = 0;
    std::size_t faces_with_mesh = 0;
    std::size_t face_triangles = 0;
    std::size_t range_triangles = 0;
    std::size_t filler_quads = 0;
    std::size_t shown_decorations = 0;
    std::size_t values_written = 0;
    std::size_t values_missing = 0;
    ValueRange values;
    int range_meshes = 0;
    int filler_meshes = 0;
    bool range_shown = false;
    bool filler_shown = false;
    std::size_t outstanding = 0;
    std::vector<std::string> files;
    std::string pictures_note;
};

void PrintSummary(std::ostream& out, DemoOptions const& options, SamplePart const& part,
                  PluginSession const& session, std::string const& plugin, Legend const& legend,
                  Figures const& f, std::vector<OperationTime> const& times) {
    out << "vorn-cae demo: a moulded tray of " << f.triangles << " triangles on "
        << part.faces.size() << " faces (mesh size " << Fixed(part.mesh_size, 2)
        << " mm), a filler flange of " << f.quadrilaterals << " quadrilaterals\n";
    out << "plug-in: " << plugin << ", interface found under \"" << session.key << "\"\n\n";
    out << "operation                        time\n";
    for (OperationTime const& t : times)
        out << "  " << Padded(t.name, 28) << Fixed(t.seconds) << " s\n";
    out << '\n';
    auto line = [&out](char const* name) -> std::ostream& { return out << Padded(name, 19); };
    line("faces") << part.faces.size() << " in the face table, " << f.faces_with_mesh
                  << " with a face mesh\n";
    line("meshes") << vorn_sandbox::CountLive(vorn_sandbox::Kind::Mesh) << ": " << f.faces_with_mesh
                   << " face meshes, 1 range mesh, 1 filler mesh\n";
    line("display nodes") << vorn_sandbox::CountLive(vorn_sandbox::Kind::Node) << '\n';
    line("display elements") << vorn_sandbox::CountLive(vorn_sandbox::Kind::Element) << ": "
                             << f.face_triangles << " face triangles, " << f.range_triangles
                             << " range triangles, " << f.filler_quads
                             << " filler quadrilaterals\n";
    line("decorations") << vorn_sandbox::CountLive(vorn_sandbox::Kind::Decoration) << ", "
                        << f.shown_decorations << " shown, "
                        << vorn_sandbox::PendingDeletion().size() << " logged for deletion\n";
    line("update") << "sign_mode 1 -> 0: " << f.values_written << " values written\n";
    line("thickness") << "min " << Fixed(f.values.min) << " mm, max " << Fixed(f.values.max)
                      << " mm; " << kBandCount << " bands of " << Fixed(BandWidth(legend))
                      << " mm\n";
    line("no result") << f.values.no_result_elements
                      << " face elements with element nodes of no result (grey)\n";
    line("range mesh") << "ranges " << kFirstRange << ".." << kBandCount - 1 << " ("
                       << Fixed(legend.min) << " to " << Fixed(BandUpper(legend, kFirstRange))
                       << " mm) of all faces: " << f.range_triangles << " triangles, "
                       << (f.range_shown ? "shown" : "not shown") << '\n';
    line("filler mesh") << f.filler_quads << " quadrilaterals, "
                        << (f.filler_shown ? "shown" : "not shown") << '\n';
    if (f.values_missing != 0)
        line("warning") << f.values_missing << " element nodes without a decoration value\n";
    line("allocations") << f.outstanding << " outstanding after the record's release\n";
    line("files") << "in " << options.out_dir << ":";
    for (std::string const& file : f.files)
        out << ' ' << file;
    out << '\n';
    if (!f.pictures_note.empty()) line("pictures") << f.pictures_note << '\n';
}

std::string PluginDescription(DemoOptions const& options) {
    if (!options.plugin_path.empty()) return options.plugin_path;
    return std::string(vorn_sandbox::PluginFileName()) + " from beside the program or PATH";
}

int Fail(std::ostream& errors, std::string const& reason) {
    errors << "vorn-cae demo: " << reason << '\n';
    return 1;
}

}  // namespace

int RunDemo(DemoOptions const& options, std::ostream& out, std::ostream& errors) {
    std::vector<OperationTime> times;
    std::string error;

    SamplePart part;
    TimeOperation("sample part", errors, times,
                  [&](ProgressState&) { part = MakeSamplePart(options.triangles); });

    PluginSession session;
    bool loaded = false;
    TimeOperation("load plug-in", errors, times, [&](ProgressState&) {
        loaded = OpenPluginSession(options.plugin_path, session, error);
    });
    if (!loaded) return Fail(errors, error);
    if (session.mesh_interface == nullptr)
        return Fail(errors, "the plug-in registered no mesh-creation interface under \"" +
                                session.key + "\"");

    std::error_code made;
    std::filesystem::create_directories(options.out_dir, made);
    if (made) return Fail(errors, "cannot make " + options.out_dir + ": " + made.message());
    auto out_path = [&options](char const* file) {
        return (std::filesystem::path(options.out_dir) / file).string();
    };

    SetUpHost(part);
    RecordHolder holder;
    TimeOperation("thickness record", errors, times,
                  [&](ProgressState&) { holder.record = vorn_sandbox::BuildRecord(part.record); });
    QX_THICKNESS_data_s* const record = holder.record;
    KRV::Tooling::ICreateMesh* const mesh = session.mesh_interface;
    Figures figures;
    // The record holds its own copy; a large part's description is not kept beside it.
    figures.triangles = part.record.elements.size();
    figures.quadrilaterals = part.record.filler ? part.record.filler->elements.size() : 0;
    part.record = vorn_sandbox::RecordDesc{};

    try {
        TimeOperation("colour plot set-up", errors, times,
                      [&](ProgressState&) { mesh->SetupColorPlotData(record); });
        std::vector<std::vector<double>> const before = FaceDecorationValues(record, part);
        record->sign_mode = 0;
        TimeOperation("update (sign_mode 0)", errors, times,
                      [&](ProgressState&) { mesh->UpdateColorPlotData(record); });
        figures.values_written = ChangedValues(before, FaceDecorationValues(record, part));

        std::vector<DisplayMesh> meshes;
        TimeOperation("read face meshes", errors, times, [&](ProgressState& state) {
            for (std::size_t f = 0; f < part.faces.size(); ++f) {
                SampleFace const& face = part.faces[f];
                DisplayMesh shown;
                if (ReadDisplayMesh(FaceMeshTag(record, face.tag), MeshRole::Face,
                                    "face " + std::to_string(face.tag) + " " + face.name, face.tag,
                                    shown))
                    meshes.push_back(std::move(shown));
                state.fraction = double(f + 1) / double(part.faces.size());
            }
        });
        figures.faces_with_mesh = meshes.size();
        figures.values = RangeOfValues(meshes);
        Legend const legend = MakeLegend(figures.values.min, figures.values.max);

        // The ranges are the legend's bands; the end bands are open so that no element beyond
        // the legend is left out of its end range.
        std::vector<double> range_min(kBandCount), range_max(kBandCount);
        for (int band = 0; band < kBandCount; ++band) {
            range_min[band] = BandLower(legend, band);
            range_max[band] = BandUpper(legend, band);
        }
        range_min[kBandCount - 1] = std::numeric_limits<double>::lowest();
        range_max[0] = std::numeric_limits<double>::max();
        std::vector<unsigned int> face_tags;
        for (SampleFace const& face : part.faces)
            face_tags.push_back(face.tag);
        TimeOperation("range mesh", errors, times, [&](ProgressState&) {
            mesh->CreateRangeMeshDriver(record, static_cast<int>(face_tags.size()),
                                        face_tags.data(), 1, std::numeric_limits<double>::lowest(),
                                        std::numeric_limits<double>::max(), kBandCount,
                                        range_min.data(), range_max.data(), kRangeStart);
        });
        TimeOperation("filler mesh", errors, times,
                      [&](ProgressState&) { session.create_filler(record); });

        DisplayMesh range, filler;
        TimeOperation("read range and filler", errors, times, [&](ProgressState&) {
            if (ReadDisplayMesh(record->range_mesh_tag, MeshRole::Range, "range mesh", 0, range)) {
                // The range mesh's elements follow the selection, element for element.
                for (std::size_t i = 0;
                     i < range.elements.size() && i < static_cast<std::size_t>(record->range_count);
                     ++i)
                    range.elements[i].face_tag =
                        record->elements[record->range_elements[i]].face_tag;
            }
            ReadDisplayMesh(record->filler.mesh_tag, MeshRole::Filler, "filler mesh", 0, filler);
        });
        figures.range_meshes = range.mesh_tag != 0 ? 1 : 0;
        figures.filler_meshes = filler.mesh_tag != 0 ? 1 : 0;
        figures.range_shown = vorn_sandbox::DisplayState(record->range_mesh_tag) == 1;
        figures.filler_shown = vorn_sandbox::DisplayState(record->filler.mesh_tag) == 1;
        for (DisplayMesh const& m : meshes)
            figures.face_triangles += m.elements.size();
        figures.range_triangles = range.elements.size();
        figures.filler_quads = filler.elements.size();

        std::vector<DisplayMesh const*> part_meshes;
        for (DisplayMesh const& m : meshes)
            part_meshes.push_back(&m);
        if (filler.mesh_tag != 0) part_meshes.push_back(&filler);

        if (PicturesAvailable()) {
            std::string const triangles = std::to_string(figures.face_triangles);
            PictureText const plot_text{
                "Wall thickness",
                "Moulded tray, " + triangles + " triangles on " +
                    std::to_string(figures.faces_with_mesh) +
                    " faces and the filler flange, as the colour decorations hold it",
                "mm"};
            bool drawn = false;
            TimeOperation("thickness.png", errors, times, [&](ProgressState& state) {
                drawn =
                    DrawThicknessPicture(part_meshes, legend, plot_text, options.width,
                                         options.height, out_path("thickness.png"), error,
                                         [&state](double fraction) { state.fraction = fraction; });
            });
            if (!drawn) return Fail(errors, error);
            PictureText const range_text{
                "Range mesh: the thinnest walls",
                "Ranges " + std::to_string(kFirstRange) + " to " + std::to_string(kBandCount - 1) +
                    " of " + std::to_string(kBandCount) + " (" + Fixed(legend.min) + " to " +
                    Fixed(BandUpper(legend, kFirstRange)) +
                    " mm): " + std::to_string(figures.range_triangles) + " triangles",
                "mm"};
            TimeOperation("range.png", errors, times, [&](ProgressState& state) {
                drawn = DrawRangePicture(part_meshes, range, legend, kFirstRange, kBandCount - 1,
                                         range_text, options.width, options.height,
                                         out_path("range.png"), error,
                                         [&state](double fraction) { state.fraction = fraction; });
            });
            if (!drawn) return Fail(errors, error);
            figures.files = {"thickness.png", "range.png"};
        } else {
            figures.pictures_note = "none: this build has no cairo";
        }

        std::vector<DisplayMesh> all = std::move(meshes);
        all.push_back(std::move(range));
        all.push_back(std::move(filler));
        for (DisplayMesh const& m : all) {
            figures.values_missing += m.decor_tag != 0 ? m.values_missing : 0;
            figures.shown_decorations += m.decor_tag != 0 ? 1 : 0;
        }
        bool written = false;
        TimeOperation("thickness.msh", errors, times, [&](ProgressState& state) {
            written = WriteMsh(out_path("thickness.msh"), all, error,
                               [&state](double fraction) { state.fraction = fraction; });
        });
        if (!written) return Fail(errors, error);
        TimeOperation("thickness.vtu", errors, times, [&](ProgressState& state) {
            written = WriteVtu(out_path("thickness.vtu"), all, error,
                               [&state](double fraction) { state.fraction = fraction; });
        });
        if (!written) return Fail(errors, error);
        figures.files.push_back("thickness.msh");
        figures.files.push_back("thickness.vtu");
    } catch (std::bad_alloc const&) {
        return Fail(errors, "out of memory");
    } catch (std::exception const& e) {
        return Fail(errors, std::string("an operation threw: ") + e.what());
    }

    vorn_sandbox::ReleaseRecord(holder.record);
    holder.record = nullptr;
    figures.outstanding = vorn_sandbox::Memory().outstanding;
    PrintSummary(out, options, part, session, PluginDescription(options),
                 MakeLegend(figures.values.min, figures.values.max), figures, times);
    return 0;
}

}  // namespace vorn_demo
