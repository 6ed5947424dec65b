// Tests of the thickness legend: band limits, band lookup, what counts as no result, and colours
// that neighbouring bands and the no-result grey tell apart (CIEDE2000, written here for it).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "plot/colour_bands.h"
#include "plot/pictures/plot_pictures.h"

namespace {

using vorn_plot::BandLower;
using vorn_plot::BandOf;
using vorn_plot::BandUpper;
using vorn_plot::kBandCount;
using vorn_plot::Legend;

// A colour in CIELAB (D65).
struct Lab {
    // L runs from 0 for black to 100 for white; a and b are 0 for a neutral grey and grow in size
    // with the colour's strength.
    double L = 0, a = 0, b = 0;
};

// The sRGB colour `c` in CIELAB.
Lab LabOf(vorn_plot::Rgb c) {
    // Undoes the sRGB transfer curve, because the matrix below holds for linear light only. The
    // curve starts as a straight line: a channel of 10 is 10 / 255 = 0.0392, below 0.04045, and so
    // is divided by 12.92.
    auto linear = [](unsigned char v) {
        double const u = v / 255.0;
        return u <= 0.04045 ? u / 12.92 : std::pow((u + 0.055) / 1.055, 2.4);
    };
    double const r = linear(c.r), g = linear(c.g), b = linear(c.b);
    // Dividing by the white point brings white to about 1 on each axis: 0.4124 + 0.3576 + 0.1805 =
    // 0.9505, over 0.95047.
    double const x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
    double const y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    double const z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
    // A cube root, with a straight line near zero where the root would be too steep. For black, t
    // = 0 gives 16 / 116, and the lightness becomes 116 * 16 / 116 - 16 = 0.
    auto f = [](double t) {
        return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0;
    };
    return {116.0 * f(y) - 16.0, 500.0 * (f(x) - f(y)), 200.0 * (f(y) - f(z))};
}

// The CIEDE2000 difference with its three parametric factors at 1. Lightness, chroma and hue
// differences are found separately, each is divided by a weight that depends on the pair's means,
// and a last term couples chroma with hue. The result does not depend on the order of the two
// colours.
double Ciede2000(Lab const& x, Lab const& y) {
    constexpr double kPi = 3.14159265358979323846;
    auto rad = [](double degrees) { return degrees * kPi / 180.0; };
    auto deg = [](double radians) { return radians * 180.0 / kPi; };
    auto pow7 = [](double v) { return std::pow(v, 7.0); };
    double const c_mean = (std::hypot(x.a, x.b) + std::hypot(y.a, y.b)) / 2.0;
    // Stretches the a axis for weak colours: g is 0.5 at a mean chroma of 0 and falls towards 0
    // well above 25.
    double const g = 0.5 * (1.0 - std::sqrt(pow7(c_mean) / (pow7(c_mean) + pow7(25.0))));
    double const a1 = (1.0 + g) * x.a, a2 = (1.0 + g) * y.a;
    double const c1 = std::hypot(a1, x.b), c2 = std::hypot(a2, y.b);
    // atan2 answers from -180 to 180 degrees while the formulas below expect 0 to 360, so -90
    // becomes 270. A neutral colour has no hue and gets 0.
    auto hue = [&](double b, double a) {
        if (a == 0.0 && b == 0.0) return 0.0;
        double const h = deg(std::atan2(b, a));
        return h < 0.0 ? h + 360.0 : h;
    };
    double const h1 = hue(x.b, a1), h2 = hue(y.b, a2);
    double const dl = y.L - x.L, dc = c2 - c1;
    double dh = 0.0;
    // Hue is a circle, so the difference takes the shorter way round: from 350 to 10 is -340,
    // which becomes 20. With a neutral colour in the pair it stays 0.
    if (c1 * c2 != 0.0) {
        dh = h2 - h1;
        if (dh > 180.0) dh -= 360.0;
        if (dh < -180.0) dh += 360.0;
    }
    double const d_big_h = 2.0 * std::sqrt(c1 * c2) * std::sin(rad(dh / 2.0));
    double const l_mean = (x.L + y.L) / 2.0, c_prime = (c1 + c2) / 2.0;
    double h_mean = h1 + h2;
    // The mean hue must lie on the shorter arc too. For 350 and 10 the gap is 340 and the sum 360,
    // so the last branch gives 0 rather than 180. When one colour is neutral its hue is 0, and the
    // plain sum is already the other colour's hue.
    if (c1 * c2 != 0.0) {
        h_mean = std::fabs(h1 - h2) <= 180.0 ? (h1 + h2) / 2.0
                 : h1 + h2 < 360.0           ? (h1 + h2 + 360.0) / 2.0
                                             : (h1 + h2 - 360.0) / 2.0;
    }
    double const t = 1.0 - 0.17 * std::cos(rad(h_mean - 30.0)) + 0.24 * std::cos(rad(2 * h_mean)) +
                     0.32 * std::cos(rad(3 * h_mean + 6.0)) -
                     0.20 * std::cos(rad(4 * h_mean - 63.0));
    // Peaks at 30 degrees for a mean hue of 275, among the blues, and fades quickly on either
    // side, so the coupling term hardly counts for other hues.
    double const d_theta = 30.0 * std::exp(-std::pow((h_mean - 275.0) / 25.0, 2.0));
    double const rc = 2.0 * std::sqrt(pow7(c_prime) / (pow7(c_prime) + pow7(25.0)));
    double const sl =
        1.0 + 0.015 * std::pow(l_mean - 50.0, 2.0) / std::sqrt(20.0 + std::pow(l_mean - 50.0, 2.0));
    double const sc = 1.0 + 0.045 * c_prime;
    double const sh = 1.0 + 0.015 * c_prime * t;
    double const rt = -std::sin(rad(2.0 * d_theta)) * rc;
    // rt is zero or negative, so the last term lowers the sum when chroma and hue differ in the
    // same direction and raises it when they differ in opposite ones.
    return std::sqrt(std::pow(dl / sl, 2.0) + std::pow(dc / sc, 2.0) + std::pow(d_big_h / sh, 2.0) +
                     rt * (dc / sc) * (d_big_h / sh));
}

// 4.5 - 0.9 = 3.6 over twelve bands. Band 0 is the thickest, from 4.5 down to 4.2, and band 11
// runs from 1.2 down to 0.9.
Legend const kLegend = vorn_plot::MakeLegend(0.9, 4.5);  // bands of 0.3

TEST(LegendTest, BandsTileTheLegendFromThickToThin) {
    EXPECT_DOUBLE_EQ(BandUpper(kLegend, 0), 4.5);
    EXPECT_DOUBLE_EQ(BandLower(kLegend, kBandCount - 1), 0.9);
    for (int band = 0; band + 1 < kBandCount; ++band) {
        SCOPED_TRACE("band " + std::to_string(band));
        // Exact equality on purpose: the shared limit must be the same double from both sides, or
        // a value beside it could fall into both bands or neither.
        EXPECT_EQ(BandLower(kLegend, band), BandUpper(kLegend, band + 1));
        EXPECT_NEAR(BandUpper(kLegend, band) - BandLower(kLegend, band), 0.3, 1e-12);
    }
}

TEST(LegendTest, ValuesFallIntoTheirBandAndBeyondTheEndsIntoTheEndBands) {
    struct Case {
        double value;
        int band;
    };
    // 2.0 lies (4.5 - 2.0) / 0.3 = 8.33 widths below the top, hence band 8. Values past an end are
    // clamped. 0.0 gets band 11 like any low value, so telling a missing result apart is left to
    // IsNoResult.
    for (Case const c : {Case{4.5, 0}, Case{4.4, 0}, Case{4.1, 1}, Case{2.0, 8}, Case{0.95, 11},
                         Case{0.9, 11}, Case{9.0, 0}, Case{-3.0, 11}, Case{0.0, 11}}) {
        SCOPED_TRACE("value " + std::to_string(c.value));
        EXPECT_EQ(BandOf(kLegend, c.value), c.band);
    }
    // A value on a limit goes to the thicker band, whose piece keeps it.
    EXPECT_EQ(BandOf(kLegend, BandLower(kLegend, 4)), 4);
}

TEST(LegendTest, AnEmptyValueRangeIsWidenedSoThatBandsHaveAWidth) {
    // Equal limits would make each band 0 wide. The checks ask for room on both sides of 2.0 but
    // leave its amount open.
    Legend const legend = vorn_plot::MakeLegend(2.0, 2.0);
    EXPECT_LT(legend.min, 2.0);
    EXPECT_GT(legend.max, 2.0);
    EXPECT_GT(vorn_plot::BandWidth(legend), 0.0);
}

TEST(LegendTest, ColoursAreDistinctAndNoneIsTheNoResultGreyOrWhite) {
    std::set<std::array<int, 3>> seen;
    for (int band = 0; band < kBandCount; ++band) {
        vorn_plot::Rgb const c = vorn_plot::BandColour(band);
        // A set drops duplicates, so its size reaches the band count only when no two bands share
        // a colour.
        seen.insert({c.r, c.g, c.b});
        EXPECT_FALSE(c == vorn_plot::NoResultColour()) << "band " << band;
        EXPECT_FALSE(c == (vorn_plot::Rgb{255, 255, 255})) << "band " << band;
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kBandCount));
}

