// The demo's run: host set-up, the colour plot through the loaded plug-in, its files and the
// summary.
#include "demo_run.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "colour_bands.h"
#include "colour_plot_run.h"
#include "host/sandbox_host.h"
#include "message_quote.h"
#include "parts/sample_tray.h"
#include "plot_files.h"
#include "plugin_session.h"
#include "progress.h"
#include "qx_thickness.h"
#include "system_memory.h"
#include "thickness/thickness_stand_in.h"

namespace vorn_demo {
namespace {

using vorn_parts::MakeSamplePart;
using vorn_parts::SampleFace;
using vorn_parts::SamplePart;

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

std::string Fixed(double value, int digits = 3) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    return text;
}

std::string Padded(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

// What the summary reports beyond the scene's own figures.
struct Figures {
    std::size_t triangles = 0;  // of the sample part
    std::size_t quadrilaterals = 0;
    std::size_t outstanding = 0;
    std::vector<std::string> files;
    std::string pictures_note;
};

void PrintSummary(std::ostream& out, DemoOptions const& options, SamplePart const& part,
                  vorn_sandbox::LoadedPlugin const& session, PlotScene const& scene,
                  Figures const& f, std::vector<OperationTime> const& times) {
    PlotFigures const& p = scene.figures;
    Legend const& legend = scene.legend;
    out << "vorn-cae demo: a moulded tray of " << f.triangles << " triangles on "
        << part.faces.size() << " faces (mesh size " << Fixed(part.mesh_size, 2)
        << " mm), a filler flange of " << f.quadrilaterals << " quadrilaterals\n";
    out << "plug-in: " << session.path << ", interface found under \""
        << vorn_sandbox::InterfaceKey() << "\"\n\n";
    out << "operation                        time\n";
    for (OperationTime const& t : times)
        out << "  " << Padded(t.name, 28) << Fixed(t.seconds) << " s\n";
    out << '\n';
    auto line = [&out](char const* name) -> std::ostream& { return out << Padded(name, 19); };
    line("faces") << part.faces.size() << " in the face table, " << p.faces_with_mesh
                  << " with a face mesh\n";
    line("meshes") << vorn_sandbox::CountLive(vorn_sandbox::Kind::Mesh) << ": " << p.faces_with_mesh
                   << " face meshes, 1 range mesh, 1 filler mesh\n";
    line("display nodes") << vorn_sandbox::CountLive(vorn_sandbox::Kind::Node) << '\n';
    line("display elements") << vorn_sandbox::CountLive(vorn_sandbox::Kind::Element) << ": "
                             << p.face_triangles << " face triangles, " << p.range_triangles
                             << " range triangles, " << p.filler_quads
                             << " filler quadrilaterals\n";
    line("decorations") << vorn_sandbox::CountLive(vorn_sandbox::Kind::Decoration) << ", "
                        << p.shown_decorations << " shown, "
                        << vorn_sandbox::PendingDeletion().size() << " logged for deletion\n";
    line("update") << "sign_mode 1 -> 0: " << p.values_written << " values written\n";
    line("thickness") << "min " << Fixed(p.value_min) << " mm, max " << Fixed(p.value_max)
                      << " mm; " << legend.bands << " bands of " << Fixed(BandWidth(legend))
                      << " mm from " << Fixed(legend.min) << " to " << Fixed(legend.max) << " mm\n";
    line("no result") << p.no_result_elements
                      << " face elements with element nodes of no result (grey)\n";
    int const range_bands = scene.last_range_band - scene.first_range_band + 1;
    line("range mesh") << "the " << range_bands << " thinnest of " << legend.bands << " bands ("
                       << Fixed(BandLower(legend, scene.last_range_band)) << " to "
                       << Fixed(BandUpper(legend, scene.first_range_band))
                       << " mm) of all faces: " << p.range_triangles << " triangles, "
                       << (p.range_shown ? "shown" : "not shown") << '\n';
    line("filler mesh") << p.filler_quads << " quadrilaterals, "
                        << (p.filler_shown ? "shown" : "not shown") << '\n';
    if (p.values_missing != 0)
        line("warning") << p.values_missing << " element nodes without a decoration value\n";
    line("allocations") << f.outstanding << " outstanding after the record's release\n";
    line("files") << "in " << options.out_dir << ":";
    for (std::string const& file : f.files)
        out << ' ' << file;
    out << '\n';
    if (!f.pictures_note.empty()) line("pictures") << f.pictures_note << '\n';
}

int Fail(std::ostream& errors, std::string const& reason) {
    errors << "vorn-cae demo: " << reason << '\n';
    return 1;
}

constexpr int kExitBadInput = 2;

std::string Quoted(std::string const& text) {
    return vorn_cli::QuoteForMessage(text);
}

std::string Gigabytes(double bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f GB", bytes / 1e9);
    return text;
}

// Everything the command line can get wrong, found before any work.
bool CheckInput(DemoOptions const& options, std::string& error) {
    if (options.out_dir.empty()) {
        error = "--out needs a folder name";
        return false;
    }
    std::string const size = PictureSizeProblem(options.width, options.height, options.bands);
    if (PicturesAvailable() && !size.empty()) {
        error = "--size: " + size;
        return false;
    }
    if (options.bands < 2 || options.bands > kMaxBandCount) {
        error = "--bands takes 2 to " + std::to_string(kMaxBandCount);
        return false;
    }
    if (options.fixed_range && !(options.range_min < options.range_max)) {
        error = "--range needs MIN below MAX, e.g. --range=1:4";
        return false;
    }
    if (!options.plugin_path.empty()) {
        std::error_code status;
        if (!std::filesystem::is_regular_file(options.plugin_path, status)) {
            error = "--plugin " + Quoted(options.plugin_path) + ": " +
                    (status ? status.message() : std::string("not a file"));
            return false;
        }
    }
    double const needed = EstimatedPeakBytes(options.triangles);
    double const available = PhysicalMemoryBytes();
    if (available > 0 && needed > available) {
        error = "--triangles " + std::to_string(options.triangles) + " would need about " +
                Gigabytes(needed) + " of memory; this machine has " + Gigabytes(available);
        return false;
    }
    return true;
}

// Makes the out folder and proves that a file can be written in it.
bool PrepareOutFolder(std::string const& folder, std::string& error) {
    std::filesystem::path const path(folder);
    std::error_code status;
    std::filesystem::create_directories(path, status);
    if (status) {
        error = "cannot make the out folder " + Quoted(folder) + ": " + status.message();
        return false;
    }
    if (!std::filesystem::is_directory(path, status)) {
        error = "the out folder " + Quoted(folder) + " is not a folder";
        return false;
    }
    std::filesystem::path const probe = path / ".vorn-cae-write-test";
    errno = 0;
    std::FILE* file = std::fopen(probe.string().c_str(), "wb");
    if (file == nullptr) {
        error = "cannot write in the out folder " + Quoted(folder) + ": " +
                std::generic_category().message(errno != 0 ? errno : EACCES);
        return false;
    }
    std::fclose(file);
    std::filesystem::remove(probe, status);
    return true;
}

std::vector<PlotFace> FaceTable(SamplePart const& part) {
    std::vector<PlotFace> faces;
    for (SampleFace const& face : part.faces)
        faces.push_back({face.tag, face.name});
    return faces;
}

int RunDemoOrThrow(DemoOptions const& options, std::ostream& out, std::ostream& errors);

}  // namespace

int RunDemo(DemoOptions const& options, std::ostream& out, std::ostream& errors) {
    try {
        return RunDemoOrThrow(options, out, errors);
    } catch (std::bad_alloc const&) {
        return Fail(errors, "out of memory");
    } catch (std::exception const& e) {
        return Fail(errors, e.what());
    }
}

namespace {

int RunDemoOrThrow(DemoOptions const& options, std::ostream& out, std::ostream& errors) {
    std::vector<OperationTime> times;
    std::string error;
    if (!CheckInput(options, error)) {
        errors << "vorn-cae demo: " << error << '\n';
        return kExitBadInput;
    }
    if (!PrepareOutFolder(options.out_dir, error)) return Fail(errors, error);

    SamplePart part;
    TimeOperation("sample part", errors, times,
                  [&](ProgressState&) { part = MakeSamplePart(options.triangles); });

    vorn_sandbox::LoadedPlugin session;
    bool loaded = false;
    TimeOperation("load plug-in", errors, times, [&](ProgressState&) {
        loaded = OpenPluginSession(options.plugin_path, session, error);
    });
    if (!loaded) return Fail(errors, error);

    SetUpHost(part);
    RecordHolder holder;
    TimeOperation("thickness record", errors, times,
                  [&](ProgressState&) { holder.record = vorn_sandbox::BuildRecord(part.record); });
    Figures figures;
    // The record holds its own copy; a large part's description is not kept beside it.
    figures.triangles = part.record.elements.size();
    figures.quadrilaterals = part.record.filler ? part.record.filler->elements.size() : 0;
    part.record = vorn_sandbox::RecordDesc{};

    PlotRunOptions run;
    run.bands = options.bands;
    run.range_bands = options.range_bands;
    run.fixed_range = options.fixed_range;
    run.range_min = options.range_min;
    run.range_max = options.range_max;
    run.run_update = true;
    run.update_sign_mode = 0;
    PlotScene scene;
    try {
        scene = RunColourPlot(session, holder.record, FaceTable(part), run, errors, times);
    } catch (std::bad_alloc const&) {
        return Fail(errors, "out of memory");
    } catch (std::exception const& e) {
        return Fail(errors, e.what());
    }

    PlotFileOptions files;
    files.out_dir = options.out_dir;
    files.width = options.width;
    files.height = options.height;
    files.view = options.view;
    files.title = "Wall thickness";
    files.subtitle = "Moulded tray, " + std::to_string(scene.figures.face_triangles) +
                     " triangles on " + std::to_string(scene.figures.faces_with_mesh) +
                     " faces and the filler flange, as the colour decorations hold it";
    files.part_name = "Moulded tray";
    if (!WritePlotFiles(scene, files, figures.files, error, errors, times))
        return Fail(errors, error);
    if (!PicturesAvailable()) figures.pictures_note = "none: this build has no cairo";

    vorn_sandbox::ReleaseRecord(holder.record);
    holder.record = nullptr;
    figures.outstanding = vorn_sandbox::Memory().outstanding;
    PrintSummary(out, options, part, session, scene, figures, times);
    return 0;
}

}  // namespace

}  // namespace vorn_demo
