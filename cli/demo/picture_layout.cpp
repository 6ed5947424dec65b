// Where the title, the plot and the legend go in a picture of a given size.
#include <algorithm>

#include "plot_pictures.h"

namespace vorn_demo {

// Iso leaves the switch and shares the final return, so a value outside the four enumerators also
// yields "iso".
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

// At 1600 by 1000 the margin is 20, the legend 320 wide and the title 90 high. The plot then spans
// x 20 to 1240 and the legend 1260 to 1580, both from y 110 to 980. The plot's width gives up
// three margins: left, right and the gap between.
PictureLayout LayoutFor(int width, int height) {
    PictureLayout layout;
    layout.width = width;
    layout.height = height;
    double const margin = std::max(6.0, 0.02 * std::min(width, height));
    double const legend_width = std::max(150.0, 0.2 * width);
    double const title_height = std::max(28.0, 0.09 * height);
    layout.title = {margin, margin, width - 2 * margin, title_height};
    layout.legend = {width - margin - legend_width, margin + title_height, legend_width,
                     height - 2 * margin - title_height};
    layout.plot = {margin, margin + title_height, width - legend_width - 3 * margin,
                   height - 2 * margin - title_height};
    return layout;
}

}  // namespace vorn_demo
