// The pictures' raster: a colour and depth buffer, triangles filled in band colours or one colour
// under flat shading, and lines drawn where their mesh is what shows.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include "plot/colour_bands.h"
#include "plot/pictures/camera.h"

namespace vorn_plot {

/// The corners of half `half` of an element, as positions in its node list.
std::array<int, 3> HalfCorners(int node_count, int half);

/// The brightness of a triangle `p` lit from `light`: from 1 facing the light (either side) to
/// 0.7 edge-on; shading only darkens, so every band keeps its hue.
double ShadeOf(std::array<Point3, 3> const& p, Point3 const& light);

/// `c` darkened by `shade`.
Rgb Shaded(Rgb c, double shade);

// A colour and depth buffer over the plot, `factor` times its size.
struct Raster {
    int width = 0, height = 0;
    std::vector<Rgb> colour;
    std::vector<float> depth;          // towards the viewer; -inf where nothing is drawn
    std::vector<std::uint16_t> owner;  // the mesh drawn there; kNone where nothing is

    static constexpr std::uint16_t kNone = 0xFFFF;

    Raster(int w, int h)
        : width(w),
          height(h),
          colour(static_cast<std::size_t>(w) * h, Rgb{255, 255, 255}),
          depth(static_cast<std::size_t>(w) * h, -std::numeric_limits<float>::infinity()),
          owner(static_cast<std::size_t>(w) * h, kNone) {}
};

// How one triangle is filled: by its interpolated value in band colours, or in one colour.
struct Fill {
    Legend const* legend = nullptr;  // null: `flat` everywhere
    Rgb flat{};
    double shade = 1.0;
    double bias = 0.0;  // added to its depth: a mesh lying on another wins over it
    std::uint16_t mesh = 0;
    // With a section: each corner's signed distance beyond the plane; where the value
    // interpolated across the triangle is above 0, nothing is drawn.
    bool clipped = false;
    std::array<double, 3> beyond{};
};

/// Rows `begin` to `end` (not included) of a raster: one horizontal band, drawn on a thread of its
/// own. Every pixel depends only on what is drawn into its own row, so bands drawn apart give the
/// pixels of the whole raster drawn at once.
struct Rows {
    int begin = 0;
    int end = std::numeric_limits<int>::max();
};

/// Fills triangle `c` (raster positions) with depths `z` and values `v` at its corners where it
/// lies nearer than what the raster holds and, with `fill.clipped`, before the section plane, in
/// the rows `rows` only.
void RasteriseTriangle(Raster& raster, std::array<Point2, 3> const& c,
                       std::array<double, 3> const& z, std::array<double, 3> const& v,
                       Fill const& fill, Rows rows = {});

// A border of mesh `mesh`, drawn where that mesh itself is what shows (or nothing does): a
// crease seen through a surface that lies at the same depth, as a rib's end on a wall seen from
// outside, stays hidden.
// Only the rows `rows` are drawn.
void RasteriseLine(Raster& raster, Point2 a, Point2 b, double za, double zb, double half_width,
                   double tolerance, std::uint16_t mesh, Rows rows = {});

}  // namespace vorn_plot
