// The colour plot of a thickness record run as a host runs it through the loaded plug-in (set-up,
// an optional sign rule change with its update, the range mesh of the thinnest bands, the filler
// mesh), and what the host shows afterwards, read back as plain display meshes.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "plot/colour_bands.h"
#include "plot/plot_model.h"
#include "plot/plot_options.h"
#include "plot/progress.h"
#include "plot/writers/plot_writers.h"
#include "plugin_session.h"
#include "qx_thickness.h"
#include "thickness/thickness_stand_in.h"

namespace vorn_plot {

struct PlotRunOptions {
    /// The legend and the range mesh as the command line gives them: the legend's bands (which
    /// are also the range mesh's ranges) and limits, and the range mesh of the walls below
    /// `legend.below` (mode 0 with it as the upper limit; the scene's range bands are then the
    /// bands below it) and above `legend.above` (alone: mode 0 with it as the lower limit; beside
    /// `below`: two ranges of their own, mode 1) instead of the thinnest bands. When
    /// `legend.fixed_range` is false the legend is the default one (DefaultLegend: the thinnest
    /// value to the area-weighted 98th percentile).
    LegendOptions legend;
    /// The range mesh takes this many of the thinnest bands (1 to `legend.bands`) when neither
    /// limit is set.
    int range_bands = 3;
    /// After the set-up, set the record's `sign_mode` to `update_sign_mode` and run the update.
    bool run_update = false;
    int update_sign_mode = 0;
};

/// Runs the colour plot of `record`, whose face table is `faces`, through `session`'s mesh
/// interface and filler export, timing each operation into `times` with progress on `progress`.
/// The host must hold the record's objects already. Throws std::runtime_error when the session
/// has no mesh interface or `options` are out of range (LegendProblem's words for the legend's);
/// exceptions of the plug-in pass through.
PlotScene RunColourPlot(vorn_sandbox::LoadedPlugin& session, QX_THICKNESS_data_s* record,
                        std::vector<PlotFace> const& faces, PlotRunOptions const& options,
                        std::ostream& progress, std::vector<OperationTime>& times);

/// The run's options of `legend` as the command line gives them, the range mesh of the thinnest
/// bands taking RangeBandsOf(legend) of them; no update.
PlotRunOptions RunOptionsFor(LegendOptions const& legend);

/// A record to plot as its command describes it: the host objects it names and its face table.
struct PlotRecord {
    unsigned int work_part = 0;
    unsigned int root_part = 0;
    unsigned int owner = 0;
    std::vector<PlotFace> faces;  ///< the record's face table: host face tags and names
    vorn_sandbox::RecordDesc desc;
};

/// Sets up the sandbox host afresh with the objects `record` names (its parts, owner and faces),
/// as RunOnRecord does before it builds the record.
void SetUpHost(PlotRecord const& record);

/// Where the run's steps time themselves: building the record, the plug-in's operations and the
/// files (a command may give one list for all).
struct PlotTimes {
    std::vector<OperationTime>& record;
    std::vector<OperationTime>& plugin;
    std::vector<OperationTime>& files;
};

/// What the run leaves for the summary.
struct PlotOutcome {
    std::unique_ptr<PlotModel> model;
    std::vector<std::string> files;     ///< written into the out folder, in order
    std::vector<std::string> left_out;  ///< files of the table that --files left out
    std::size_t outstanding = 0;        ///< allocations left after the record's release
    /// The files' time from the node merge to the last file in place: less than the sum of the
    /// writers' own times, which run side by side.
    double files_seconds = 0.0;
};

/// A failure while working: the command prints its message and ends with exit status 1.
struct PlotFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// Loads the plug-in of `options.plugin_path` (OpenPluginSession), timed as "load plug-in".
/// Throws PlotFailure when it does not load.
void LoadPlugin(PlotOptions const& options, vorn_sandbox::LoadedPlugin& session,
                std::ostream& progress, std::vector<OperationTime>& times);

/// The run on a built record, as a host runs it: sets up the host with the record's objects,
/// builds the record (timed as `record_step`), runs the colour plot through `session`
/// (RunColourPlot with `run`), releases the record, makes the one plot model and writes the files
/// `options.files` chooses into `options.out_dir` (made and checked before). The pictures and the
/// page are titled from `part_name`. Throws PlotFailure when the plug-in registered no interface
/// or a file cannot be written (nothing of this run then replaces a file there) or
/// `options.files` names none there is (CheckPlotOptions refuses it first); exceptions of
/// the plug-in and std::bad_alloc pass through.
PlotOutcome RunOnRecord(vorn_sandbox::LoadedPlugin& session, PlotRecord record,
                        PlotRunOptions const& run, PlotOptions const& options,
                        std::string const& part_name, std::string const& record_step,
                        std::ostream& progress, PlotTimes const& times);

/// Runs `command`, a plotting command's work, so that whatever escapes it ends as one line on
/// `errors`, "vorn-cae NAME: reason", and exit status 1: "out of memory" for std::bad_alloc, the
/// message of any other exception. Returns what `command` returns otherwise.
int GuardCommand(char const* name, std::ostream& errors, std::function<int()> const& command);

}  // namespace vorn_plot