// Pairs from Sharma, Wu and Dalal's test data for CIEDE2000, with their published differences.
TEST(ColourDifferenceTest, MatchesPublishedCiede2000Pairs) {
    struct Case {
        Lab x, y;
        double difference;
    };
    // The first two pairs are blues, where the coupling of chroma and hue acts; the third is a
    // large difference, the fourth lies close to grey and the last is nearly black. The tolerance
    // matches the four decimals of the expected numbers.
    for (Case const& c : {Case{{50.0, 2.6772, -79.7751}, {50.0, 0.0, -82.7485}, 2.0425},
                          Case{{50.0, -1.3802, -84.2814}, {50.0, 0.0, -82.7485}, 1.0},
                          Case{{50.0, 2.5, 0.0}, {73.0, 25.0, -18.0}, 27.1492},
                          Case{{50.0, 2.5, 0.0}, {50.0, 0.0, -2.5}, 4.3065},
                          Case{{2.0776, 0.0795, -1.135}, {0.9033, -0.0636, -0.5514}, 0.9082}}) {
        SCOPED_TRACE(std::to_string(c.difference));
        EXPECT_NEAR(Ciede2000(c.x, c.y), c.difference, 1e-4);
        EXPECT_NEAR(Ciede2000(c.y, c.x), c.difference, 1e-4);
    }
}

