// Where a picture looks from: a parallel projection of the part onto the raster, its depth and
// the light over the viewer's shoulder, and the small vector arithmetic they need.
#pragma once

#include <vector>

#include "plot/display_snapshot.h"
#include "plot/pictures/plot_pictures.h"

namespace vorn_plot {

/// A point on the raster, in raster pixels from its top left corner.
struct Point2 {
    double x = 0.0, y = 0.0;
};

Point3 Normalised(Point3 v);
double Dot(Point3 const& a, Point3 const& b);
Point3 Cross(Point3 const& a, Point3 const& b);

/// A parallel projection: screen right, screen up, towards the eye; raster pixels from the top
/// left corner of the plot, `factor` raster pixels to a picture pixel.
struct View {
    Point3 right, up, toward;
    double scale = 1, centre_u = 0, centre_v = 0, centre_x = 0, centre_y = 0;
    double factor = 1;
    double depth_extent = 1;  ///< of the scene along `toward`

    Point2 Project(Point3 const& p) const {
        return {centre_x + (Dot(p, right) - centre_u) * scale,
                centre_y - (Dot(p, up) - centre_v) * scale};
    }
    double Depth(Point3 const& p) const { return Dot(p, toward); }
};

/// The view from `direction` that fits every point of `meshes` into a raster of `raster_width` x
/// `raster_height` pixels with a small margin.
View ViewOf(PlotView direction, std::vector<DisplayMesh const*> const& meshes, int raster_width,
            int raster_height, double factor);

/// The direction of the light: from over the viewer's left shoulder.
Point3 LightOf(View const& view);

}  // namespace vorn_plot
