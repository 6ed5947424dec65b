// The options of the colour plot that every plotting command takes, with one meaning in each:
// the out folder, the plug-in, the pictures' size and view, and the legend and range mesh
// (--bands, --range, --below). One function adds them to a command and one checks them.
#pragma once

#include <array>
#include <string>

#include "plot/colour_bands.h"
#include "plot/pictures/plot_pictures.h"
#include "plot/plot_model.h"

namespace CLI {
class App;
}  // namespace CLI

namespace vorn_plot {

/// The legend and the range mesh: the limits the range mesh is made of (the walls thinner than
/// `below` mm instead of the thinnest bands, and, or without `below` only, those thicker than
/// `above` mm: thick sections, where sink marks form), and the legend's bands and range.
struct LegendOptions : RangeLimits {
    int bands = kBandCount;  ///< of the legend, which are the range mesh's ranges (2 to 24)
    /// The legend from range_min to range_max mm instead of the smallest to the largest value.
    bool fixed_range = false;
    double range_min = 0.0;
    double range_max = 0.0;
};

/// The range mesh's share of the legend when it is made of the thinnest bands: three, or all
/// but the thickest band of a smaller legend.
int RangeBandsOf(LegendOptions const& legend);

/// Empty when the legend's options can be worked with, else why not, in the command line's words:
/// bands out of bounds, a range whose minimum is not below its maximum (or not finite), a --below
/// or --above that is not a finite positive thickness, an --above at or below --below.
std::string LegendProblem(LegendOptions const& legend);

struct PlotOptions {
    std::string out_dir = "out";
    std::string plugin_path;  ///< empty: the plug-in beside the program, else on PATH
    int width = 1600;         ///< of both pictures, in pixels
    int height = 1000;
    PlotView view = PlotView::Iso;
    /// The section picture's plane as the command line gives it, in the part's units (mm for
    /// the demo; the analyse command scales it to mm with the part's coordinates).
    PlotSection section;
    LegendOptions legend;
    /// The files to write as --files names them (ChooseWriters); empty: every file.
    std::string files;
    /// Nothing on stdout and no progress or warnings on stderr: only the lines of a refusal or a
    /// failure (and --fail-below's).
    bool quiet = false;
};

/// What the command line gives as text before it is read into the options.
struct PlotOptionText {
    std::string size = "1600x1000";
    std::string range;
    std::string view = "iso";
    std::string section;
};

/// Adds --out, --plugin, --size, --bands, --range, --below, --above, --view, --section, --files
/// and --quiet to `command`,
/// checked as they are parsed; `ReadPlotOptions` reads them into `options` once the command line is
/// parsed. `options` and `text` must outlive the parse.
void AddPlotOptions(CLI::App& command, PlotOptions& options, PlotOptionText& text);

/// Reads what `AddPlotOptions` took as text into `options`; every value was checked already.
void ReadPlotOptions(CLI::App const& command, PlotOptionText const& text, PlotOptions& options);

/// Empty when the options can be worked with, else why not (a command refuses them with exit
/// status 2 before any work): an empty out folder name, the legend's (LegendProblem), a picture
/// size too small for the legend (where pictures are drawn), a --plugin that is no file or a
/// --files list that names a file there is none of (ChooseWriters).
std::string CheckPlotOptions(PlotOptions const& options);

/// "1600x1000": each side from 1 to kMaxPictureSide pixels. Each reader returns an empty string
/// when the text reads, else what was expected (for CLI11's checks).
std::string ReadSize(std::string const& text, int& width, int& height);

/// "MIN:MAX" in mm, both finite, MIN below MAX.
std::string ReadRange(std::string const& text, double& min, double& max);

/// "iso", "top", "front" or "side".
std::string ReadView(std::string const& text, PlotView& view);

/// "AXIS=VALUE": AXIS x, y or z, VALUE a finite number, e.g. "x=30".
std::string ReadSection(std::string const& text, PlotSection& section);

/// The part's extent along x, y and z, in mm.
struct PartBox {
    std::array<double, 3> min{};
    std::array<double, 3> max{};
};

/// Empty when `section` (in the part's units, `mm_per_unit` mm each, named `unit`) cuts `box`
/// strictly between its ends, or is not set; else why not, as a command refuses it (exit status
/// 2): "--section x=500 misses the part, which spans x from 0 to 220 mm".
std::string SectionProblem(PlotSection const& section, PartBox const& box, double mm_per_unit,
                           std::string const& unit);

}  // namespace vorn_plot
