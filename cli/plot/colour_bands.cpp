// The thickness legend's bands and colours, and the band-exact splitting of triangles.
#include "plot/colour_bands.h"

#include <algorithm>
#include <cmath>

namespace vorn_plot {
namespace {

// Thick blue to thin red in twelve steps chosen so that neighbours differ clearly (CIEDE2000
// at least 15 between any two), none near the no-result grey, each still recognisable when
// shaded down to 70 % of its brightness.
constexpr std::array<Rgb, kBandCount> kPalette = {{{40, 0, 160},
                                                   {30, 70, 230},
                                                   {0, 140, 255},
                                                   {0, 210, 255},
                                                   {0, 190, 140},
                                                   {40, 170, 40},
                                                   {150, 215, 0},
                                                   {255, 250, 0},
                                                   {255, 200, 0},
                                                   {255, 140, 0},
                                                   {255, 60, 0},
                                                   {200, 0, 0}}};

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

Lab LabOf(Rgb c) {
    auto linear = [](unsigned char v) {
        double const u = v / 255.0;
        return u <= 0.04045 ? u / 12.92 : std::pow((u + 0.055) / 1.055, 2.4);
    };
    double const r = linear(c.r), g = linear(c.g), b = linear(c.b);
    double const x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
    double const y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    double const z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
    auto f = [](double t) {
        return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0;
    };
    return {116.0 * f(y) - 16.0, 500.0 * (f(x) - f(y)), 200.0 * (f(y) - f(z))};
}

double Ciede2000(Lab const& x, Lab const& y) {
    constexpr double kPi = 3.14159265358979323846;
    auto rad = [](double degrees) { return degrees * kPi / 180.0; };
    auto deg = [](double radians) { return radians * 180.0 / kPi; };
    auto pow7 = [](double v) { return std::pow(v, 7.0); };
    double const c_mean = (std::hypot(x.a, x.b) + std::hypot(y.a, y.b)) / 2.0;
    double const g = 0.5 * (1.0 - std::sqrt(pow7(c_mean) / (pow7(c_mean) + pow7(25.0))));
    double const a1 = (1.0 + g) * x.a, a2 = (1.0 + g) * y.a;
    double const c1 = std::hypot(a1, x.b), c2 = std::hypot(a2, y.b);
    auto hue = [&](double b, double a) {
        if (a == 0.0 && b == 0.0) return 0.0;
        double const h = deg(std::atan2(b, a));
        return h < 0.0 ? h + 360.0 : h;
    };
    double const h1 = hue(x.b, a1), h2 = hue(y.b, a2);
    double const dl = y.L - x.L, dc = c2 - c1;
    double dh = 0.0;
    if (c1 * c2 != 0.0) {
        dh = h2 - h1;
        if (dh > 180.0) dh -= 360.0;
        if (dh < -180.0) dh += 360.0;
    }
    double const d_big_h = 2.0 * std::sqrt(c1 * c2) * std::sin(rad(dh / 2.0));
    double const l_mean = (x.L + y.L) / 2.0, c_prime = (c1 + c2) / 2.0;
    double h_mean = h1 + h2;
    if (c1 * c2 != 0.0) {
        h_mean = std::fabs(h1 - h2) <= 180.0 ? (h1 + h2) / 2.0
                 : h1 + h2 < 360.0           ? (h1 + h2 + 360.0) / 2.0
                                             : (h1 + h2 - 360.0) / 2.0;
    }
    double const t = 1.0 - 0.17 * std::cos(rad(h_mean - 30.0)) + 0.24 * std::cos(rad(2 * h_mean)) +
                     0.32 * std::cos(rad(3 * h_mean + 6.0)) -
                     0.20 * std::cos(rad(4 * h_mean - 63.0));
    double const d_theta = 30.0 * std::exp(-std::pow((h_mean - 275.0) / 25.0, 2.0));
    double const rc = 2.0 * std::sqrt(pow7(c_prime) / (pow7(c_prime) + pow7(25.0)));
    double const sl =
        1.0 + 0.015 * std::pow(l_mean - 50.0, 2.0) / std::sqrt(20.0 + std::pow(l_mean - 50.0, 2.0));
    double const sc = 1.0 + 0.045 * c_prime;
    double const sh = 1.0 + 0.015 * c_prime * t;
    double const rt = -std::sin(rad(2.0 * d_theta)) * rc;
    return std::sqrt(std::pow(dl / sl, 2.0) + std::pow(dc / sc, 2.0) + std::pow(d_big_h / sh, 2.0) +
                     rt * (dc / sc) * (d_big_h / sh));
}

bool HasValue(double value) {
    return !IsNoResult(value) && std::isfinite(value);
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

}  // namespace vorn_plot
