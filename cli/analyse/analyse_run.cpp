// The analyse run: per part read, faces, scene, rays, record, plug-in, files, and its summary;
// a batch of parts one after another, and the summaries of all.
#include "analyse/analyse_run.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <limits>
#include <new>
#include <optional>
#include <vector>

#include "analyse/analyse_summaries.h"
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

using vorn_cli::Json;
using vorn_plot::Fixed;
using vorn_plot::Gigabytes;
using vorn_plot::OperationTime;
using vorn_plot::Phase;
using vorn_plot::ProgressState;
using vorn_plot::Seconds;
using vorn_plot::SummaryLine;
using vorn_plot::TimeOperation;

// Takes part files through reading, face preparation, wall measurement, the plug-in and the plot
// files, and ends with an exit status. RunAnalyse leads to AnalysePart, once for a single part or
// through RunBatch for several. AnalysePart lets AnalyseOrThrow do the work and turns an exception
// into a failed PartReport, so one bad part does not end a batch. PartRun carries what the steps
// of one part share: options, streams, the report and the list of folders to take away again. The
// reports then feed the written summaries and the batch's closing lines.
struct RunFigures {
    std::size_t read_triangles = 0;
    std::size_t read_nodes = 0;
    int threads = 1;
    // Empty for a mesh file; its presence picks the CAD wording, unit and scale in the summaries.
    std::optional<vorn_analysis::CadReport> cad;
};

// The user's text on one line, as every message of the program quotes it.
std::string Quoted(std::string const& text) {
    return vorn_cli::QuoteForMessage(text);
}

// The unit the part's coordinates are given in: --unit, or a CAD file's own where --unit is not
// given, in lower case as --unit spells units ("inch" for STEP's INCH, "mm" for IGES's MM).
std::string UnitName(AnalyseOptions const& options,
                     std::optional<vorn_analysis::CadReport> const& cad) {
    if (!cad || options.unit_given || cad->file_unit.empty()) return options.unit;
    std::string unit = cad->file_unit;
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char can hold.
    for (char& c : unit)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return unit;
}

// The part's extent, in mm.
vorn_plot::PartBox BoxOf(vorn_analysis::PartMesh const& mesh) {
    vorn_plot::PartBox box;
    // Starts inside out, so the first node replaces both corners. lowest() is needed for the
    // maximum because min() of a double is the smallest positive one. Without nodes the box stays
    // inside out.
    box.min.fill(std::numeric_limits<double>::max());
    box.max.fill(std::numeric_limits<double>::lowest());
    for (auto const& node : mesh.nodes) {
        for (std::size_t k = 0; k < 3; ++k) {
            box.min[k] = std::min(box.min[k], node[k]);
            box.max[k] = std::max(box.max[k], node[k]);
        }
    }
    return box;
}

// Says which unit the coordinates had and how they became mm. Unit in with a scale of 25.4 gives
// "coordinates in in, scaled by 25.4 to mm"; a unit taken from a CAD file adds ", the file's
// unit".
std::string CoordinatesNote(AnalyseOptions const& options,
                            std::optional<vorn_analysis::CadReport> const& cad) {
    double const scale = cad ? cad->mm_per_unit : options.mm_per_unit;
    std::string const unit = UnitName(options, cad);
    std::string const source =
        cad && !options.unit_given && !cad->file_unit.empty() ? ", the file's unit" : "";
    // A scale of exactly 1 means nothing was scaled, so the unit is written as mm however the file
    // spells it.
    if (scale == 1.0) return "coordinates in mm" + source;
    return "coordinates in " + unit + source + ", scaled by " + Fixed(scale, 1) + " to mm";
}

