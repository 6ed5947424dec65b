// `vorn-cae analyse`: the wall thickness of a user's part worked out by the part analysis, handed
// to the plug-in as the host's analysis hands it over, and written as the demo writes its files.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "analysis/wall_thickness.h"
#include "plot/plot_options.h"

namespace vorn_analyse {

struct AnalyseOptions {
    /// The parts: mesh files, or STEP, IGES or BREP files; one or more (see RunAnalyse).
    std::vector<std::string> parts;
    /// The plot's options; `plot.out_dir` holds one part's files, or a batch's folders.
    vorn_plot::PlotOptions plot;
    double mm_per_unit = 1.0;
    std::string unit = "mm";
    bool unit_given = false;           ///< `unit` was given; for a CAD file it overrides the file's
    double feature_angle = 40.0;       ///< degrees
    double deflection = 0.0;           ///< mm, CAD files; 0: the reader's default for the part
    double angular_deflection = 20.0;  ///< degrees, CAD files
    vorn_analysis::ThicknessOptions thickness;
    /// Bytes the run may use; 0: what the machine has available.
    std::size_t memory_limit = 0;
    /// When set, the run ends with exit status 3 where any area is thinner than `fail_below` mm.
    bool fail_below_set = false;
    double fail_below = 0.0;
};

/// Checks the options, then for each part makes its out folder, reads it, analyses it, builds
/// its thickness record and hands it to the plot layer (the plug-in's colour plot set-up and range
/// mesh on it through the loaded plug-in, and the plot's files); prints each part's summary on
/// `out`, progress, warnings and failures on `errors` (with `plot.quiet` only the lines of
/// refusals and failures and --fail-below's). A part under 1 mm or over 10 m across gets a
/// warning naming --unit.
///
/// One part writes its files into `plot.out_dir` and, unless it is refused or fails, summary.json
/// there after them (one part in it). Several parts are a batch: `plot.out_dir` is made first,
/// the parts are run one after another, each into the folder of its own that PartFolders names,
/// and summary.json and summary.csv there hold every part, whatever became of it; a part refused
/// or failed leaves nothing of its run (its folder too when the run made it) and does not stop
/// the others.
///
/// A part's status: 0 done; 3 when `fail_below_set` and some area is thinner than `fail_below`,
/// with one line on `errors` saying how much, on how many faces and where the thinnest spot is
/// (every file is written); 2 with one line on `errors` and nothing written when the part cannot
/// be read (unknown format, empty, truncated or malformed file, coordinates that are not finite,
/// no triangles with an area, a CAD file without a face or none that meshes), needs more memory
/// than the machine has or has no wall anywhere (an open surface, or no far wall within the
/// method's reach); 1 when its folder cannot be made or written, the plug-in cannot be loaded, a
/// file cannot be written or memory runs out. Returns the most serious of the parts' statuses
/// (MostSerious); 2 with one line and nothing done for options refused (no part,
/// vorn_plot::CheckPlotOptions, a --fail-below that is no positive thickness); 1 when a batch's
/// out folder or a summary cannot be made or written.
int RunAnalyse(AnalyseOptions const& options, std::ostream& out, std::ostream& errors);

}  // namespace vorn_analyse
