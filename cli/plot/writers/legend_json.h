// The legend as the files that describe it in JSON hold it (the page's description, the glTF
// file's extras): its range, its bands' colours and the no-result grey.
#pragma once

#include "json_writer.h"
#include "plot/colour_bands.h"

namespace vorn_plot {

/// {"min", "max", "bands", "colours" (one [r, g, b] a band, band 0 the thickest), "noResult"
/// ([r, g, b])}, in that order; a file adds what is its own after them.
vorn_cli::Json LegendJson(Legend const& legend);

}  // namespace vorn_plot
