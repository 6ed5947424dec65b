// The pictures' text with cairo: the title and subtitle, the legend's swatches with their
// limits, a swatch line of its own and the bracket marking the range mesh's bands.
#pragma once

#include <cairo.h>

#include <string>

#include "plot/colour_bands.h"
#include "plot/pictures/plot_pictures.h"

namespace vorn_plot {

/// The title on one line, the subtitle on at most two, smaller as needed to fit the width.
void DrawTitle(cairo_t* cr, PictureLayout const& layout, PictureText const& text);

/// The swatches of the bands, thickest on top, with the limit values between them, and the
/// values' minimum and maximum below, worded by WordsOfLegend: an end band that holds values
/// beyond the legend is labelled open beside the middle of its swatch. Returns the height below
/// which further legend lines go.
double DrawBands(cairo_t* cr, PictureLayout const& layout, Legend const& legend,
                 ValueExtent const& values, PictureText const& text);

/// One line of the legend at `y`: a swatch of `colour` and its label.
void DrawSwatchLine(cairo_t* cr, PictureLayout const& layout, double y, Rgb colour,
                    std::string const& label);

/// A bracket beside the swatches of bands `first_band` to `last_band`, labelled "range mesh"
/// where the picture has room, and clear of the open band words of `words` it spans.
void DrawRangeBracket(cairo_t* cr, PictureLayout const& layout, int first_band, int last_band,
                      LegendWords const& words);

}  // namespace vorn_plot
