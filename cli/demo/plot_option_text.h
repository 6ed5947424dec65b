// Reading the colour plot's command-line values: a picture size, a legend range and a view.
// Each returns an empty string when the text reads, else what was expected (for CLI11's checks).
#pragma once

#include <string>

#include "plot_pictures.h"

namespace vorn_demo {

/// "1600x1000": each side from 1 to kMaxPictureSide pixels.
std::string ReadSize(std::string const& text, int& width, int& height);

/// "MIN:MAX" in mm, both finite, MIN below MAX.
std::string ReadRange(std::string const& text, double& min, double& max);

/// "iso", "top", "front" or "side".
std::string ReadView(std::string const& text, PlotView& view);

}  // namespace vorn_demo
