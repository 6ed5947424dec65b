// The legend's words on the pictures: its limits, its open end bands and the values' extent.
#include <string>
#include <vector>

#include "plot/pictures/plot_pictures.h"
#include "plot/plot_summary.h"

namespace vorn_plot {
// Finds the range of the values shown and turns it, with the legend's bands, into the strings
// drawn beside and below the swatches. WordsOfLegend takes the extent ExtentOf returns and relies
// on its `found` flag, since 0.0 could also be a real value.
ValueExtent ExtentOf(std::vector<DisplayMesh const*> const& meshes) {
    ValueExtent extent;
    for (DisplayMesh const* mesh : meshes) {
        for (DisplayElement const& e : mesh->elements) {
            for (int j = 0; j < e.node_count; ++j) {
                double const v = e.values[j];
                if (!HasValue(v)) continue;
                // The first value replaces the default 0.0; otherwise the minimum of all-positive
                // values would stay 0.
                extent.min = extent.found && extent.min < v ? extent.min : v;
                extent.max = extent.found && extent.max > v ? extent.max : v;
                extent.found = true;
            }
        }
    }
    return extent;
}

LegendWords WordsOfLegend(Legend const& legend, ValueExtent const& values,
                          std::string const& units) {
    LegendWords words;
    // A value exactly on the legend's limit leaves the band closed.
    bool const open_top = values.found && values.max > legend.max;
    bool const open_bottom = values.found && values.min < legend.min;
    for (int band = 0; band < legend.bands; ++band)
        words.limits.push_back(Fixed(BandUpper(legend, band)));
    words.limits.push_back(Fixed(legend.min));
    // Entries 0 and 1 are the edges of band 0, now named by its own words.
    if (open_top) {
        words.open_top = Fixed(BandLower(legend, 0)) + " and above";
        words.limits[0].clear();
        words.limits[1].clear();
    }
    if (open_bottom) {
        words.open_bottom = "below " + Fixed(BandUpper(legend, legend.bands - 1));
        words.limits[static_cast<std::size_t>(legend.bands) - 1].clear();
        words.limits[static_cast<std::size_t>(legend.bands)].clear();
    }
    if (!values.found) {
        words.min_line = "no values";
        return words;
    }
    words.min_line = "min " + Fixed(values.min) + " " + units;
    words.max_line = "max " + Fixed(values.max) + " " + units;
    return words;
}

}  // namespace vorn_plot
