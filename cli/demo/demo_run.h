// The demo from start to end: the sample part, the plug-in's operations run as a host runs them,
// the pictures, the mesh files and the summary.
#pragma once

#include <ostream>
#include <string>

#include "colour_bands.h"
#include "plot_pictures.h"

namespace vorn_demo {

struct DemoOptions {
    std::string out_dir = "out";
    long long triangles = 20000;  ///< about this many triangles in the sample part
    std::string plugin_path;      ///< empty: the plug-in beside the program
    int width = 1600;             ///< of both pictures, in pixels
    int height = 1000;
    PlotView view = PlotView::Iso;
    int bands = kBandCount;    ///< of the legend, which the range mesh's ranges follow
    int range_bands = 3;       ///< the range mesh takes this many of the thinnest bands
    bool fixed_range = false;  ///< the legend from range_min to range_max instead of the values
    double range_min = 0.0;
    double range_max = 0.0;
};

/// Runs the demo: checks the options, makes the out folder and proves it writable, builds the
/// sample part's record in the sandbox, loads the plug-in and runs the colour plot through it
/// (RunColourPlot: set-up, a change of `sign_mode` with the update, the range mesh of the
/// thinnest bands, the filler mesh), writes every plot file (WritePlotFiles) and prints the
/// summary on `out`, progress and failures on `errors`.
/// Returns 0 when everything was written; 2 for options refused before any work (an empty out
/// folder name, a picture size too small, bands or a range out of bounds, a --plugin file that
/// is missing, a part whose estimated memory exceeds the machine's); 1 for a failure while
/// working (an out folder that cannot be made or written, a plug-in that does not load or
/// registers no interface, a file that cannot be written, memory running out).
int RunDemo(DemoOptions const& options, std::ostream& out, std::ostream& errors);

}  // namespace vorn_demo
