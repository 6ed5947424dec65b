// The summary that every plotting command prints on stdout: the plug-in loaded, the times of the
// steps, and the lines about the legend, the range mesh and the files, in one layout; and the
// same as JSON, for the summary a script reads.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "json_writer.h"
#include "loader/loaded_plugin.h"
#include "plot/plot_options.h"
#include "plot/plot_run.h"
#include "plot/progress.h"

namespace vorn_plot {

/// `value` with `digits` decimals, e.g. "2.947".
std::string Fixed(double value, int digits = 3);
/// `bytes` in gigabytes with one decimal, e.g. "1.6 GB".
std::string Gigabytes(double bytes);

/// One step of a run's time table, with the operations it is made of where it has several.
struct Phase {
    std::string name;
    double seconds = 0.0;
    std::string note;  ///< after the time, e.g. the rays per second
    std::vector<OperationTime> parts;
};

/// The sum of `times`.
double Seconds(std::vector<OperationTime> const& times);

/// Each of `times` as a phase of its own.
std::vector<Phase> PhasesOf(std::vector<OperationTime> const& times);

/// "plug-in: PATH, interface found under "KEY"" and a blank line; the path as
/// `vorn_cli::NameForMessage` shows it.
void PrintPluginLine(std::ostream& out, vorn_sandbox::LoadedPlugin const& session);

/// The time table under its `heading` ("operation", "phase"), each phase's parts indented below
/// it, and a blank line.
void PrintTimes(std::ostream& out, char const* heading, std::vector<Phase> const& phases);

/// "0.870 mm at (12.500, 3.000, 0.000) on "rib 2 top"" (the face name quoted as messages
/// quote), or "none" when the spot was not found.
std::string SpotWords(Spot const& spot);

/// Starts a summary line: `name` padded to the column of the figures.
std::ostream& SummaryLine(std::ostream& out, char const* name);

/// The lines of the plot itself: the legend (with its open end bands and how far the values run
/// beyond it), the elements without a result, the thinnest and the thickest spot (value, x y z in
/// mm, face name quoted as messages quote), the range mesh (the thinnest bands, or the walls below
/// --below and above --above), the filler mesh where there is one, and a warning when element
/// nodes lack a decoration value.
void PrintPlotLines(std::ostream& out, PlotScene const& scene);

/// The closing lines: the allocations left, the files written into `out_dir` (the folder as
/// `vorn_cli::NameForMessage` shows it, so that a newline in it cannot split the line) and those
/// --files left out, and a note when this build draws no pictures.
void PrintOutcomeLines(std::ostream& out, PlotOutcome const& outcome, std::string const& out_dir);

/// The summary as a JSON document holds it (summary.json), each beside the lines it stands for.
/// Reals in mm and seconds, as vorn_cli::Number writes them.
///
/// `PrintPluginLine`: {"path", "interface"}.
vorn_cli::Json PluginJson(vorn_sandbox::LoadedPlugin const& session);
/// `PrintTimes`: [{"name", "seconds", "note" (where there is one), "parts": [{"name",
/// "seconds"}] (where there are any)}].
vorn_cli::Json PhasesJson(std::vector<Phase> const& phases);
/// `SpotWords`: {"mm", "x", "y", "z", "face"}, or null when the spot was not found.
vorn_cli::Json SpotJson(Spot const& spot);
/// `PrintPlotLines`: "legend" {"bands", "band_width", "min", "max", "values_min", "values_max",
/// "top_open", "bottom_open"}, "no_result_elements", "thinnest", "thickest", "range_mesh"
/// {"holds", "triangles", "shown"}, "filler_mesh" {"quadrilaterals", "shown"} (where there is
/// one) and "values_missing".
vorn_cli::Json PlotJson(PlotScene const& scene);
/// `PrintOutcomeLines`: "allocations_outstanding", "files" {"folder", "written", "left_out"} and
/// "pictures" (false in a build that draws none).
vorn_cli::Json OutcomeJson(PlotOutcome const& outcome, std::string const& out_dir);

}  // namespace vorn_plot
