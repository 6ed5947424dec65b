// The thickness legend: 2 to 24 bands (12 by default) between a minimum and a maximum, their
// colours, and what counts as a value.
#pragma once

#include <array>
#include <vector>

namespace vorn_plot {

/// Bands of a thickness legend by default, as the range mesh counts its ranges.
constexpr int kBandCount = 12;
/// The most bands a legend has: beyond this neighbouring colours cannot be told apart.
constexpr int kMaxBandCount = 24;

struct Rgb {
    unsigned char r = 0, g = 0, b = 0;
};

inline bool operator==(Rgb a, Rgb b) {
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

/// Band 0 holds the thickest values (the top of the legend), band 11 the thinnest, so that the
/// range mesh's last ranges are the thinnest walls. Every band has the same width.
struct Legend {
    double min = 0.0;
    double max = 1.0;
    int bands = kBandCount;  ///< 2 to kMaxBandCount
};

/// A legend of `bands` bands (clamped to 2 to kMaxBandCount) from `min` to `max`; when they are
/// equal, not in order or not finite it is widened around them so that every band has a width.
Legend MakeLegend(double min, double max, int bands = kBandCount);

double BandWidth(Legend const& legend);
/// Lower and upper limit of band `band` (0 to bands - 1).
double BandLower(Legend const& legend, int band);
double BandUpper(Legend const& legend, int band);

/// The band of `value`; values beyond the legend's ends fall into the end bands.
int BandOf(Legend const& legend, double value);

/// The flat colour of band `band` of `bands` (0 to bands - 1): blue for the thickest, red for
/// the thinnest.
Rgb BandColour(int band, int bands = kBandCount);

/// A colour in CIELAB (D65).
struct Lab {
    double L = 0, a = 0, b = 0;
};

/// The sRGB colour `c` in CIELAB.
Lab LabOf(Rgb c);

/// The CIEDE2000 colour difference; about 2 is just noticeable, above 10 clearly different.
double Ciede2000(Lab const& x, Lab const& y);

/// Colour of element nodes that carry no thickness (no valid result anywhere).
Rgb NoResultColour();

/// A value that stands for "no result": not a number, or zero of either sign, which is what an
/// element node without any valid result is given.
bool IsNoResult(double value);

/// Whether `value` is a result: finite and not "no result". Every writer and picture tests a
/// value with this.
bool HasValue(double value);

struct Point2 {
    double x = 0.0, y = 0.0;
};

/// One piece of a triangle that lies within a single band: a convex polygon of 3 to 5 corners.
struct BandPiece {
    int band = 0;
    int corner_count = 0;
    std::array<Point2, 5> corners;
};

/// Splits the triangle `corners` with the values `values` at its corners into the pieces that
/// lie within one band each, cut along the iso-lines of the linearly interpolated value at the
/// band limits. Appends the pieces to `pieces` from the thickest band to the thinnest; pieces of
/// no area are left out. Values must be finite.
void SplitTriangleByBands(std::array<Point2, 3> const& corners, std::array<double, 3> const& values,
                          Legend const& legend, std::vector<BandPiece>& pieces);

/// Area of a piece (positive whatever its orientation).
double PieceArea(BandPiece const& piece);

}  // namespace vorn_plot
