// Command-line values of the colour plot.
#include "plot_option_text.h"

#include <cmath>
#include <cstdio>

namespace vorn_demo {

std::string ParseSize(std::string const& text, int& width, int& height) {
    int w = 0, h = 0;
    char x = 0, rest = 0;
    if (std::sscanf(text.c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || (x != 'x' && x != 'X'))
        return "expected WIDTHxHEIGHT, for example 1600x1000";
    if (w < kMinPictureSide || h < kMinPictureSide || w > kMaxPictureSide || h > kMaxPictureSide)
        return "each side from " + std::to_string(kMinPictureSide) + " to " +
               std::to_string(kMaxPictureSide) + " pixels";
    width = w;
    height = h;
    return {};
}

std::string ParseView(std::string const& text, PlotView& view) {
    for (PlotView v : {PlotView::Iso, PlotView::Top, PlotView::Front, PlotView::Side}) {
        if (text == ViewName(v)) {
            view = v;
            return {};
        }
    }
    return "expected iso, top, front or side";
}

std::string ParseRange(std::string const& text, double& min, double& max) {
    double low = 0.0, high = 0.0;
    char colon = 0, rest = 0;
    if (std::sscanf(text.c_str(), "%lf%c%lf%c", &low, &colon, &high, &rest) != 3 || colon != ':')
        return "expected MIN:MAX in mm, for example 0.5:4";
    if (!std::isfinite(low) || !std::isfinite(high) || !(low < high))
        return "expected a finite MIN below MAX";
    min = low;
    max = high;
    return {};
}

}  // namespace vorn_demo