// What the CAD reading did: the tessellation, sewing, healing and the faces that did not mesh.
template <class Line>
void PrintCadLines(Line const& line, vorn_analysis::CadReport const& cad) {
    auto mm = [](double value) {
        char text[32];
        // Three significant digits rather than fixed decimals, so that small lengths stay
        // readable: 0.01234 becomes 0.0123 mm.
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
    // Keeps the stream the line was begun on, so that the loop can go on with the same line: two
    // faces read "2: a, b", and none leaves only the 0.
    std::ostream& failed = line("faces not meshed") << cad.unmeshed_faces.size();
    for (std::size_t i = 0; i < cad.unmeshed_faces.size(); ++i)
        failed << (i == 0 ? ": " : ", ") << Quoted(cad.unmeshed_faces[i]);
    failed << '\n';
}

// Prints the text summary of a finished run. It is called after the mesh, edges, shells and
// entries of the analysis were emptied, so it may read only the counts, defects and results that
// remain. The options must be the copy with the maximum thickness really used. DetailsJson reports
// much the same figures, so a change to one usually needs the other changed too.
void PrintSummary(std::ostream& out, AnalyseOptions const& options, std::string const& part,
                  vorn_analysis::PartAnalysis const& analysis,
                  vorn_sandbox::LoadedPlugin const& session, vorn_plot::PlotOutcome const& outcome,
                  RunFigures const& f, std::vector<Phase> const& phases) {
    vorn_plot::PlotScene const& scene = outcome.model->scene;
    vorn_analysis::PartDefects const& d = analysis.defects;
    vorn_analysis::RayCounts const& rays = analysis.results.rays;
    out << "vorn-cae analyse: " << Quoted(part) << ": " << f.read_triangles << " triangles, "
        << f.read_nodes << " nodes (" << CoordinatesNote(options, f.cad) << ")\n";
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
    line("part") << d.shells << (d.shells == 1 ? " shell, " : " shells, ") << d.closed_shells
                 << " closed; " << d.open_edges << " open edges, " << d.non_manifold_edges
                 << " non-manifold edges, " << d.degenerate_triangles
                 << " degenerate triangles left out\n";
    if (d.duplicate_triangles > 0)
        line("duplicates") << d.duplicate_triangles << " duplicate triangles left out\n";
    // The line has two halves, joined bodies and open shells on a body, and either can appear
    // alone; the "; " is written only when both do.
    bool const joined = d.internal_triangles > 0 || d.joined_shells > 0;
    if (joined || d.on_body_shells > 0) {
        std::ostream& bodies = line("bodies");
        if (joined)
            bodies << d.joined_shells << " shells joined into one solid: " << d.internal_triangles
                   << " internal triangles left out, " << d.split_triangles
                   << " split where bodies meet" << (d.on_body_shells > 0 ? "; " : "");
        if (d.on_body_shells > 0)
            bodies << d.on_body_shells
                   << " open shells lying on or inside a body: " << d.on_body_triangles
                   << " triangles left out, " << d.on_body_split_triangles
                   << " split along the body's outline";
        bodies << "\n";
    }
    bool const on_body_edges = d.on_body_open_edges + d.on_body_non_manifold_edges > 0;
    // Printed as soon as one of the counts is above 0. The union's and the file's own edges are
    // then both given, even as zeros, while the part about open shells leaving a body appears only
    // when it has edges to tell of.
    if (on_body_edges || d.union_open_edges + d.union_non_manifold_edges + d.file_open_edges_left +
                                 d.file_non_manifold_edges_left >
                             0) {
        std::ostream& unsealed = line("not sealed");
        unsealed << "after the union " << d.union_open_edges << " open and "
                 << d.union_non_manifold_edges << " non-manifold edges where bodies meet, ";
        if (on_body_edges)
            unsealed << d.on_body_open_edges << " open and " << d.on_body_non_manifold_edges
                     << " non-manifold edges where open shells leave a body, ";
        unsealed << d.file_open_edges_left << " open and " << d.file_non_manifold_edges_left
                 << " non-manifold edges of the file's own\n";
    }
    line("orientation") << d.turned_triangles << " triangles turned, " << d.turned_shells
                        << " shells turned inside out\n";
    // A cone of a single ray is described as one ray along the normal, so --method cone --rays 1
    // prints the same words as --method ray. DetailsJson uses the same test for its method name.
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
    // Entries without a wall thickness, the rest after those counted in the range: 190 results at
    // 200 entries leave 10, printed as 5.0 %. The share is set to 0 when there are no entries, to
    // avoid dividing by zero.
    std::size_t const without = entries - range.count;
    SummaryLine(out, "thickness") << "min " << Fixed(range.min) << " mm, max " << Fixed(range.max)
                                  << " mm at " << range.count << " of " << entries
                                  << " node face entries; " << without << " without result ("
                                  << Fixed(entries == 0 ? 0.0 : 100.0 * without / entries, 1)
                                  << " %)\n";
    vorn_plot::PrintPlotLines(out, scene);
    SummaryLine(out, "memory") << Fixed(static_cast<double>(analysis.scene_bytes) / 1e6, 1)
                               << " MB in the scene the walls are measured in\n";
    vorn_plot::PrintOutcomeLines(out, outcome, options.plot.out_dir);
}

// The walls phase's note: what the method did and how fast. The inscribed balls' time goes to
// their nearest-point queries (one ray a ball only bounds its first size), so their rate is
// the queries'; the ray methods' is the rays'.
std::string WallsNote(vorn_analysis::ThicknessMethod method, vorn_analysis::RayCounts const& rays,
                      double seconds, int threads) {
    bool const sphere = method == vorn_analysis::ThicknessMethod::Sphere;
    long long const done = sphere ? rays.point_queries : rays.cast;
    // Millions per second, for example 3000000 queries in 2 seconds give 1.50. A phase too short
    // to measure gives 0 instead of a division by zero.
    std::string const rate = Fixed(seconds > 0 ? done / seconds / 1e6 : 0.0, 2);
    std::string const on = " on " + std::to_string(threads) + " threads";
    if (sphere)
        return std::to_string(rays.cast) + " balls, " + std::to_string(rays.point_queries) +
               " nearest-point queries, " + rate + " million queries/s" + on;
    return std::to_string(rays.cast) + " rays, " + rate + " million rays/s" + on;
}

// What the printed summary says beyond the report's own figures, as summary.json's members.
Json DetailsJson(AnalyseOptions const& options, vorn_analysis::PartAnalysis const& analysis,
                 vorn_sandbox::LoadedPlugin const& session, vorn_plot::PlotOutcome const& outcome,
                 RunFigures const& f) {
    // Gathers the members in the order they are added here. Like PrintSummary it runs after the
    // large arrays were emptied, and it needs outcome.model to be set.
    vorn_plot::PlotScene const& scene = outcome.model->scene;
    vorn_analysis::PartDefects const& d = analysis.defects;
    vorn_analysis::RayCounts const& rays = analysis.results.rays;
    vorn_analysis::ThicknessOptions const& thickness = options.thickness;
    Json details{{"nodes", f.read_nodes},
                 {"coordinates", CoordinatesNote(options, f.cad)},
                 {"plugin", vorn_plot::PluginJson(session)}};
    // The member is left out for mesh files, so a reader of the JSON has to test for cad before
    // using it.
    if (f.cad)
        details["cad"] = {{"format", f.cad->format},
                          {"faces", f.cad->faces},
                          {"named_faces", f.cad->named_faces},
                          {"deflection", vorn_cli::Number(f.cad->deflection)},
                          {"angular_deflection", vorn_cli::Number(f.cad->angular_deflection)},
                          {"max_edge", vorn_cli::Number(f.cad->max_edge)},
                          {"sewn_faces", f.cad->sewn_faces},
                          {"sewing_tolerance", vorn_cli::Number(f.cad->sewing_tolerance)},
                          {"free_edges", f.cad->free_edges},
                          {"healed", f.cad->healed},
                          {"faces_not_meshed", f.cad->unmeshed_faces}};
    details["faces_from"] = f.cad                        ? "B-rep faces"
                            : analysis.faces.from_groups ? "groups"
                                                         : "feature angle";
    details["feature_angle"] = vorn_cli::Number(options.feature_angle);
    details["faces_with_mesh"] = scene.figures.faces_with_mesh;
    details["defects"] = {{"closed_shells", d.closed_shells},
                          {"open_edges", d.open_edges},
                          {"non_manifold_edges", d.non_manifold_edges},
                          {"degenerate_triangles", d.degenerate_triangles},
                          {"duplicate_triangles", d.duplicate_triangles}};
    details["bodies"] = {{"joined_shells", d.joined_shells},
                         {"internal_triangles", d.internal_triangles},
                         {"split_triangles", d.split_triangles},
                         {"open_shells_on_bodies", d.on_body_shells},
                         {"open_triangles_left_out", d.on_body_triangles},
                         {"open_triangles_split", d.on_body_split_triangles},
                         {"union_open_edges", d.union_open_edges},
                         {"union_non_manifold_edges", d.union_non_manifold_edges},
                         {"on_body_open_edges", d.on_body_open_edges},
                         {"on_body_non_manifold_edges", d.on_body_non_manifold_edges},
                         {"file_open_edges_left", d.file_open_edges_left},
                         {"file_non_manifold_edges_left", d.file_non_manifold_edges_left}};
    details["orientation"] = {{"turned_triangles", d.turned_triangles},
                              {"turned_shells", d.turned_shells}};
    bool const sphere = thickness.method == vorn_analysis::ThicknessMethod::Sphere;
    bool const cone =
        thickness.method == vorn_analysis::ThicknessMethod::Cone && thickness.rays > 1;
    Json method{{"name", sphere ? "sphere"
                         : cone ? "cone"
                                : "ray"},
                {"max_thickness", vorn_cli::Number(thickness.max_thickness)}};
    // Members that mean nothing for the method are left out: rays and half_angle appear only for a
    // cone of several rays, point_queries only for sphere.
    if (cone) {
        method["rays"] = thickness.rays;
        method["half_angle"] = vorn_cli::Number(thickness.cone_half_angle);
    }
    if (sphere) method["point_queries"] = rays.point_queries;
    method["threads"] = f.threads;
    details["method"] = std::move(method);
    details["rays"] = {{"cast", rays.cast},
                       {"valid", rays.valid},
                       {"escaped", rays.escaped},
                       {"rejected", rays.rejected}};
    vorn_analysis::ThicknessRange const range = vorn_analysis::RangeOfResults(analysis.results);
    std::size_t const entries = analysis.results.entries.size();
    details["thickness"] = {{"min", vorn_cli::Number(range.min)},
                            {"max", vorn_cli::Number(range.max)},
                            {"entries", entries},
                            {"with_result", range.count},
                            {"without_result", entries - range.count}};
    Json const plot = vorn_plot::PlotJson(scene);
    // Puts the plot's members beside the others instead of nesting them; a name already present
    // would be replaced. The object is held in a variable because items() walks it in place and it
    // has to outlive the loop. The file members below are merged the same way.
    for (auto const& [key, value] : plot.items())
        details[key] = value;
    details["memory"] = {{"scene_bytes", analysis.scene_bytes}};
    Json const files = vorn_plot::OutcomeJson(outcome, options.plot.out_dir);
    for (auto const& [key, value] : files.items())
        details[key] = value;
    return details;
}

// The folders PrepareOutFolder would make for `folder`, deepest first, so that a refusal after it
// can take them away again; those that exist already are kept.
std::vector<std::filesystem::path> MissingFolders(std::string const& folder) {
    std::vector<std::filesystem::path> missing;
    std::error_code status;
    // Climbs from the folder towards the root until something exists or the file system reports an
    // error. With only /w present, /w/out/a gives /w/out/a and then /w/out. It has to run before
    // the folders are made, or the list would be empty.
    for (std::filesystem::path p = std::filesystem::absolute(folder, status);
         !status && !p.empty() && !std::filesystem::exists(p, status); p = p.parent_path()) {
        missing.push_back(p);
        // The parent of a root is the root itself, so without this the climb would not end where
        // even the root is missing.
        if (p == p.parent_path()) break;
    }
    return missing;
}

// Takes away the folders of `made` while they are empty: nothing of the run is left.
void RemoveEmptyFolders(std::vector<std::filesystem::path> const& made) {
    std::error_code status;
    // Going deepest first lets a parent become empty before its turn comes. A folder that holds
    // anything is kept, and so is one whose state cannot be read; errors are not reported, since
    // this runs on the way out of a run that is already refused or failed.
    for (std::filesystem::path const& folder : made)
        if (std::filesystem::is_empty(folder, status) && !status)
            std::filesystem::remove(folder, status);
}

// Where a part's run writes: its summary, its progress (both a null stream with --quiet), and
// its refusals, failures and warnings.
struct PartStreams {
    std::ostream& out;
    std::ostream& progress;
    std::ostream& errors;
    bool warnings = true;  ///< print warnings (they are kept in the report either way)
};

// One part's run: its options (`options.plot.out_dir` its folder), where it writes, what it
// reports and the folders it made.
struct PartRun {
    // Everything but the folder list is borrowed, so a PartRun must not outlive the AnalysePart
    // call that owns the options and the report.
    AnalyseOptions const& options;
    std::string const& part;
    PartStreams const& streams;
    PartReport& report;
    std::vector<std::filesystem::path> made;

    // One line on stderr, and the part's status: refused as bad input.
    int Refuse(std::string const& reason) {
        // Writes to the error stream itself, which --quiet does not silence. The report gets the
        // bare reason, without the program's name, and the status is returned so that a step can
        // end with return run.Refuse(...).
        streams.errors << "vorn-cae analyse: " << reason << '\n';
        report.status = reason;
        report.exit_status = kPartRefused;
        return kPartRefused;
    }
    void Warn(std::string const& line) {
        if (streams.warnings) streams.errors << "vorn-cae analyse: " << line << '\n';
        report.warnings.push_back(line);
    }
};

// Runs `operation` as one phase; its progress line tells the share done.
template <class Operation>
void RunPhase(std::string const& name, std::ostream& progress, std::vector<Phase>& phases,
              Operation const& operation) {
    std::vector<OperationTime> times;
    TimeOperation(name, progress, times, operation);
    // Added only after the operation has ended, so straight after the call phases.back() is this
    // phase; the rays phase gets its note that way.
    phases.push_back({name, Seconds(times), {}, {}});
}

// Reads a CAD part as two phases, the reading and the tessellation.
vorn_analysis::ReadOutcome ReadCad(PartRun& run, std::optional<vorn_analysis::CadReport>& report) {
    AnalyseOptions const& options = run.options;
    vorn_analysis::CadOptions cad;
    // Set only when --unit was typed. Otherwise the option keeps its own initial value, so that
    // the file's unit is not overridden by the default mm.
    if (options.unit_given) cad.mm_per_unit = options.mm_per_unit;
    cad.unit = options.unit;
    cad.deflection = options.deflection;
    cad.angular_deflection = options.angular_deflection;
    vorn_analysis::CadOutcome outcome;
    std::vector<OperationTime> times;
    TimeOperation("read and mesh CAD", run.streams.progress, times,
                  [&](ProgressState&) { outcome = vorn_analysis::ReadCadPart(run.part, cad); });
    // A part that was not read leaves report empty and adds no warnings or phases; the caller
    // turns the error into a refusal.
    if (!outcome.read.ok) return outcome.read;
    for (std::string const& warning : outcome.report.warnings)
        run.Warn("warning: " + warning);
    std::vector<Phase>& phases = run.report.phases;
    // Reading and meshing happen in one timed call, so the two phases take their seconds from the
    // reader's report. The times gathered above are not used for the phases.
    phases.push_back({"read CAD", outcome.report.read_seconds, outcome.report.format, {}});
    phases.push_back({"mesh CAD",
                      outcome.report.mesh_seconds,
                      std::to_string(outcome.read.mesh.triangles.size()) + " triangles",
                      {}});
    // Passed on only after success, since a filled report is what marks the part as CAD from here
    // on.
    report = outcome.report;
    // The move is spelled out because outcome.read is a member, which a return statement would
    // otherwise copy together with the whole mesh.
    return std::move(outcome.read);
}

// The figures of the summaries that a script compares parts by.
void ReportPlot(PartRun& run, vorn_analysis::PartAnalysis const& analysis,
                vorn_plot::PlotModel const& model) {
    PartReport& report = run.report;
    AnalyseOptions const& options = run.options;
    // Fills the report's comparison figures from the finished model. The two thickness limits are
    // independent: below belongs to the plot's legend, fail_below decides the exit status, and the
    // area under each is worked out only where its limit was given.
    vorn_plot::ExtremeSpots const spots = vorn_plot::FindExtremeSpots(model.scene);
    report.plotted = true;
    report.thinnest = spots.thinnest;
    report.thickest = spots.thickest;
    std::size_t const entries = analysis.results.entries.size();
    std::size_t const with = vorn_analysis::RangeOfResults(analysis.results).count;
    // A share from 0 to 1, not a percentage as in the printed summary: 10 of 200 entries without a
    // result give 0.05.
    report.no_result_share = entries == 0 ? 0.0 : double(entries - with) / double(entries);
    report.below_set = options.plot.legend.below_set;
    report.below = options.plot.legend.below;
    if (report.below_set) report.below_area = vorn_plot::AreaThinnerThan(model, report.below).area;
    report.fail_below_set = options.fail_below_set;
    report.fail_below = options.fail_below;
    if (report.fail_below_set) report.thin = vorn_plot::AreaThinnerThan(model, options.fail_below);
}

// Does one part's whole work and returns its status. Bad input ends in a refusal with one line; a
// failure while working is thrown and handled by AnalysePart. The cheap checks come first, the
// folder and the plug-in before the long measurement. Large data is moved from step to step, so
// read.mesh must not be used after the faces phase, nor analysis.mesh after the record is
// described.
int AnalyseOrThrow(PartRun& run) {
    AnalyseOptions const& options = run.options;
    std::string const& part = run.part;
    std::ostream& progress = run.streams.progress;
    std::vector<Phase>& phases = run.report.phases;
    RunFigures figures;

    // A limit of 0 in the options means to ask the system. If that gives 0 as well, the amount is
    // taken as unknown and no part is refused for its size.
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
    // Writes the refusal itself when it returns true, so the caller only has to return
    // kPartRefused; calling Refuse again would print a second line.
    auto too_large = [&](std::size_t nodes, std::size_t triangles) {
        std::string const refusal = size_refusal(nodes, triangles);
        if (refusal.empty()) return false;
        run.Refuse(Quoted(part) + ": " + refusal);
        return true;
    };
    // A binary STL file tells its size before it is read; a closed mesh has half as many nodes.
    std::size_t const declared = vorn_analysis::DeclaredStlTriangles(part);
    // For 1000 declared triangles this asks about 500 nodes. It is only an early estimate; the
    // true counts are checked once the part is read.
    if (too_large(declared / 2, declared)) return kPartRefused;

    vorn_analysis::ReadOutcome read;
    if (vorn_analysis::IsCadPath(part)) {
        read = ReadCad(run, figures.cad);
    } else {
        RunPhase("read", progress, phases, [&](ProgressState&) {
            read = vorn_analysis::ReadPart(part, options.mm_per_unit, size_refusal);
        });
    }
    if (!read.ok) {
        // The reader names the file first; quote it, since it is the user's input, and escape
        // the reason, which may repeat the path or bytes of the file in the library's words.
        std::string reason = read.error;
        // Searching from position 0 only makes rfind a test for the start. For a file a.stl,
        // "a.stl: no data" is cut to ": no data", which is escaped and put behind the quoted name.
        // A reason that does not start with the name is passed on as it is.
        if (reason.rfind(part + ": ", 0) == 0)
            reason = Quoted(part) + vorn_cli::EscapeForMessage(reason.substr(part.size()));
        return run.Refuse(reason);
    }
    figures.read_triangles = read.mesh.triangles.size();
    figures.read_nodes = read.mesh.nodes.size();
    run.report.read = true;
    run.report.triangles = figures.read_triangles;
    // Asked again with the real counts: the first check had only a number declared by an STL file,
    // and ReadCad is not given the size check that ReadPart receives.
    if (too_large(read.mesh.nodes.size(), read.mesh.triangles.size())) return kPartRefused;
    // The section is given in the part's own unit, the coordinates are read into mm.
    vorn_plot::PlotOptions plot = options.plot;
    // A CAD file can bring its own scale, so the factor from the options holds only for mesh
    // files.
    double const mm_per_unit = figures.cad ? figures.cad->mm_per_unit : options.mm_per_unit;
    std::string const unit = UnitName(options, figures.cad);
    std::string const section_problem =
        vorn_plot::SectionProblem(plot.section, BoxOf(read.mesh), mm_per_unit, unit);
    if (!section_problem.empty()) return run.Refuse(Quoted(part) + ": " + section_problem);
    // Converted after the check above, which is given the value in the part's unit along with the
    // factor. A section at 2 with 25.4 mm per unit becomes 50.8. Only the local copy changes, and
    // that copy has to be the one handed to the plot run.
    plot.section.at *= mm_per_unit;
    // Once the part is known to be worked on, so that a refusal stays one line.
    double const side = LargestSide(read.mesh);
    std::string const size = SizeWarning(side, unit);
    if (!size.empty()) run.Warn(Quoted(part) + ": " + size);

    vorn_analysis::PartAnalysis analysis;
    RunPhase("faces", progress, phases, [&](ProgressState&) {
        // Takes over the mesh, which is why its box, its largest side and its counts were worked
        // out before this point.
        analysis = vorn_analysis::PrepareFaces(std::move(read.mesh), options.feature_angle,
                                               options.thickness.threads);
    });
    // Tested here and not after reading, because a file can hold triangles and still have none
    // left after the faces are prepared.
    if (analysis.mesh.triangles.empty())
        return run.Refuse(Quoted(part) + ": no triangle has an area");
    run.report.prepared = true;
    run.report.faces = analysis.faces.count();
    run.report.shells = analysis.defects.shells;

    // Made and loaded before the rays, once the part is known to be one, so that neither failure
    // costs the waiting and a bad part leaves nothing.
    run.made = MissingFolders(options.plot.out_dir);
    std::string error;
    if (!vorn_plot::PrepareOutFolder(options.plot.out_dir, error))
        throw vorn_plot::PlotFailure(error);
    // Begun here but added to the phases much later: the loading puts its times into the parts
    // now, the run on the record adds more, and only then are the seconds summed.
    Phase plugin{"plug-in", 0.0, {}, {}};
    vorn_sandbox::LoadedPlugin session;
    vorn_plot::LoadPlugin(options.plot, session, progress, plugin.parts);

    vorn_analysis::ThicknessOptions thickness = options.thickness;
    // Zero or less stands for the default, the part's diagonal. The options stay as given; a copy
    // with the resolved value is made for the summaries below.
    if (thickness.max_thickness <= 0.0) thickness.max_thickness = analysis.diagonal;
    figures.threads = vorn_analysis::ThreadCount(thickness.threads);
    vorn_plot::SetPlotThreads(figures.threads);  // the files' work on as many
    // Held in an optional so that it can be built again after the bodies are joined and released
    // before the record is made.
    std::optional<vorn_analysis::PartScene> scene;
    RunPhase("scene", progress, phases, [&](ProgressState&) {
        scene.emplace(analysis.mesh, thickness.threads);
        analysis.scene_bytes = scene->bytes();
        vorn_analysis::OrientShellsOutward(analysis, *scene);
    });
    // Bodies that touch, cross or nest become one solid; the scene then holds what is kept.
    RunPhase("bodies", progress, phases, [&](ProgressState&) {
        // When nothing was joined the scene still fits the mesh and is kept. Otherwise it has to
        // be rebuilt before the rays, which would else be traced against the old triangles.
        // emplace destroys the old scene before it builds the new one, so the two do not take up
        // memory together.
        if (!vorn_analysis::JoinBodies(analysis, options.feature_angle)) return;
        scene.emplace(analysis.mesh, thickness.threads);
        analysis.scene_bytes = scene->bytes();
    });
    RunPhase("rays", progress, phases, [&](ProgressState& state) {
        vorn_analysis::TraceWalls(analysis, *scene, thickness,
                                  [&state](double done) { state.fraction = done; });
    });
    // The note contains a rate, so it can be written only now that the phase has its seconds.
    phases.back().note =
        WallsNote(thickness.method, analysis.results.rays, phases.back().seconds, figures.threads);
    // Frees the scene's memory before the record is built; its size was kept in scene_bytes for
    // the summary.
    scene.reset();
    std::string const no_wall = NoWallReason(analysis, thickness.max_thickness);
    if (!no_wall.empty()) {
        // The output folder was made before the rays, so this late refusal has to take it away
        // again. In a batch the common folder was made by RunBatch, is not in this list and stays.
        RemoveEmptyFolders(run.made);
        return run.Refuse(Quoted(part) + ": " + no_wall);
    }

    vorn_plot::RecordTags const tags;
    vorn_plot::PlotRecord record;
    record.work_part = tags.work_part;
    record.root_part = tags.root_part;
    record.owner = tags.owner;
    // Face f gets the tag first_face + f, so the third face has first_face + 2. DescribeRecord is
    // given the same owner and first tag, which keeps the record's faces in step with this list.
    for (int f = 0; f < analysis.faces.count(); ++f)
        record.faces.push_back(
            {tags.first_face + static_cast<unsigned int>(f), analysis.faces.names[f]});
    // Has to run before the mesh and the entries are emptied just below.
    record.desc = vorn_analysis::DescribeRecord(analysis, tags.owner, tags.first_face);
    // The record holds the part from here on; the summary needs only its counts and results.
    analysis.mesh = {};
    analysis.edges = {};
    analysis.shells = {};
    analysis.entries = {};
    analysis.faces.face_of_triangle = {};

    std::vector<OperationTime> record_time;
    Phase written{"files", 0.0, {}, {}};
    std::string const caveat = SizeCaveat(side, unit);
    // The title uses the file name without its folders, followed in brackets by the caveat about
    // the size if there is one.
    std::string const name = std::filesystem::path(part).filename().string() +
                             (caveat.empty() ? "" : " (" + caveat + ")");
    // Hands over the record for good and passes plot, not options.plot, since only the copy has
    // its section in mm. The three lists at the end receive the times that are turned into phases
    // next.
    vorn_plot::PlotOutcome const outcome = vorn_plot::RunOnRecord(
        session, std::move(record), vorn_plot::RunOptionsFor(options.plot.legend), plot, name,
        "record", progress, {record_time, plugin.parts, written.parts});
    phases.push_back({"record", Seconds(record_time), {}, {}});
    // Covers the loading before the rays as well as the plug-in's work on the record, since both
    // were collected in the same list.
    plugin.seconds = Seconds(plugin.parts);
    phases.push_back(std::move(plugin));
    written.seconds = outcome.files_seconds;  // its writers run side by side
    phases.push_back(std::move(written));

    // The summaries tell the maximum thickness that was really used, where the original options
    // may still hold the value that stands for the default.
    AnalyseOptions shown = options;
    shown.thickness.max_thickness = thickness.max_thickness;
    PrintSummary(run.streams.out, shown, part, analysis, session, outcome, figures, phases);
    ReportPlot(run, analysis, *outcome.model);
    run.report.details = DetailsJson(shown, analysis, session, outcome, figures);
    // Comes last, so that the files and both sets of figures are complete when the part is found
    // too thin. An empty line from ThinAreaLine means that the limit is kept.
    if (options.fail_below_set) {
        std::string const thin = ThinAreaLine(*outcome.model, options.fail_below);
        if (!thin.empty()) {
            run.streams.errors << "vorn-cae analyse: " << Quoted(part) << ": " << thin << '\n';
            run.report.status = "thin";
            run.report.exit_status = kPartThin;
            return kPartThin;
        }
    }
    return kPartOk;
}

// One part's run into `folder`, known to the summaries as `folder_name`. Whatever escapes the run
// ends it as a failure with one line ("out of memory" for std::bad_alloc), naming the part in a
// batch, and takes away the folders the run made where they are empty.
PartReport AnalysePart(AnalyseOptions const& options, std::string const& part,
                       std::string const& folder, std::string const& folder_name,
                       PartStreams const& streams, bool batch) {
    // Taken before anything else, so that the reported seconds cover refused and failed parts too.
    auto const start = std::chrono::steady_clock::now();
    PartReport report;
    report.file = part;
    // A copy, because each part of a batch writes into a folder of its own while the shared
    // options keep the common one.
    AnalyseOptions own = options;
    own.plot.out_dir = folder;
    PartRun run{own, part, streams, report, {}};
    std::string failure;
    try {
        // The returned status can be dropped: a refusal or a thin part has already put it into the
        // report, and otherwise the report keeps its initial status.
        AnalyseOrThrow(run);
    } catch (std::bad_alloc const&) {
        failure = "out of memory";
    } catch (std::exception const& e) {
        // Stands after the std::bad_alloc handler, which would not be reached if this base class
        // came first.
        failure = e.what();
    }
    if (!failure.empty()) {
        RemoveEmptyFolders(run.made);
        if (batch) failure = Quoted(part) + ": " + failure;
        streams.errors << "vorn-cae analyse: " << failure << '\n';
        report.status = failure;
        // Set after the run, so it replaces whatever status the part had when the exception was
        // thrown.
        report.exit_status = kPartFailed;
    }
    // An empty folder tells the callers that the part produced no results: the batch then prints
    // the reason, and a single part writes no summaries.
    if (report.exit_status == kPartOk || report.exit_status == kPartThin)
        report.folder = folder_name;
    report.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return report;
}

// The batch's closing lines: the parts' statuses, where each went, and the summaries.
void PrintBatchLines(std::ostream& out, std::vector<PartReport> const& reports,
                     std::vector<std::string> const& folders, std::string const& out_dir) {
    // Indexed directly by exit status, so the statuses must stay within 0 to 3; a further one
    // needs a larger array and its own word in the line below.
    int counts[4] = {0, 0, 0, 0};
    for (PartReport const& r : reports)
        ++counts[r.exit_status];
    out << '\n';
    SummaryLine(out, "parts") << reports.size() << " into " << out_dir << ": " << counts[kPartOk]
                              << " ok, " << counts[kPartThin] << " thin, " << counts[kPartRefused]
                              << " refused, " << counts[kPartFailed] << " failed\n";
    for (std::size_t i = 0; i < reports.size(); ++i) {
        PartReport const& r = reports[i];
        std::ostream& line = SummaryLine(out, ("part " + std::to_string(i + 1)).c_str());
        // Without a folder the part was refused or failed, and its status text already names the
        // file, so the name is not printed again.
        if (r.folder.empty()) {
            line << (r.exit_status == kPartRefused ? "refused: " : "failed: ") << r.status << '\n';
            continue;
        }
        line << Quoted(r.file) << " into " << (std::filesystem::path(out_dir) / r.folder).string();
        // Asks for the name the file would get on its own. If the folder used differs, as when the
        // help's -2 was added for a second file of the same name, the line says which name was
        // taken.
        std::string const own = PartFolders({r.file}).front();
        if (folders[i] != own) line << " (" << Quoted(own) << " taken before)";
        line << ": " << r.status << '\n';
    }
    SummaryLine(out, "summaries") << (std::filesystem::path(out_dir) / "summary.csv").string()
                                  << ' '
                                  << (std::filesystem::path(out_dir) / "summary.json").string()
                                  << '\n';
}

// Runs the parts in the order given. A part's own failure stays in its report and the loop goes
// on, but an output folder or a summary that cannot be written ends the batch with an exception.
int RunBatch(AnalyseOptions const& options, PartStreams const& streams) {
    std::string error;
    if (!vorn_plot::PrepareOutFolder(options.plot.out_dir, error))
        throw vorn_plot::PlotFailure(error);
    // Worked out for the whole list at once, since a name that occurs twice can be told apart only
    // by looking at the other parts.
    std::vector<std::string> const folders = PartFolders(options.parts);
    std::vector<PartReport> reports;
    int status = kPartOk;
    for (std::size_t i = 0; i < options.parts.size(); ++i) {
        std::string const folder =
            (std::filesystem::path(options.plot.out_dir) / folders[i]).string();
        reports.push_back(
            AnalysePart(options, options.parts[i], folder, folders[i], streams, true));
        // Follows the order the help gives, 1 before 2 before 3 before 0: a thin part followed by
        // a refused one makes the batch end with 2.
        status = MostSerious(status, reports.back().exit_status);
    }
    // Written before the closing lines are printed, because those name the two summary files as
    // present.
    if (!WriteSummaries(reports, options.plot.out_dir, status, true, error))
        throw vorn_plot::PlotFailure(error);
    PrintBatchLines(streams.out, reports, folders, options.plot.out_dir);
    return status;
}

// Checks what concerns the whole run and then picks the single or the batch way. Refusals here
// come before any part is touched, so they have no PartReport and leave no folder behind.
int RunAnalyseOrThrow(AnalyseOptions const& options, std::ostream& out, std::ostream& errors) {
    auto refuse = [&errors](std::string const& reason) {
        errors << "vorn-cae analyse: " << reason << '\n';
        return kPartRefused;
    };
    if (options.parts.empty()) return refuse("no part given");
    std::string const error = vorn_plot::CheckPlotOptions(options.plot);
    if (!error.empty()) return refuse(error);
    // Written as a negation so that NaN is refused together with infinity, 0 and negative numbers.
    // The value is not looked at unless it was set.
    if (options.fail_below_set && !(std::isfinite(options.fail_below) && options.fail_below > 0.0))
        return refuse("--fail-below takes a thickness above 0 mm");

    // With --quiet the summary and the progress go nowhere.
    std::ostream nowhere(nullptr);
    bool const quiet = options.plot.quiet;
    // Only the summary and the progress are silenced by --quiet. Refusals, failures and the line
    // about thin walls still reach the real error stream, while warnings are kept for the report
    // without being printed.
    PartStreams const streams{quiet ? nowhere : out, quiet ? nowhere : errors, errors, !quiet};
    if (options.parts.size() > 1) return RunBatch(options, streams);

    // The folder name is a dot because a single part writes straight into the output folder, where
    // its summaries lie too.
    PartReport const report =
        AnalysePart(options, options.parts.front(), options.plot.out_dir, ".", streams, false);
    std::string written;
    // Skipped for a refused or failed part, so that such a run does not leave summary files
    // behind.
    if (!report.folder.empty() &&
        !WriteSummaries({report}, options.plot.out_dir, report.exit_status, false, written))
        throw vorn_plot::PlotFailure(written);
    return report.exit_status;
}

}  // namespace

// Exceptions raised outside AnalysePart, such as the PlotFailure for summaries that cannot be
// written, travel up to GuardCommand through this call.
int RunAnalyse(AnalyseOptions const& options, std::ostream& out, std::ostream& errors) {
    return vorn_plot::GuardCommand("analyse", errors,
                                   [&] { return RunAnalyseOrThrow(options, out, errors); });
}

}  // namespace vorn_analyse
