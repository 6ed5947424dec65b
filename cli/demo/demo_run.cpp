// The demo's run: the sample tray made and described, the plot layer, the summary.
#include "demo/demo_run.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "host/sandbox_host.h"
#include "parts/sample_tray.h"
#include "plot/plot_run.h"
#include "plot/plot_summary.h"
#include "plot/system_memory.h"
#include "plot/writers/file_out.h"

namespace vorn_demo {
namespace {

using vorn_parts::SamplePart;
using vorn_plot::Fixed;
using vorn_plot::OperationTime;
using vorn_plot::SummaryLine;

// The tray's figures the summary gives beside the plot's own.
struct TrayFigures {
    std::size_t triangles = 0;
    std::size_t quadrilaterals = 0;
    std::size_t faces = 0;
    double mesh_size = 0.0;
};

void PrintSummary(std::ostream& out, TrayFigures const& tray,
                  vorn_sandbox::LoadedPlugin const& session, vorn_plot::PlotOutcome const& outcome,
                  DemoOptions const& options, std::vector<OperationTime> const& times) {
    vorn_plot::PlotScene const& scene = outcome.model->scene;
    vorn_plot::PlotFigures const& p = scene.figures;
    out << "vorn-cae demo: a moulded tray of " << tray.triangles << " triangles on " << tray.faces
        << " faces (mesh size " << Fixed(tray.mesh_size, 2) << " mm), a filler flange of "
        << tray.quadrilaterals << " quadrilaterals\n";
    vorn_plot::PrintPluginLine(out, session);
    vorn_plot::PrintTimes(out, "operation", vorn_plot::PhasesOf(times));
    SummaryLine(out, "faces") << tray.faces << " in the face table, " << p.faces_with_mesh
                              << " with a face mesh\n";
    SummaryLine(out, "meshes") << vorn_sandbox::CountLive(vorn_sandbox::Kind::Mesh) << ": "
                               << p.faces_with_mesh
                               << " face meshes, 1 range mesh, 1 filler mesh\n";
    SummaryLine(out, "display nodes") << vorn_sandbox::CountLive(vorn_sandbox::Kind::Node) << '\n';
    SummaryLine(out, "display elements")
        << vorn_sandbox::CountLive(vorn_sandbox::Kind::Element) << ": " << p.face_triangles
        << " face triangles, " << p.range_triangles << " range triangles, " << p.filler_quads
        << " filler quadrilaterals\n";
    SummaryLine(out, "decorations")
        << vorn_sandbox::CountLive(vorn_sandbox::Kind::Decoration) << ", " << p.shown_decorations
        << " shown, " << vorn_sandbox::PendingDeletion().size() << " logged for deletion\n";
    SummaryLine(out, "update") << "sign_mode 1 -> 0: " << p.values_written << " values written\n";
    SummaryLine(out, "thickness") << "min " << Fixed(p.value_min) << " mm, max "
                                  << Fixed(p.value_max) << " mm\n";
    vorn_plot::PrintPlotLines(out, scene);
    vorn_plot::PrintOutcomeLines(out, outcome, options.plot.out_dir);
}

double EstimatedPeakBytes(long long triangles) {
    // The demo's peak memory for a sample part of about `triangles` triangles, as measured on
    // 64-bit Linux with a margin. Peak resident size grows linearly with the part: the host's
    // display objects, the record, the read-back meshes and the file writers' buffers.
    constexpr double kBytesPerTriangle = 1000.0;  // 860 measured at a million triangles
    constexpr double kFixedBytes = 200e6;  // the pictures' buffers at the largest size, the rest
    return kFixedBytes + kBytesPerTriangle * static_cast<double>(triangles);
}

// The tray's extent. Its outline is the same whatever its triangle count, so the smallest tray
// gives it at once.
vorn_plot::PartBox TrayBox() {
    vorn_plot::PartBox box;
    box.min.fill(std::numeric_limits<double>::max());
    box.max.fill(std::numeric_limits<double>::lowest());
    for (QX_NODE_POINT_s const& node :
         vorn_parts::MakeSamplePart(vorn_parts::kMinimumTriangles).record.nodes) {
        for (std::size_t k = 0; k < 3; ++k) {
            box.min[k] = std::min(box.min[k], node.xyz[k]);
            box.max[k] = std::max(box.max[k], node.xyz[k]);
        }
    }
    return box;
}

// Everything the command line can get wrong, found before any work.
std::string InputProblem(DemoOptions const& options) {
    std::string problem = vorn_plot::CheckPlotOptions(options.plot);
    if (!problem.empty()) return problem;
    problem = vorn_plot::SectionProblem(options.plot.section, TrayBox(), 1.0, "mm");
    if (!problem.empty()) return problem;
    double const needed = EstimatedPeakBytes(options.triangles);
    double const available = vorn_plot::PhysicalMemoryBytes();
    if (available > 0 && needed > available)
        return "--triangles " + std::to_string(options.triangles) + " would need about " +
               vorn_plot::Gigabytes(needed) + " of memory; this machine has " +
               vorn_plot::Gigabytes(available);
    return {};
}

vorn_plot::PlotRecord RecordOf(SamplePart& part) {
    vorn_plot::PlotRecord record;
    record.work_part = part.work_part;
    record.root_part = part.root_part;
    record.owner = part.owner;
    for (vorn_parts::SampleFace const& face : part.faces)
        record.faces.push_back({face.tag, face.name});
    record.desc = std::move(part.record);
    return record;
}

int RunDemoOrThrow(DemoOptions const& options, std::ostream& out, std::ostream& errors) {
    std::string error = InputProblem(options);
    if (!error.empty()) {
        errors << "vorn-cae demo: " << error << '\n';
        return 2;
    }
    if (!vorn_plot::PrepareOutFolder(options.plot.out_dir, error))
        throw vorn_plot::PlotFailure(error);

    // With --quiet the summary and the progress go nowhere.
    std::ostream nowhere(nullptr);
    std::ostream& progress = options.plot.quiet ? nowhere : errors;
    std::vector<OperationTime> times;
    SamplePart part;
    vorn_plot::TimeOperation("sample part", progress, times, [&](vorn_plot::ProgressState&) {
        part = vorn_parts::MakeSamplePart(options.triangles);
    });
    vorn_sandbox::LoadedPlugin session;
    vorn_plot::LoadPlugin(options.plot, session, progress, times);

    TrayFigures tray;
    tray.triangles = part.record.elements.size();
    tray.quadrilaterals = part.record.filler ? part.record.filler->elements.size() : 0;
    tray.faces = part.faces.size();
    tray.mesh_size = part.mesh_size;
    vorn_plot::PlotRunOptions run = vorn_plot::RunOptionsFor(options.plot.legend);
    run.run_update = true;
    run.update_sign_mode = 0;
    vorn_plot::PlotOutcome const outcome =
        vorn_plot::RunOnRecord(session, RecordOf(part), run, options.plot, "Moulded tray",
                               "thickness record", progress, {times, times, times});
    if (!options.plot.quiet) PrintSummary(out, tray, session, outcome, options, times);
    return 0;
}

}  // namespace

int RunDemo(DemoOptions const& options, std::ostream& out, std::ostream& errors) {
    return vorn_plot::GuardCommand("demo", errors,
                                   [&] { return RunDemoOrThrow(options, out, errors); });
}

}  // namespace vorn_demo
