// The plot's pictures: the thickness colour plot of the part and the range mesh on the grey
// part, each seen from one of four views with its legend, encoded as PNG.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "plot/colour_bands.h"
#include "plot/display_snapshot.h"
#include "plot/progress.h"

namespace vorn_plot {

/// Where the pictures look from: the isometric view from above the +x, -y corner, or straight
/// down (-z), from the front (+y, looking along +y from -y) or from the side (looking along -x).
enum class PlotView { Iso, Top, Front, Side };

/// "iso", "top", "front", "side".
char const* ViewName(PlotView view);

/// The directions of a view, unit vectors: screen right, screen up and towards the eye.
struct ViewAxes {
    Point3 right, up, toward;
};

/// The axes `view` looks along; the iso view's up is the one nearest to +z.
ViewAxes AxesOf(PlotView view);

struct Rect {
    double x = 0, y = 0, width = 0, height = 0;
};

/// Where a picture of the given size puts its parts: the title above the plot, the plot with
/// the part, the legend to its right. The three never overlap.
struct PictureLayout {
    int width = 0;
    int height = 0;
    Rect title;
    Rect plot;
    Rect legend;
    double font = 10;        ///< of the legend's heading, in pixels
    double swatch = 10;      ///< height of one band's swatch
    double title_font = 14;  ///< of the title
};

/// The layout of a picture of `width` x `height` pixels with a legend of `bands` bands.
PictureLayout LayoutFor(int width, int height, int bands = kBandCount);

/// Empty when a picture of this size holds its title, a legend of `bands` bands and a plot of
/// at least kMinPlotSide pixels a side; else why it does not, with the smallest size that does.
std::string PictureSizeProblem(int width, int height, int bands = kBandCount);

/// The largest picture drawn, per side, in pixels, and the smallest plot beside the legend.
constexpr int kMaxPictureSide = 6000;
constexpr int kMinPlotSide = 120;

/// Whether this build can draw pictures (it needs cairo).
bool PicturesAvailable();

/// Takes the encoded PNG piece by piece; false stops the encoding as a write error.
using PngSink = std::function<bool(unsigned char const* data, unsigned int length)>;

struct PictureText {
    std::string title;
    std::string subtitle;
    std::string units;  ///< of the legend's values, e.g. "mm"
};

/// The smallest and largest value a picture shows.
struct ValueExtent {
    bool found = false;  ///< false when no element node holds a value
    double min = 0.0;
    double max = 0.0;
};

/// The smallest and largest value of `meshes`' element nodes (HasValue); not found when none
/// holds one.
ValueExtent ExtentOf(std::vector<DisplayMesh const*> const& meshes);

/// What the pictures write beside and below the legend's swatches, with three decimals.
struct LegendWords {
    /// `limits[b]` beside the top of band b's swatch, `limits[bands]` below the last; empty
    /// around an open band, whose own words name the limit it shares with its neighbour.
    std::vector<std::string> limits;
    std::string open_top;     ///< "4.200 and above" when values lie above the legend, else empty
    std::string open_bottom;  ///< "below 1.429" when values lie below it, else empty
    std::string min_line;     ///< "min 0.870 mm", of the values, or "no values"
    std::string max_line;     ///< "max 4.900 mm", of the values; empty without values
};

/// The legend's words for values of `values`' extent, as the browser page words them.
LegendWords WordsOfLegend(Legend const& legend, ValueExtent const& values,
                          std::string const& units);

/// Draws `meshes` (face and filler meshes) seen from `view` with a depth buffer, so no far
/// surface shows through a near one. Each pixel takes the band colour of the value interpolated
/// across its triangle (so a triangle spanning several bands is cut along their limits), darkened
/// by flat shading from one light; element nodes with no result make their triangle the "no
/// result" grey. The legend lists the band limits and the units; an end band that holds values
/// beyond the legend is labelled open ("4.200 and above", "below 1.429"), and the smallest and
/// largest value the meshes hold are printed below it, whatever the legend's limits. Hands a
/// PNG of `width` x `height` pixels to `sink`; on failure (a size PictureSizeProblem refuses, a
/// sink that refuses) returns false with the reason in `error`.
bool DrawThicknessPicture(std::vector<DisplayMesh const*> const& meshes, Legend const& legend,
                          PictureText const& text, int width, int height, PngSink const& sink,
                          std::string& error, ProgressFn const& progress = {},
                          PlotView view = PlotView::Iso);

/// A section plane across one axis: what lies at a larger coordinate than `at` (mm) along `axis`
/// (0 x, 1 y, 2 z) is taken away.
struct PlotSection {
    bool set = false;
    int axis = 0;
    double at = 0.0;
};

/// "x", "y" or "z".
char const* AxisName(int axis);

/// The colour of a wall's inside where a section opens it, as the browser page draws it: darker
/// than the "no result" grey and never shaded.
Rgb SectionColour();

/// DrawThicknessPicture with `section` cutting the part: what lies beyond its plane is left out,
/// and the surfaces seen from their back (a wall's inside, where the plane opens it) are drawn
/// flat in SectionColour, so that a cut wall shows as a grey band between its coloured outside
/// and inside. The view is fitted to the whole part, as in the thickness picture, so that what
/// lies before the plane sits where that picture has it. The legend lists the section grey.
bool DrawSectionPicture(std::vector<DisplayMesh const*> const& meshes, Legend const& legend,
                        PlotSection const& section, PictureText const& text, int width, int height,
                        PngSink const& sink, std::string& error, ProgressFn const& progress = {},
                        PlotView view = PlotView::Iso);

/// Bands `first` to `last` of a legend (band 0 the thickest).
struct BandSpan {
    int first = 0;
    int last = 0;
};

/// Draws the part (`part`, shaded grey) with `range` on it, coloured as the thickness picture
/// colours it; the legend marks each of `range_bands` as bands the range mesh holds.
bool DrawRangePicture(std::vector<DisplayMesh const*> const& part, DisplayMesh const& range,
                      Legend const& legend, std::vector<BandSpan> const& range_bands,
                      PictureText const& text, int width, int height, PngSink const& sink,
                      std::string& error, ProgressFn const& progress = {},
                      PlotView view = PlotView::Iso);

}  // namespace vorn_plot
