// The directions the pictures' four views look along, which the pictures, the page and the gmsh
// option file share.
#include <cmath>

#include "plot/pictures/plot_pictures.h"

namespace vorn_plot {

ViewAxes AxesOf(PlotView view) {
    switch (view) {
        case PlotView::Top:
            return {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        case PlotView::Front:
            return {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}};
        case PlotView::Side:
            return {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
        case PlotView::Iso:
            break;
    }
    // From above the +x, -y corner; up is +z as seen from there.
    double const r2 = std::sqrt(2.0), r3 = std::sqrt(3.0), r6 = std::sqrt(6.0);
    return {{1 / r2, 1 / r2, 0}, {-1 / r6, 1 / r6, 2 / r6}, {1 / r3, -1 / r3, 1 / r3}};
}

}  // namespace vorn_plot
