// Where the title, the plot and the legend go in a picture of a given size.
#include <algorithm>
#include <cmath>

#include "plot/pictures/plot_pictures.h"

namespace vorn_plot {
namespace {

double Margin(int width, int height) {
    return std::max(6.0, 0.02 * std::min(width, height));
}

double LegendFont(int width, int height) {
    return std::clamp(std::min(height / 45.0, width / 70.0), 10.0, 40.0);
}

// The legend's width in heading fonts: swatches, limit values, the range bracket and its label.
constexpr double kLegendWidthInFonts = 10.5;
// Its height beyond the swatches: the heading above them (2.1), the last limit, maximum,
// minimum and up to two swatch lines of their own below them ("no result", the section's grey;
// 6.9).
constexpr double kLegendLinesInFonts = 9.0;

}  // namespace

char const* ViewName(PlotView view) {
    switch (view) {
        case PlotView::Top:
            return "top";
        case PlotView::Front:
            return "front";
        case PlotView::Side:
            return "side";
        case PlotView::Iso:
            break;
    }
    return "iso";
}

char const* AxisName(int axis) {
    return axis == 1 ? "y" : axis == 2 ? "z" : "x";
}

PictureLayout LayoutFor(int width, int height, int bands) {
    PictureLayout layout;
    layout.width = width;
    layout.height = height;
    double const margin = Margin(width, height);
    layout.font = LegendFont(width, height);
    layout.title_font = std::clamp(std::min(height * 0.04, width * 0.03), 14.0, 60.0);
    // The title's line and two lines of subtitle.
    double const title_height = layout.title_font * (1.3 + 2 * 0.55 * 1.35);
    double const legend_width = std::max(kLegendWidthInFonts * layout.font, 0.18 * width);
    layout.title = {margin, margin, width - 2 * margin, title_height};
    layout.legend = {width - margin - legend_width, margin + title_height, legend_width,
                     height - 2 * margin - title_height};
    layout.plot = {margin, margin + title_height, width - legend_width - 3 * margin,
                   height - 2 * margin - title_height};
    layout.swatch =
        std::min(1.6 * layout.font,
                 (layout.legend.height - kLegendLinesInFonts * layout.font) / std::max(bands, 1));
    return layout;
}

std::string PictureSizeProblem(int width, int height, int bands) {
    std::string const size = std::to_string(width) + "x" + std::to_string(height);
    if (width > kMaxPictureSide || height > kMaxPictureSide)
        return "picture size " + size + " exceeds " + std::to_string(kMaxPictureSide) +
               " pixels a side";
    auto fits = [bands](int w, int h) {
        if (w <= 0 || h <= 0) return false;
        PictureLayout const l = LayoutFor(w, h, bands);
        return l.plot.width >= kMinPlotSide && l.plot.height >= kMinPlotSide &&
               l.swatch >= 0.9 * l.font;
    };
    if (fits(width, height)) return {};
    // The smallest square-ish sizes that fit, for the message.
    int w = std::max(width, 1), h = std::max(height, 1);
    while (w < kMaxPictureSide && !fits(w, std::max(h, kMaxPictureSide)))
        ++w;
    while (h < kMaxPictureSide && !fits(w, h))
        ++h;
    return "picture size " + size + " is too small for the plot beside a legend of " +
           std::to_string(bands) + " bands; at least " + std::to_string(w) + "x" +
           std::to_string(h) + " pixels";
}

}  // namespace vorn_plot
