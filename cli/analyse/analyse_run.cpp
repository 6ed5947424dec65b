// The analyse run: read, faces, scene, rays, record, plug-in, files, and the summary.
#include "analyse/analyse_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <vector>

#include "analyse/part_checks.h"
#include "analysis/cad_reader.h"
#include "analysis/part_analysis.h"
#include "analysis/part_reader.h"
#include "host/sandbox_host.h"
#include "message_quote.h"
#include "plot/plot_run.h"
#include "plot/plot_summary.h"
#include "plot/record_memory.h"
#include "plot/side_by_side.h"
#include "plot/system_memory.h"
#include "plot/writers/file_out.h"
#include "thickness/thickness_stand_in.h"

namespace vorn_analyse {
namespace {

using vorn_plot::Fixed;
using vorn_plot::Gigabytes;
using vorn_plot::OperationTime;
using vorn_plot::Phase;
using vorn_plot::ProgressState;
using vorn_plot::Seconds;
using vorn_plot::SummaryLine;
using vorn_plot::TimeOperation;

struct RunFigures {
    std::size_t read_triangles = 0;
    std::size_t read_nodes = 0;
    int threads = 1;
    std::optional<vorn_analysis::CadReport> cad;
};

// The user's text on one line, as every message of the program quotes it.
std::string Quoted(std::string const& text) {
    return vorn_cli::QuoteForMessage(text);
}

std::string CoordinatesNote(AnalyseOptions const& options,
                            std::optional<vorn_analysis::CadReport> const& cad) {
    double const scale = cad ? cad->mm_per_unit : options.mm_per_unit;
    std::string const unit =
        cad && !(options.unit_given || cad->file_unit.empty()) ? cad->file_unit : options.unit;
    std::string const source =
        cad && !options.unit_given && !cad->file_unit.empty() ? ", the file's unit" : "";
    if (scale == 1.0) return "coordinates in mm" + source;
    return "coordinates in " + unit + source + ", scaled by " + Fixed(scale, 1) + " to mm";
}

// What the CAD reading did: the tessellation, sewing, healing and the faces that did not mesh.
template <class Line>
void PrintCadLines(Line const& line, vorn_analysis::CadReport const& cad) {
    auto mm = [](double value) {
        char text[32];
        std::snprintf(text, sizeof text, "%.3g mm", value);
        return std::string(text);
    };
    line("CAD") << cad.format << ", " << cad.faces << " faces (" << cad.named_faces
                << " named by the file); deflection " << mm(cad.deflection) << ", angular "
                << Fixed(cad.angular_deflection, 1) << " degrees, edges longer than "
                << mm(cad.max_edge) << " split\n";
    line("sewing") << (cad.sewn_faces == 0
                           ? std::string("not needed, every face is in a shell")
                           : std::to_string(cad.sewn_faces) + " loose faces sewn at " +
                                 Fixed(cad.sewing_tolerance, 4) + " mm; " +
                                 std::to_string(cad.free_edges) + " free edges stayed open")
                   << '\n';
    line("healing") << (cad.healed ? "the model was healed by OpenCASCADE's shape healing"
                                   : "nothing to heal")
                    << '\n';
    std::ostream& failed = line("faces not meshed") << cad.unmeshed_faces.size();
    for (std::size_t i = 0; i < cad.unmeshed_faces.size(); ++i)
        failed << (i == 0 ? ": " : ", ") << Quoted(cad.unmeshed_faces[i]);
    failed << '\n';
}

void PrintSummary(std::ostream& out, AnalyseOptions const& options,
                  vorn_analysis::PartAnalysis const& analysis,
                  vorn_sandbox::LoadedPlugin const& session, vorn_plot::PlotOutcome const& outcome,
                  RunFigures const& f, std::vector<Phase> const& phases) {
    vorn_plot::PlotScene const& scene = outcome.model->scene;
    vorn_analysis::PartDefects const& d = analysis.defects;
    vorn_analysis::RayCounts const& rays = analysis.results.rays;
    out << "vorn-cae analyse: " << Quoted(options.part) << ": " << f.read_triangles
        << " triangles, " << f.read_nodes << " nodes (" << CoordinatesNote(options, f.cad) << ")\n";
    vorn_plot::PrintPluginLine(out, session);
    vorn_plot::PrintTimes(out, "phase", phases);
    auto line = [&out](char const* name) -> std::ostream& { return SummaryLine(out, name); };
    if (f.cad) PrintCadLines(line, *f.cad);
    line("faces") << analysis.faces.count()
                  << (f.cad ? " B-rep faces of the model"
                      : analysis.faces.from_groups
                          ? " from the file's groups"
                          : " split at edges sharper than " + Fixed(options.feature_angle, 1) +
                                " degrees")
                  << ", " << scene.figures.faces_with_mesh << " with a face mesh\n";
    line("part") << d.shells << " shells, " << d.closed_shells << " closed; " << d.open_edges
                 << " open edges, " << d.non_manifold_edges << " non-manifold edges, "
                 << d.degenerate_triangles << " degenerate triangles left out\n";
    if (d.duplicate_triangles > 0)
        line("duplicates") << d.duplicate_triangles << " duplicate triangles left out\n";
    if (d.internal_triangles > 0 || d.joined_shells > 0)
        line("bodies") << d.joined_shells
                       << " shells joined into one solid: " << d.internal_triangles
                       << " internal triangles left out, " << d.split_triangles
                       << " split where bodies meet\n";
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
    SummaryLine(out, "thickness") << "min " << Fixed(range.min) << " mm, max " << Fixed(range.max)
                                  << " mm at " << range.count << " of " << entries
                                  << " node face entries; " << without << " without result ("
                                  << Fixed(entries == 0 ? 0.0 : 100.0 * without / entries, 1)
                                  << " %)\n";
    vorn_plot::PrintPlotLines(out, scene);
    SummaryLine(out, "memory") << Fixed(static_cast<double>(analysis.scene_bytes) / 1e6, 1)
                               << " MB in the ray scene\n";
    vorn_plot::PrintOutcomeLines(out, outcome, options.plot.out_dir);
}

int Refuse(std::ostream& errors, std::string const& reason) {
    errors << "vorn-cae analyse: " << reason << '\n';
    return 2;
}

// The folders PrepareOutFolder would make for `folder`, deepest first, so that a refusal after it
// can take them away again; those that exist already are kept.
std::vector<std::filesystem::path> MissingFolders(std::string const& folder) {
    std::vector<std::filesystem::path> missing;
    std::error_code status;
    for (std::filesystem::path p = std::filesystem::absolute(folder, status);
         !status && !p.empty() && !std::filesystem::exists(p, status); p = p.parent_path()) {
        missing.push_back(p);
        if (p == p.parent_path()) break;
    }
    return missing;
}

// Takes away the folders of `made` while they are empty: nothing of the run is left.
void RemoveEmptyFolders(std::vector<std::filesystem::path> const& made) {
    std::error_code status;
    for (std::filesystem::path const& folder : made)
        if (std::filesystem::is_empty(folder, status) && !status)
            std::filesystem::remove(folder, status);
}

// Runs `operation` as one phase; its progress line tells the share done.
template <class Operation>
void RunPhase(std::string const& name, std::ostream& progress, std::vector<Phase>& phases,
              Operation const& operation) {
    std::vector<OperationTime> times;
    TimeOperation(name, progress, times, operation);
    phases.push_back({name, Seconds(times), {}, {}});
}

// Reads a CAD part as two phases, the reading and the tessellation; warnings go to `errors`.
vorn_analysis::ReadOutcome ReadCad(AnalyseOptions const& options, std::ostream& errors,
                                   std::vector<Phase>& phases,
                                   std::optional<vorn_analysis::CadReport>& report) {
    vorn_analysis::CadOptions cad;
    if (options.unit_given) cad.mm_per_unit = options.mm_per_unit;
    cad.unit = options.unit;
    cad.deflection = options.deflection;
    cad.angular_deflection = options.angular_deflection;
    vorn_analysis::CadOutcome outcome;
    std::vector<OperationTime> times;
    TimeOperation("read and mesh CAD", errors, times,
                  [&](ProgressState&) { outcome = vorn_analysis::ReadCadPart(options.part, cad); });
    if (!outcome.read.ok) return outcome.read;
    for (std::string const& warning : outcome.report.warnings)
        errors << "vorn-cae analyse: warning: " << warning << '\n';
    phases.push_back({"read CAD", outcome.report.read_seconds, outcome.report.format, {}});
    phases.push_back({"mesh CAD",
                      outcome.report.mesh_seconds,
                      std::to_string(outcome.read.mesh.triangles.size()) + " triangles",
                      {}});
    report = outcome.report;
    return std::move(outcome.read);
}

int RunAnalyseOrThrow(AnalyseOptions const& options, std::ostream& out, std::ostream& errors) {
    std::vector<Phase> phases;
    RunFigures figures;
    std::string error = vorn_plot::CheckPlotOptions(options.plot);
    if (!error.empty()) return Refuse(errors, error);
    if (options.fail_below_set && !(std::isfinite(options.fail_below) && options.fail_below > 0.0))
        return Refuse(errors, "--fail-below takes a thickness above 0 mm");

    std::size_t const available =
        options.memory_limit != 0 ? options.memory_limit : vorn_plot::AvailableMemory();
    // Why a part of this size cannot be analysed here; empty when it can.
    auto size_refusal = [&](std::size_t nodes, std::size_t triangles) -> std::string {
        std::size_t const needed = vorn_plot::BytesNeeded(nodes, triangles);
        if (available == 0 || needed <= available) return {};
        return std::to_string(triangles) + " triangles need about " +
               Gigabytes(static_cast<double>(needed)) + " of memory, " +
               Gigabytes(static_cast<double>(available)) + " are available";
    };
    auto too_large = [&](std::size_t nodes, std::size_t triangles) {
        std::string const refusal = size_refusal(nodes, triangles);
        if (refusal.empty()) return false;
        Refuse(errors, Quoted(options.part) + ": " + refusal);
        return true;
    };
    // A binary STL file tells its size before it is read; a closed mesh has half as many nodes.
    std::size_t const declared = vorn_analysis::DeclaredStlTriangles(options.part);
    if (too_large(declared / 2, declared)) return 2;

    vorn_analysis::ReadOutcome read;
    if (vorn_analysis::IsCadPath(options.part)) {
        read = ReadCad(options, errors, phases, figures.cad);
    } else {
        RunPhase("read", errors, phases, [&](ProgressState&) {
            read = vorn_analysis::ReadPart(options.part, options.mm_per_unit, size_refusal);
        });
    }
    if (!read.ok) {
        // The reader names the file first; quote it, since it is the user's input, and escape
        // the reason, which may repeat the path or bytes of the file in the library's words.
        std::string reason = read.error;
        if (reason.rfind(options.part + ": ", 0) == 0)
            reason = Quoted(options.part) +
                     vorn_cli::EscapeForMessage(reason.substr(options.part.size()));
        return Refuse(errors, reason);
    }
    figures.read_triangles = read.mesh.triangles.size();
    figures.read_nodes = read.mesh.nodes.size();
    if (too_large(read.mesh.nodes.size(), read.mesh.triangles.size())) return 2;
    // Once the part is known to be worked on, so that a refusal stays one line.
    std::string const size = SizeWarning(LargestSide(read.mesh), options.unit);
    if (!size.empty())
        errors << "vorn-cae analyse: " << Quoted(options.part) << ": " << size << '\n';

    vorn_analysis::PartAnalysis analysis;
    RunPhase("faces", errors, phases, [&](ProgressState&) {
        analysis = vorn_analysis::PrepareFaces(std::move(read.mesh), options.feature_angle);
    });
    if (analysis.mesh.triangles.empty())
        return Refuse(errors, Quoted(options.part) + ": no triangle has an area");

    // Made and loaded before the rays, once the part is known to be one, so that neither failure
    // costs the waiting and a bad part leaves nothing.
    std::vector<std::filesystem::path> const made = MissingFolders(options.plot.out_dir);
    if (!vorn_plot::PrepareOutFolder(options.plot.out_dir, error))
        throw vorn_plot::PlotFailure(error);
    Phase plugin{"plug-in", 0.0, {}, {}};
    vorn_sandbox::LoadedPlugin session;
    vorn_plot::LoadPlugin(options.plot, session, errors, plugin.parts);

    vorn_analysis::ThicknessOptions thickness = options.thickness;
    if (thickness.max_thickness <= 0.0) thickness.max_thickness = analysis.diagonal;
    figures.threads = vorn_analysis::ThreadCount(thickness.threads);
    vorn_plot::SetPlotThreads(figures.threads);  // the files' work on as many
    std::optional<vorn_analysis::PartScene> scene;
    RunPhase("scene", errors, phases, [&](ProgressState&) {
        scene.emplace(analysis.mesh, thickness.threads);
        analysis.scene_bytes = scene->bytes();
        vorn_analysis::OrientShellsOutward(analysis, *scene);
    });
    // Bodies that touch, cross or nest become one solid; the scene then holds what is kept.
    RunPhase("bodies", errors, phases, [&](ProgressState&) {
        if (!vorn_analysis::JoinBodies(analysis, options.feature_angle)) return;
        scene.emplace(analysis.mesh, thickness.threads);
        analysis.scene_bytes = scene->bytes();
    });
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
    std::string const no_wall = NoWallReason(analysis, thickness.max_thickness);
    if (!no_wall.empty()) {
        RemoveEmptyFolders(made);
        return Refuse(errors, Quoted(options.part) + ": " + no_wall);
    }

    vorn_plot::RecordTags const tags;
    vorn_plot::PlotRecord record;
    record.work_part = tags.work_part;
    record.root_part = tags.root_part;
    record.owner = tags.owner;
    for (int f = 0; f < analysis.faces.count(); ++f)
        record.faces.push_back(
            {tags.first_face + static_cast<unsigned int>(f), analysis.faces.names[f]});
    record.desc = vorn_analysis::DescribeRecord(analysis, tags.owner, tags.first_face);
    // The record holds the part from here on; the summary needs only its counts and results.
    analysis.mesh = {};
    analysis.edges = {};
    analysis.shells = {};
    analysis.entries = {};
    analysis.faces.face_of_triangle = {};

    std::vector<OperationTime> record_time;
    Phase written{"files", 0.0, {}, {}};
    std::string const name = std::filesystem::path(options.part).filename().string();
    vorn_plot::PlotOutcome const outcome = vorn_plot::RunOnRecord(
        session, std::move(record), vorn_plot::RunOptionsFor(options.plot.legend), options.plot,
        name, "record", errors, {record_time, plugin.parts, written.parts});
    phases.push_back({"record", Seconds(record_time), {}, {}});
    plugin.seconds = Seconds(plugin.parts);
    phases.push_back(std::move(plugin));
    written.seconds = outcome.files_seconds;  // its writers run side by side
    phases.push_back(std::move(written));

    AnalyseOptions shown = options;
    shown.thickness.max_thickness = thickness.max_thickness;
    PrintSummary(out, shown, analysis, session, outcome, figures, phases);
    if (options.fail_below_set) {
        std::string const thin = ThinAreaLine(*outcome.model, options.fail_below);
        if (!thin.empty()) {
            errors << "vorn-cae analyse: " << Quoted(options.part) << ": " << thin << '\n';
            return 3;
        }
    }
    return 0;
}

}  // namespace

int RunAnalyse(AnalyseOptions const& options, std::ostream& out, std::ostream& errors) {
    return vorn_plot::GuardCommand("analyse", errors,
                                   [&] { return RunAnalyseOrThrow(options, out, errors); });
}

}  // namespace vorn_analyse
