// The thickness legend: 2 to 24 bands (12 by default) between a minimum and a maximum, their
// colours, and what counts as a value.
#pragma once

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

/// Colour of element nodes that carry no thickness (no valid result anywhere).
Rgb NoResultColour();

/// A value that stands for "no result": not a number, or zero of either sign, which is what an
/// element node without any valid result is given.
bool IsNoResult(double value);

/// Whether `value` is a result: finite and not "no result". Every writer and picture tests a
/// value with this.
bool HasValue(double value);

}  // namespace vorn_plot
