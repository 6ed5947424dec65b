// The analyse run: read, faces, scene, rays, record, plug-in, files, and the summary.
#include "analyse_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <vector>

#include "analysis/part_analysis.h"
#include "analysis/part_reader.h"
#include "colour_plot_run.h"
#include "host/sandbox_host.h"
#include "message_quote.h"
#include "plot_files.h"
#include "plugin_session.h"
#include "progress.h"
#include "thickness/thickness_stand_in.h"

namespace vorn_analyse {
namespace {

using vorn_demo::OperationTime;
using vorn_demo::ProgressState;
using vorn_demo::TimeOperation;

struct RecordHolder {
    QX_THICKNESS_data_s* record = nullptr;
    ~RecordHolder() { vorn_sandbox::ReleaseRecord(record); }
};

void SetUpHost(vorn_analysis::RecordTags const& tags, int faces) {
    vorn_sandbox::Reset();
    vorn_sandbox::AddObjectWithTag(tags.work_part, vorn_sandbox::Kind::Part);
    vorn_sandbox::AddObjectWithTag(tags.root_part, vorn_sandbox::Kind::Part);
    vorn_sandbox::AddObjectWithTag(tags.owner, vorn_sandbox::Kind::Object);
    for (int f = 0; f < faces; ++f)
        vorn_sandbox::AddObjectWithTag(tags.first_face + static_cast<unsigned int>(f),
                                       vorn_sandbox::Kind::Face);
    vorn_sandbox::Config().work_part = tags.work_part;
    vorn_sandbox::Config().root_part = tags.root_part;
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

std::string Gigabytes(std::size_t bytes) {
    return Fixed(static_cast<double>(bytes) / 1e9, 1) + " GB";
}

double Seconds(std::vector<OperationTime> const& times) {
    double total = 0.0;
    for (OperationTime const& t : times)
        total += t.seconds;
    return total;
}

// One phase of the run, with the operations it is made of where it has several.
struct Phase {
    std::string name;
    double seconds = 0.0;
    std::string note;
    std::vector<OperationTime> parts;
};

struct RunFigures {
    std::size_t read_triangles = 0;
    std::size_t read_nodes = 0;
    int threads = 1;
    std::size_t outstanding = 0;
    std::vector<std::string> files;
};

// The user's text on one line, as every message of the program quotes it.
std::string Quoted(std::string const& text) {
    return vorn_cli::QuoteForMessage(text);
}

void PrintSummary(std::ostream& out, AnalyseOptions const& options,
                  vorn_analysis::PartAnalysis const& analysis,
                  vorn_sandbox::LoadedPlugin const& session, vorn_demo::PlotScene const& scene,
                  RunFigures const& f, std::vector<Phase> const& phases) {
    vorn_analysis::PartDefects const& d = analysis.defects;
    vorn_analysis::RayCounts const& rays = analysis.results.rays;
    out << "vorn-cae analyse: " << Quoted(options.part) << ": " << f.read_triangles
        << " triangles, " << f.read_nodes << " nodes ("
        << (options.mm_per_unit == 1.0 ? std::string("coordinates in mm")
                                       : "coordinates in " + options.unit + ", scaled by " +
                                             Fixed(options.mm_per_unit, 1) + " to mm")
        << ")\n";
    out << "plug-in: " << session.path << ", interface found under \""
        << vorn_sandbox::InterfaceKey() << "\"\n\n";
    out << "phase                            time\n";
    for (Phase const& p : phases) {
        out << "  " << Padded(p.name, 28) << Fixed(p.seconds) << " s";
        if (!p.note.empty()) out << "  " << p.note;
        out << '\n';
        for (OperationTime const& t : p.parts)
            out << "    " << Padded(t.name, 26) << Fixed(t.seconds) << " s\n";
    }
    out << '\n';
    auto line = [&out](char const* name) -> std::ostream& { return out << Padded(name, 19); };
    line("faces") << analysis.faces.count()
                  << (analysis.faces.from_groups ? " from the file's groups"
                                                 : " split at edges sharper than " +
                                                       Fixed(options.feature_angle, 1) + " degrees")
                  << ", " << scene.figures.faces_with_mesh << " with a face mesh\n";
    line("part") << d.shells << " shells, " << d.closed_shells << " closed; " << d.open_edges
                 << " open edges, " << d.non_manifold_edges << " non-manifold edges, "
                 << d.degenerate_triangles << " degenerate triangles left out\n";
    line("orientation") << d.turned_triangles << " triangles turned, " << d.turned_shells
                        << " shells turned inside out\n";
    bool const cone = options.thickness.method == vorn_analysis::ThicknessMethod::Cone &&
                      options.thickness.rays > 1;
    bool const sphere = options.thickness.method == vorn_analysis::ThicknessMethod::Sphere;
    line("rays") << (sphere ? "inscribed balls, " + std::to_string(rays.point_queries) +
                                  " nearest-point queries, a ray along each ball's normal"
                     : cone ? "cone of " + std::to_string(options.thickness.rays) +
                                  " rays, half angle " +
                                  Fixed(options.thickness.cone_half_angle, 0) + " degrees"
                            : std::string("one ray along the normal"))
                 << ", up to " << Fixed(options.thickness.max_thickness, 2) << " mm: " << rays.cast
                 << " cast, " << rays.valid << " valid, " << rays.escaped << " escaped, "
                 << rays.rejected << " rejected\n";
    vorn_analysis::ThicknessRange const range = vorn_analysis::RangeOfResults(analysis.results);
    std::size_t const entries = analysis.results.entries.size();
    std::size_t const without = entries - range.count;
    line("thickness") << "min " << Fixed(range.min) << " mm, max " << Fixed(range.max) << " mm at "
                      << range.count << " of " << entries << " node face entries; " << without
                      << " without result ("
                      << Fixed(entries == 0 ? 0.0 : 100.0 * without / entries, 1) << " %)\n";
    vorn_demo::Legend const& legend = scene.legend;
    line("legend") << legend.bands << " bands of " << Fixed(vorn_demo::BandWidth(legend))
                   << " mm from " << Fixed(legend.min) << " to " << Fixed(legend.max) << " mm\n";
    line("no result") << scene.figures.no_result_elements
                      << " face elements with element nodes of no result (grey)\n";
    line("range mesh")
        << (options.below_set
                ? "the walls thinner than " + Fixed(options.below) + " mm"
                : "the " + std::to_string(scene.last_range_band - scene.first_range_band + 1) +
                      " thinnest of " + std::to_string(legend.bands) + " bands (" +
                      Fixed(vorn_demo::BandLower(legend, scene.last_range_band)) + " to " +
                      Fixed(vorn_demo::BandUpper(legend, scene.first_range_band)) + " mm)")
        << ": " << scene.figures.range_triangles << " triangles, "
        << (scene.figures.range_shown ? "shown" : "not shown") << '\n';
    line("memory") << Fixed(static_cast<double>(analysis.scene_bytes) / 1e6, 1)
                   << " MB in the ray scene\n";
    line("allocations") << f.outstanding << " outstanding after the record's release\n";
    line("files") << "in " << options.out_dir << ":";
    for (std::string const& file : f.files)
        out << ' ' << file;
    out << '\n';
}

int Refuse(std::ostream& errors, std::string const& reason) {
    errors << "vorn-cae analyse: " << reason << '\n';
    return 2;
}

int Fail(std::ostream& errors, std::string const& reason) {
    errors << "vorn-cae analyse: " << reason << '\n';
    return 1;
}

// Runs `operation` as one phase; its progress line tells the share done.
template <class Operation>
void RunPhase(std::string const& name, std::ostream& progress, std::vector<Phase>& phases,
              Operation const& operation) {
    std::vector<OperationTime> times;
    TimeOperation(name, progress, times, operation);
    phases.push_back({name, Seconds(times), {}, {}});
}

}  // namespace

int RunAnalyse(AnalyseOptions const& options, std::ostream& out, std::ostream& errors) {
    std::vector<Phase> phases;
    RunFigures figures;
    std::string const size =
        vorn_demo::PictureSizeProblem(options.width, options.height, options.bands);
    if (vorn_demo::PicturesAvailable() && !size.empty()) return Refuse(errors, "--size: " + size);

    std::size_t const available =
        options.memory_limit != 0 ? options.memory_limit : vorn_analysis::AvailableMemory();
    auto too_large = [&](std::size_t nodes, std::size_t triangles) {
        std::size_t const needed = vorn_analysis::BytesNeeded(nodes, triangles);
        if (available == 0 || needed <= available) return false;
        Refuse(errors, Quoted(options.part) + ": " + std::to_string(triangles) +
                           " triangles need about " + Gigabytes(needed) + " of memory, " +
                           Gigabytes(available) + " are available");
        return true;
    };
    // A binary STL file tells its size before it is read; a closed mesh has half as many nodes.
    std::size_t const declared = vorn_analysis::DeclaredStlTriangles(options.part);
    if (too_large(declared / 2, declared)) return 2;

    vorn_analysis::ReadOutcome read;
    RunPhase("read", errors, phases, [&](ProgressState&) {
        read = vorn_analysis::ReadPart(options.part, options.mm_per_unit);
    });
    if (!read.ok) {
        // The reader names the file first; quote it, since it is the user's input.
        std::string reason = read.error;
        if (reason.rfind(options.part + ": ", 0) == 0)
            reason = Quoted(options.part) + reason.substr(options.part.size());
        return Refuse(errors, reason);
    }
    figures.read_triangles = read.mesh.triangles.size();
    figures.read_nodes = read.mesh.nodes.size();

    if (too_large(read.mesh.nodes.size(), read.mesh.triangles.size())) return 2;

    // Loaded before the analysis, so that a plug-in that cannot be found costs no waiting.
    Phase plugin{"plug-in", 0.0, {}, {}};
    vorn_sandbox::LoadedPlugin session;
    std::string error;
    bool loaded = false;
    TimeOperation("load plug-in", errors, plugin.parts, [&](ProgressState&) {
        loaded = OpenPluginSession(options.plugin_path, session, error);
    });
    if (!loaded) return Fail(errors, error);

    vorn_analysis::PartAnalysis analysis;
    RunPhase("faces", errors, phases, [&](ProgressState&) {
        analysis = vorn_analysis::PrepareFaces(std::move(read.mesh), options.feature_angle);
    });
    if (analysis.mesh.triangles.empty())
        return Refuse(errors, Quoted(options.part) + ": no triangle has an area");

    vorn_analysis::ThicknessOptions thickness = options.thickness;
    if (thickness.max_thickness <= 0.0) thickness.max_thickness = analysis.diagonal;
    figures.threads = vorn_analysis::ThreadCount(thickness.threads);
    std::optional<vorn_analysis::PartScene> scene;
    try {
        RunPhase("scene", errors, phases, [&](ProgressState&) {
            scene.emplace(analysis.mesh, thickness.threads);
            analysis.scene_bytes = scene->bytes();
            vorn_analysis::OrientShellsOutward(analysis, *scene);
        });
    } catch (std::exception const& e) {
        return Fail(errors, e.what());
    }
    RunPhase("rays", errors, phases, [&](ProgressState& state) {
        vorn_analysis::TraceWalls(analysis, *scene, thickness,
                                  [&state](double done) { state.fraction = done; });
    });
    double const ray_seconds = phases.back().seconds;
    phases.back().note =
        std::to_string(analysis.results.rays.cast) + " rays, " +
        Fixed(ray_seconds > 0 ? analysis.results.rays.cast / ray_seconds / 1e6 : 0.0, 2) +
        " million rays/s on " + std::to_string(figures.threads) + " threads";
    scene.reset();

    vorn_analysis::RecordTags const tags;
    std::vector<vorn_demo::PlotFace> faces;
    for (int f = 0; f < analysis.faces.count(); ++f)
        faces.push_back({tags.first_face + static_cast<unsigned int>(f), analysis.faces.names[f]});

    SetUpHost(tags, analysis.faces.count());
    RecordHolder holder;
    RunPhase("record", errors, phases, [&](ProgressState&) {
        holder.record = vorn_sandbox::BuildRecord(vorn_analysis::DescribeRecord(analysis, tags));
    });

    vorn_demo::PlotRunOptions run;
    run.bands = options.bands;
    run.fixed_range = options.fixed_range;
    run.range_min = options.range_min;
    run.range_max = options.range_max;
    run.range_below_set = options.below_set;
    run.range_below = options.below;
    vorn_demo::PlotScene plot;
    try {
        plot = vorn_demo::RunColourPlot(session, holder.record, faces, run, errors, plugin.parts);
    } catch (std::exception const& e) {
        return Fail(errors, e.what());
    }
    plugin.seconds = Seconds(plugin.parts);
    phases.push_back(std::move(plugin));

    std::error_code made;
    std::filesystem::create_directories(options.out_dir, made);
    if (made) return Fail(errors, "cannot make " + Quoted(options.out_dir) + ": " + made.message());
    vorn_demo::PlotFileOptions files;
    files.out_dir = options.out_dir;
    files.width = options.width;
    files.height = options.height;
    files.view = options.view;
    files.title = "Wall thickness";
    std::string const name = std::filesystem::path(options.part).filename().string();
    files.subtitle = name + ", " + std::to_string(plot.figures.face_triangles) + " triangles on " +
                     std::to_string(plot.figures.faces_with_mesh) +
                     " faces, as the colour decorations hold it";
    files.part_name = name;
    Phase written{"files", 0.0, {}, {}};
    bool const wrote =
        vorn_demo::WritePlotFiles(plot, files, figures.files, error, errors, written.parts);
    written.seconds = Seconds(written.parts);
    phases.push_back(std::move(written));
    if (!wrote) return Fail(errors, error);

    vorn_sandbox::ReleaseRecord(holder.record);
    holder.record = nullptr;
    figures.outstanding = vorn_sandbox::Memory().outstanding;
    AnalyseOptions shown = options;
    shown.thickness.max_thickness = thickness.max_thickness;
    PrintSummary(out, shown, analysis, session, plot, figures, phases);
    return 0;
}

}  // namespace vorn_analyse
