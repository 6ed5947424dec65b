// The thickness legend's bands and colours, and the band-exact splitting of triangles.
#include "colour_bands.h"

#include <algorithm>
#include <cmath>

namespace vorn_demo {
namespace {

// A rainbow from blue (thick) to red (thin) in twelve steps of equal hue.
constexpr std::array<Rgb, kBandCount> kPalette = {{{0, 0, 255},
                                                   {0, 93, 255},
                                                   {0, 185, 255},
                                                   {0, 255, 232},
                                                   {0, 255, 139},
                                                   {0, 255, 46},
                                                   {46, 255, 0},
                                                   {139, 255, 0},
                                                   {232, 255, 0},
                                                   {255, 185, 0},
                                                   {255, 93, 0},
                                                   {255, 0, 0}}};

// A polygon with a value at every corner, as it is clipped band by band.
struct ValuedPolygon {
    int count = 0;
    std::array<Point2, 5> corners;
    std::array<double, 5> values;
};

// Keeps the part of `in` where sign * (value - limit) >= 0. A convex polygon cut by one straight
// iso-line stays convex and gains at most one corner; a triangle cut by two parallel ones has at
// most five.
ValuedPolygon ClipAtLimit(ValuedPolygon const& in, double limit, double sign) {
    ValuedPolygon out;
    for (int i = 0; i < in.count; ++i) {
        int const j = (i + 1) % in.count;
        double const di = sign * (in.values[i] - limit);
        double const dj = sign * (in.values[j] - limit);
        if (di >= 0.0 && out.count < 5) {
            out.corners[out.count] = in.corners[i];
            out.values[out.count] = in.values[i];
            ++out.count;
        }
        if ((di > 0.0 && dj < 0.0) || (di < 0.0 && dj > 0.0)) {
            double const t = di / (di - dj);
            Point2 const a = in.corners[i];
            Point2 const b = in.corners[j];
            if (out.count < 5) {
                out.corners[out.count] = {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
                out.values[out.count] = limit;
                ++out.count;
            }
        }
    }
    return out;
}

double PolygonArea(int count, std::array<Point2, 5> const& corners) {
    double twice = 0.0;
    for (int i = 0; i < count; ++i) {
        Point2 const a = corners[i];
        Point2 const b = corners[(i + 1) % count];
        twice += a.x * b.y - b.x * a.y;
    }
    return std::fabs(twice) / 2.0;
}

}  // namespace

Legend MakeLegend(double min, double max, int bands) {
    bands = std::clamp(bands, 2, kMaxBandCount);
    if (!(max > min) || !std::isfinite(min) || !std::isfinite(max)) {
        double const middle = std::isfinite(min) ? min : std::isfinite(max) ? max : 0.0;
        double const half = std::max(std::fabs(middle) * 0.05, 0.5);
        return {middle - half, middle + half, bands};
    }
    return {min, max, bands};
}

double BandWidth(Legend const& legend) {
    return (legend.max - legend.min) / legend.bands;
}

double BandLower(Legend const& legend, int band) {
    if (band == legend.bands - 1) return legend.min;
    return legend.max - (band + 1) * BandWidth(legend);
}

double BandUpper(Legend const& legend, int band) {
    if (band == 0) return legend.max;
    return legend.max - band * BandWidth(legend);
}

int BandOf(Legend const& legend, double value) {
    double const position = (legend.max - value) / BandWidth(legend);
    if (!(position > 0.0)) return 0;
    if (position >= legend.bands) return legend.bands - 1;
    int band = static_cast<int>(position);
    // A value on a limit belongs to the band whose clipping keeps it: the thicker one.
    if (band > 0 && value >= BandLower(legend, band - 1)) --band;
    return band;
}

Rgb BandColour(int band, int bands) {
    if (bands == kBandCount)
        return kPalette[static_cast<std::size_t>(std::clamp(band, 0, kBandCount - 1))];
    // Other counts take evenly spaced colours along the same path.
    bands = std::clamp(bands, 2, kMaxBandCount);
    double const at = double(std::clamp(band, 0, bands - 1)) * (kBandCount - 1) / (bands - 1);
    int const low = std::min(static_cast<int>(at), kBandCount - 2);
    double const t = at - low;
    Rgb const a = kPalette[static_cast<std::size_t>(low)];
    Rgb const b = kPalette[static_cast<std::size_t>(low + 1)];
    auto mix = [t](unsigned char x, unsigned char y) {
        return static_cast<unsigned char>(std::lround(x + t * (y - x)));
    };
    return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b)};
}

Rgb NoResultColour() {
    return {150, 150, 150};
}

bool IsNoResult(double value) {
    return std::isnan(value) || value == 0.0;
}

void SplitTriangleByBands(std::array<Point2, 3> const& corners, std::array<double, 3> const& values,
                          Legend const& legend, std::vector<BandPiece>& pieces) {
    double const low = std::min({values[0], values[1], values[2]});
    double const high = std::max({values[0], values[1], values[2]});
    int const first = BandOf(legend, high);
    int const last = BandOf(legend, low);

    ValuedPolygon triangle;
    triangle.count = 3;
    for (int i = 0; i < 3; ++i) {
        triangle.corners[i] = corners[i];
        triangle.values[i] = values[i];
    }
    for (int band = first; band <= last; ++band) {
        ValuedPolygon piece = triangle;
        // The end bands are open, so that values beyond the legend keep its end colours.
        if (band > 0) piece = ClipAtLimit(piece, BandUpper(legend, band), -1.0);
        if (band < legend.bands - 1 && piece.count >= 3)
            piece = ClipAtLimit(piece, BandLower(legend, band), 1.0);
        if (piece.count < 3 || !(PolygonArea(piece.count, piece.corners) > 0.0)) continue;
        BandPiece out;
        out.band = band;
        out.corner_count = piece.count;
        out.corners = piece.corners;
        pieces.push_back(out);
    }
}

double PieceArea(BandPiece const& piece) {
    return PolygonArea(piece.corner_count, piece.corners);
}

}  // namespace vorn_demo
