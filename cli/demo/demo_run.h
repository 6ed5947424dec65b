// `vorn-cae demo` from start to end: the sample tray made, handed to the plot layer, and its
// summary.
#pragma once

#include <ostream>

#include "plot/plot_options.h"

namespace vorn_demo {

struct DemoOptions {
    vorn_plot::PlotOptions plot;
    long long triangles = 20000;  ///< about this many triangles in the sample part
};

/// Runs the demo: checks the options, makes the out folder and proves it writable, builds the
/// sample part, loads the plug-in and runs the plot layer on the part's record (the colour plot
/// set-up, a change of `sign_mode` with the update, the range mesh, the filler mesh and every
/// file chosen by `plot.files`), and prints the summary on `out`, progress and failures on
/// `errors` (with `plot.quiet` only the failures).
/// Returns 0 when everything was written; 2 for options refused before any work (see
/// vorn_plot::CheckPlotOptions, and a part whose estimated memory exceeds the machine's); 1 for a
/// failure while working (an out folder that cannot be made or written, a plug-in that does not
/// load or registers no interface, a file that cannot be written, memory running out).
int RunDemo(DemoOptions const& options, std::ostream& out, std::ostream& errors);

}  // namespace vorn_demo