// Neighbouring bands must be told apart at a glance, and none mistaken for "no result".
TEST(LegendTest, NeighbouringBandColoursAreClearlyDifferent) {
    struct Case {
        int bands;
        double least;  // CIEDE2000 between neighbours
    };
    // With 24 bands the neighbours may lie closer together, 5 instead of 15, while the distance of
    // more than 20 from the grey is asked for at each count.
    for (Case const c : {Case{kBandCount, 15.0}, Case{2, 15.0}, Case{6, 15.0}, Case{24, 5.0}}) {
        SCOPED_TRACE(std::to_string(c.bands) + " bands");
        for (int band = 0; band < c.bands; ++band) {
            Lab const here = LabOf(vorn_plot::BandColour(band, c.bands));
            EXPECT_GT(Ciede2000(here, LabOf(vorn_plot::NoResultColour())), 20.0) << "band " << band;
            // The last band has no neighbour after it, but its distance from the grey has been
            // checked by now.
            if (band + 1 == c.bands) continue;
            EXPECT_GE(Ciede2000(here, LabOf(vorn_plot::BandColour(band + 1, c.bands))), c.least)
                << "bands " << band << " and " << band + 1;
        }
    }
}

TEST(LegendTest, BandCountSetsTheBandsWidthAndEnds) {
    // (6 - 1) / 5 = 1, so band 0 covers 5 to 6 and band 4 covers 1 to 2. The value 1.5 lies 4.5
    // widths below the top and falls into band 4.
    Legend const five = vorn_plot::MakeLegend(1.0, 6.0, 5);
    EXPECT_EQ(five.bands, 5);
    EXPECT_DOUBLE_EQ(vorn_plot::BandWidth(five), 1.0);
    EXPECT_DOUBLE_EQ(BandLower(five, 4), 1.0);
    EXPECT_EQ(BandOf(five, 1.5), 4);
    EXPECT_EQ(BandOf(five, 5.5), 0);
    EXPECT_EQ(BandOf(five, -10.0), 4);
    // Thick blue, thin red at every count.
    vorn_plot::Rgb const thick = vorn_plot::BandColour(0, 5), thin = vorn_plot::BandColour(4, 5);
    // Compares just the red and blue channels, which leaves the exact shades free to change.
    EXPECT_GT(thick.b, thick.r);
    EXPECT_GT(thin.r, thin.b);
}

