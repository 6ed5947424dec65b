// Filling triangles and drawing lines into the pictures' raster.
#include "plot/pictures/rasteriser.h"

#include <algorithm>
#include <cmath>

namespace vorn_plot {

// The corners of half `half` of an element, as positions in its node list.
std::array<int, 3> HalfCorners(int node_count, int half) {
    // A quadrilateral is split along its diagonal from corner 0 to corner 2. A triangle gives the
    // same corners for either half.
    if (node_count == 3 || half == 0) return {0, 1, 2};
    return {0, 2, 3};
}

// The light comes from over the viewer's left shoulder. Shading only darkens, from full
// brightness facing the light to kAmbient of it edge-on, so every band keeps its hue.
constexpr double kAmbient = 0.7;

double ShadeOf(std::array<Point3, 3> const& p, Point3 const& light) {
    Point3 const a = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
    Point3 const b = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
    Point3 const n = Cross(a, b);
    // The cross product's length divides out below, so the triangle's size does not affect its
    // brightness; light must have unit length for the range to hold. A normal 60 degrees from the
    // light gives 0.7 + 0.3 * 0.5 = 0.85.
    double const length = std::sqrt(Dot(n, n));
    // A triangle without area has no normal and stays at full brightness; the negated test catches
    // NaN as well.
    if (!(length > 0)) return 1.0;
    // Either side of a surface may face the viewer.
    return kAmbient + (1.0 - kAmbient) * std::fabs(Dot(n, light)) / length;
}

Rgb Shaded(Rgb c, double shade) {
    auto s = [shade](unsigned char v) {
        return static_cast<unsigned char>(std::lround(std::clamp(v * shade, 0.0, 255.0)));
    };
    return {s(c.r), s(c.g), s(c.b)};
}

void RasteriseTriangle(Raster& raster, std::array<Point2, 3> const& c,
                       std::array<double, 3> const& z, std::array<double, 3> const& v,
                       Fill const& fill, Rows rows) {
    // Twice the signed area. Dividing the weights by it makes them positive inside for either
    // winding, so triangles facing away are filled too.
    double const area =
        (c[1].x - c[0].x) * (c[2].y - c[0].y) - (c[2].x - c[0].x) * (c[1].y - c[0].y);
    if (!(std::fabs(area) > 1e-12)) return;
    // The bounding box is cut to the raster and to the given rows, so a thread writes no pixel
    // outside its band. Rounding outwards is harmless because each pixel is tested below.
    int const x0 = std::max(0, static_cast<int>(std::floor(std::min({c[0].x, c[1].x, c[2].x}))));
    int const x1 =
        std::min(raster.width - 1, static_cast<int>(std::ceil(std::max({c[0].x, c[1].x, c[2].x}))));
    int const y0 =
        std::max({0, rows.begin, static_cast<int>(std::floor(std::min({c[0].y, c[1].y, c[2].y})))});
    int const y1 = std::min({raster.height - 1, rows.end - 1,
                             static_cast<int>(std::ceil(std::max({c[0].y, c[1].y, c[2].y})))});
    Rgb const flat = Shaded(fill.flat, fill.shade);
    int shaded_band = -1;
    Rgb shaded{};
    for (int y = y0; y <= y1; ++y) {
        double const py = y + 0.5;
        for (int x = x0; x <= x1; ++x) {
            double const px = x + 0.5;
            // Barycentric weights of the pixel's centre. For corners (0,0), (4,0), (0,4) and pixel
            // (0,0), area is 16 and the weights are 12/16 = 0.75, 2/16 = 0.125 and the remaining
            // 0.125.
            double const w0 =
                ((c[1].x - px) * (c[2].y - py) - (c[2].x - px) * (c[1].y - py)) / area;
            double const w1 =
                ((c[2].x - px) * (c[0].y - py) - (c[0].x - px) * (c[2].y - py)) / area;
            double const w2 = 1.0 - w0 - w1;
            // Centres exactly on an edge count as inside, so neighbouring triangles leave no gap
            // along a shared edge.
            if (w0 < 0 || w1 < 0 || w2 < 0) continue;
            if (fill.clipped && w0 * fill.beyond[0] + w1 * fill.beyond[1] + w2 * fill.beyond[2] > 0)
                continue;
            std::size_t const at = static_cast<std::size_t>(y) * raster.width + x;
            auto const depth = static_cast<float>(w0 * z[0] + w1 * z[1] + w2 * z[2] + fill.bias);
            // Larger depths are nearer. On a tie the earlier triangle stays, so drawing order
            // matters at equal depth.
            if (!(depth > raster.depth[at])) continue;
            raster.depth[at] = depth;
            raster.owner[at] = fill.mesh;
            if (fill.legend == nullptr) {
                raster.colour[at] = flat;
                continue;
            }
            double const value = w0 * v[0] + w1 * v[1] + w2 * v[2];
            // The band is picked from the value at each pixel, not by blending corner colours, so
            // bands meet in sharp lines inside a triangle.
            int const band = BandOf(*fill.legend, value);
            // Neighbouring pixels mostly fall into one band: its shaded colour is kept.
            if (band != shaded_band) {
                shaded_band = band;
                shaded = Shaded(BandColour(band, fill.legend->bands), fill.shade);
            }
            raster.colour[at] = shaded;
        }
    }
}

// Stamps a disc of radius half_width at points along the line. Depth and owner are read but not
// written, so the triangles must already be drawn.
void RasteriseLine(Raster& raster, Point2 a, Point2 b, double za, double zb, double half_width,
                   double tolerance, std::uint16_t mesh, Rows rows) {
    double const reach_y = std::ceil(half_width) + 1.0;
    if (std::max(a.y, b.y) + reach_y < rows.begin || std::min(a.y, b.y) - reach_y >= rows.end)
        return;  // no pixel of it lies in these rows
    double const length = std::hypot(b.x - a.x, b.y - a.y);
    // Stamps lie at most half a pixel apart: a length of 10 gives 20 steps. At least one step
    // keeps the division by steps valid for a line of zero length.
    int const steps = std::max(1, static_cast<int>(std::ceil(length * 2)));
    int const reach = static_cast<int>(std::ceil(half_width));
    Rgb const ink{38, 38, 38};
    for (int i = 0; i <= steps; ++i) {
        double const t = double(i) / steps;
        double const x = a.x + t * (b.x - a.x), y = a.y + t * (b.y - a.y);
        double const z = za + t * (zb - za);
        for (int dy = -reach; dy <= reach; ++dy) {
            for (int dx = -reach; dx <= reach; ++dx) {
                int const px = static_cast<int>(std::floor(x)) + dx;
                int const py = static_cast<int>(std::floor(y)) + dy;
                if (px < 0 || py < 0 || px >= raster.width || py >= raster.height) continue;
                if (py < rows.begin || py >= rows.end) continue;
                if (std::hypot(px + 0.5 - x, py + 0.5 - y) > half_width) continue;
                std::size_t const at = static_cast<std::size_t>(py) * raster.width + px;
                // The tolerance lets a line lying on its own surface survive rounding in the
                // depths; an empty pixel holds -inf and passes.
                if (z + tolerance < raster.depth[at]) continue;
                if (raster.owner[at] != mesh && raster.owner[at] != Raster::kNone) continue;
                raster.colour[at] = ink;
            }
        }
    }
}

}  // namespace vorn_plot
