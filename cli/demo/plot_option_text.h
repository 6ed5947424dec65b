// Reading the colour plot's command-line values: a picture size, a view and a legend range.
// Each returns an empty string when the text reads, else what was expected (for CLI11's checks).
#pragma once

#include <string>

#include "plot_pictures.h"

namespace vorn_demo {

/// "1600x1000": each side from kMinPictureSide to kMaxPictureSide pixels.
std::string ParseSize(std::string const& text, int& width, int& height);

/// "iso", "top", "front" or "side".
std::string ParseView(std::string const& text, PlotView& view);

/// "MIN:MAX", two finite numbers with MIN below MAX.
std::string ParseRange(std::string const& text, double& min, double& max);

}  // namespace vorn_demo