TEST(LegendTest, ZeroOfEitherSignAndNotANumberMeanNoResult) {
    EXPECT_TRUE(vorn_plot::IsNoResult(0.0));
    EXPECT_TRUE(vorn_plot::IsNoResult(-0.0));
    // NaN compares unequal to everything, itself included, so a plain comparison with zero would
    // not catch it.
    EXPECT_TRUE(vorn_plot::IsNoResult(std::nan("")));
    // Tiny and negative values still count as results; there is no tolerance around zero.
    EXPECT_FALSE(vorn_plot::IsNoResult(1e-9));
    EXPECT_FALSE(vorn_plot::IsNoResult(-2.5));
}

// `values` is the extent of the data, which may reach past the legend's limits or stay well inside
// them. An empty string in the expected words means that nothing is written in that place.
struct LegendWordsCase {
    std::string name;
    vorn_plot::ValueExtent values;
    std::string open_top, open_bottom;
    std::vector<std::string> limits;  ///< beside the swatches, top to bottom
    std::string min_line, max_line;
};

std::ostream& operator<<(std::ostream& out, LegendWordsCase const& c) {
    return out << c.name;
}

class LegendWordsTest : public ::testing::TestWithParam<LegendWordsCase> {};

// A legend of 1 to 5 mm in four bands: its words as the browser page gives them, and the values'
// own extent below it whatever the legend's limits.
TEST_P(LegendWordsTest, OpenEndBandsAndTheValuesOwnExtent) {
    LegendWordsCase const& c = GetParam();
    // Four bands have five limits, here 5, 4, 3, 2 and 1, so `limits` holds one entry more than
    // there are bands.
    vorn_plot::LegendWords const words =
        vorn_plot::WordsOfLegend(vorn_plot::MakeLegend(1.0, 5.0, 4), c.values, "mm");
    EXPECT_EQ(words.open_top, c.open_top);
    EXPECT_EQ(words.open_bottom, c.open_bottom);
    EXPECT_EQ(words.limits, c.limits);
    EXPECT_EQ(words.min_line, c.min_line);
    EXPECT_EQ(words.max_line, c.max_line);
}

// Data beyond an end opens the band there: 5.9 lies above 5, so the entries 5.000 and 4.000 go
// blank and "4.000 and above" takes their place. With 0.87 below 1 as well, 3.000 alone remains.
// Data exactly on the ends opens nothing. The extent's first member tells whether there are
// values; when it is false the minimum line says so and the maximum line is empty.
INSTANTIATE_TEST_SUITE_P(
    Extents, LegendWordsTest,
    ::testing::Values(LegendWordsCase{"within",
                                      {true, 1.0, 5.0},
                                      "",
                                      "",
                                      {"5.000", "4.000", "3.000", "2.000", "1.000"},
                                      "min 1.000 mm",
                                      "max 5.000 mm"},
                      LegendWordsCase{"above",
                                      {true, 1.0, 5.9},
                                      "4.000 and above",
                                      "",
                                      {"", "", "3.000", "2.000", "1.000"},
                                      "min 1.000 mm",
                                      "max 5.900 mm"},
                      LegendWordsCase{"both_ends",
                                      {true, 0.87, 5.9},
                                      "4.000 and above",
                                      "below 2.000",
                                      {"", "", "3.000", "", ""},
                                      "min 0.870 mm",
                                      "max 5.900 mm"},
                      LegendWordsCase{"inside_a_wider_range",
                                      {true, 2.2, 2.8},
                                      "",
                                      "",
                                      {"5.000", "4.000", "3.000", "2.000", "1.000"},
                                      "min 2.200 mm",
                                      "max 2.800 mm"},
                      LegendWordsCase{"no_values",
                                      {false, 0.0, 0.0},
                                      "",
                                      "",
                                      {"5.000", "4.000", "3.000", "2.000", "1.000"},
                                      "no values",
                                      ""}),
    [](auto const& info) { return info.param.name; });

}  // namespace
