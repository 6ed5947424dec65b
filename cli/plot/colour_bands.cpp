// The thickness legend's bands and colours, and what counts as a value.
#include "plot/colour_bands.h"

#include <algorithm>
#include <array>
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

bool HasValue(double value) {
    return !IsNoResult(value) && std::isfinite(value);
}

Rgb NoResultColour() {
    return {150, 150, 150};
}

bool IsNoResult(double value) {
    return std::isnan(value) || value == 0.0;
}

}  // namespace vorn_plot
