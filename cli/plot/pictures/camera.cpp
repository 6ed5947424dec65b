// The pictures' projection, fitted to the part, and its light.
#include "plot/pictures/camera.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorn_plot {

// Fits a parallel projection to the meshes' points and derives the light from the same axes.
// ViewOf measures the points along the three axes with Dot, then sets the scale and centres that
// View::Project uses. LightOf needs a view whose axes are already set. Normalised divides by the
// length unchecked, so its vector must not be zero.
Point3 Normalised(Point3 v) {
    double const length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return {v[0] / length, v[1] / length, v[2] / length};
}

double Dot(Point3 const& a, Point3 const& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Point3 Cross(Point3 const& a, Point3 const& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

View ViewOf(PlotView direction, std::vector<DisplayMesh const*> const& meshes, int raster_width,
            int raster_height, double factor) {
    View view;
    view.factor = factor;
    ViewAxes const axes = AxesOf(direction);
    view.right = axes.right;
    view.up = axes.up;
    view.toward = axes.toward;
    // The limits start inverted, so the first point sets both ends and a scene without points
    // stays recognisable below.
    double umin = std::numeric_limits<double>::max(), umax = -umin;
    double vmin = umin, vmax = -umin, dmin = umin, dmax = -umin;
    for (DisplayMesh const* mesh : meshes) {
        for (Point3 const& p : mesh->points) {
            double const u = Dot(p, view.right), v = Dot(p, view.up), d = Dot(p, view.toward);
            umin = std::min(umin, u);
            umax = std::max(umax, u);
            vmin = std::min(vmin, v);
            vmax = std::max(vmax, v);
            dmin = std::min(dmin, d);
            dmax = std::max(dmax, d);
        }
    }
    view.centre_x = raster_width / 2.0;
    view.centre_y = raster_height / 2.0;
    if (!(umax >= umin) || !(vmax >= vmin)) return view;
    double const span = std::max({umax - umin, vmax - vmin, 1e-9});
    // A flat part seen head-on has no depth of its own; the span keeps the extent above zero.
    view.depth_extent = std::max(dmax - dmin, span);
    // The tighter direction decides: 200 x 100 on a 1000 x 800 raster gives min(5, 8) * 0.94 =
    // 4.7, filling 940 pixels of the width.
    view.scale = 0.94 * std::min(raster_width / std::max(umax - umin, span * 1e-3),
                                 raster_height / std::max(vmax - vmin, span * 1e-3));
    view.centre_u = (umin + umax) / 2;
    view.centre_v = (vmin + vmax) / 2;
    return view;
}

Point3 LightOf(View const& view) {
    Point3 const d = {view.toward[0] + 0.45 * view.up[0] - 0.35 * view.right[0],
                      view.toward[1] + 0.45 * view.up[1] - 0.35 * view.right[1],
                      view.toward[2] + 0.45 * view.up[2] - 0.35 * view.right[2]};
    return Normalised(d);
}

}  // namespace vorn_plot
