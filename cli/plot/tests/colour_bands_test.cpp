// Tests of the thickness legend: band limits, band lookup, colours, and the band-exact splitting
// of triangles whose interpolated value crosses band limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "plot/colour_bands.h"

namespace {

using vorn_plot::BandLower;
using vorn_plot::BandOf;
using vorn_plot::BandPiece;
using vorn_plot::BandUpper;
using vorn_plot::kBandCount;
using vorn_plot::Legend;
using vorn_plot::Point2;

Legend const kLegend = vorn_plot::MakeLegend(0.9, 4.5);  // bands of 0.3

TEST(LegendTest, BandsTileTheLegendFromThickToThin) {
    EXPECT_DOUBLE_EQ(BandUpper(kLegend, 0), 4.5);
    EXPECT_DOUBLE_EQ(BandLower(kLegend, kBandCount - 1), 0.9);
    for (int band = 0; band + 1 < kBandCount; ++band) {
        SCOPED_TRACE("band " + std::to_string(band));
        EXPECT_EQ(BandLower(kLegend, band), BandUpper(kLegend, band + 1));
        EXPECT_NEAR(BandUpper(kLegend, band) - BandLower(kLegend, band), 0.3, 1e-12);
    }
}

TEST(LegendTest, ValuesFallIntoTheirBandAndBeyondTheEndsIntoTheEndBands) {
    struct Case {
        double value;
        int band;
    };
    for (Case const c : {Case{4.5, 0}, Case{4.4, 0}, Case{4.1, 1}, Case{2.0, 8}, Case{0.95, 11},
                         Case{0.9, 11}, Case{9.0, 0}, Case{-3.0, 11}, Case{0.0, 11}}) {
        SCOPED_TRACE("value " + std::to_string(c.value));
        EXPECT_EQ(BandOf(kLegend, c.value), c.band);
    }
    // A value on a limit goes to the thicker band, whose piece keeps it.
    EXPECT_EQ(BandOf(kLegend, BandLower(kLegend, 4)), 4);
}

TEST(LegendTest, AnEmptyValueRangeIsWidenedSoThatBandsHaveAWidth) {
    Legend const legend = vorn_plot::MakeLegend(2.0, 2.0);
    EXPECT_LT(legend.min, 2.0);
    EXPECT_GT(legend.max, 2.0);
    EXPECT_GT(vorn_plot::BandWidth(legend), 0.0);
}

TEST(LegendTest, ColoursAreDistinctAndNoneIsTheNoResultGreyOrWhite) {
    std::set<std::array<int, 3>> seen;
    for (int band = 0; band < kBandCount; ++band) {
        vorn_plot::Rgb const c = vorn_plot::BandColour(band);
        seen.insert({c.r, c.g, c.b});
        EXPECT_FALSE(c == vorn_plot::NoResultColour()) << "band " << band;
        EXPECT_FALSE(c == (vorn_plot::Rgb{255, 255, 255})) << "band " << band;
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kBandCount));
}

// Pairs from Sharma, Wu and Dalal's test data for CIEDE2000, with their published differences.
TEST(ColourDifferenceTest, MatchesPublishedCiede2000Pairs) {
    struct Case {
        vorn_plot::Lab x, y;
        double difference;
    };
    for (Case const& c : {Case{{50.0, 2.6772, -79.7751}, {50.0, 0.0, -82.7485}, 2.0425},
                          Case{{50.0, -1.3802, -84.2814}, {50.0, 0.0, -82.7485}, 1.0},
                          Case{{50.0, 2.5, 0.0}, {73.0, 25.0, -18.0}, 27.1492},
                          Case{{50.0, 2.5, 0.0}, {50.0, 0.0, -2.5}, 4.3065},
                          Case{{2.0776, 0.0795, -1.135}, {0.9033, -0.0636, -0.5514}, 0.9082}}) {
        SCOPED_TRACE(std::to_string(c.difference));
        EXPECT_NEAR(vorn_plot::Ciede2000(c.x, c.y), c.difference, 1e-4);
        EXPECT_NEAR(vorn_plot::Ciede2000(c.y, c.x), c.difference, 1e-4);
    }
}

// Neighbouring bands must be told apart at a glance, and none mistaken for "no result".
TEST(LegendTest, NeighbouringBandColoursAreClearlyDifferent) {
    struct Case {
        int bands;
        double least;  // CIEDE2000 between neighbours
    };
    for (Case const c : {Case{kBandCount, 15.0}, Case{2, 15.0}, Case{6, 15.0}, Case{24, 5.0}}) {
        SCOPED_TRACE(std::to_string(c.bands) + " bands");
        for (int band = 0; band < c.bands; ++band) {
            vorn_plot::Lab const here = vorn_plot::LabOf(vorn_plot::BandColour(band, c.bands));
            EXPECT_GT(vorn_plot::Ciede2000(here, vorn_plot::LabOf(vorn_plot::NoResultColour())),
                      20.0)
                << "band " << band;
            if (band + 1 == c.bands) continue;
            EXPECT_GE(vorn_plot::Ciede2000(
                          here, vorn_plot::LabOf(vorn_plot::BandColour(band + 1, c.bands))),
                      c.least)
                << "bands " << band << " and " << band + 1;
        }
    }
}

TEST(LegendTest, BandCountSetsTheBandsWidthAndEnds) {
    Legend const five = vorn_plot::MakeLegend(1.0, 6.0, 5);
    EXPECT_EQ(five.bands, 5);
    EXPECT_DOUBLE_EQ(vorn_plot::BandWidth(five), 1.0);
    EXPECT_DOUBLE_EQ(BandLower(five, 4), 1.0);
    EXPECT_EQ(BandOf(five, 1.5), 4);
    EXPECT_EQ(BandOf(five, 5.5), 0);
    EXPECT_EQ(BandOf(five, -10.0), 4);
    // Thick blue, thin red at every count.
    vorn_plot::Rgb const thick = vorn_plot::BandColour(0, 5), thin = vorn_plot::BandColour(4, 5);
    EXPECT_GT(thick.b, thick.r);
    EXPECT_GT(thin.r, thin.b);
}

TEST(LegendTest, ZeroOfEitherSignAndNotANumberMeanNoResult) {
    EXPECT_TRUE(vorn_plot::IsNoResult(0.0));
    EXPECT_TRUE(vorn_plot::IsNoResult(-0.0));
    EXPECT_TRUE(vorn_plot::IsNoResult(std::nan("")));
    EXPECT_FALSE(vorn_plot::IsNoResult(1e-9));
    EXPECT_FALSE(vorn_plot::IsNoResult(-2.5));
}

// The value the triangle's linear interpolation gives at `p`.
double InterpolatedAt(std::array<Point2, 3> const& t, std::array<double, 3> const& v, Point2 p) {
    double const det =
        (t[1].x - t[0].x) * (t[2].y - t[0].y) - (t[2].x - t[0].x) * (t[1].y - t[0].y);
    double const b1 =
        ((p.x - t[0].x) * (t[2].y - t[0].y) - (t[2].x - t[0].x) * (p.y - t[0].y)) / det;
    double const b2 =
        ((t[1].x - t[0].x) * (p.y - t[0].y) - (p.x - t[0].x) * (t[1].y - t[0].y)) / det;
    return (1 - b1 - b2) * v[0] + b1 * v[1] + b2 * v[2];
}

struct SplitCase {
    std::string name;
    std::array<double, 3> values;
    int first_band;  // of the thickest piece
    int last_band;   // of the thinnest
};

void PrintTo(SplitCase const& c, std::ostream* os) {
    *os << c.name;
}

class SplitTriangleTest : public ::testing::TestWithParam<SplitCase> {};

// Every piece lies within its band, the pieces cover the triangle exactly once, and every band
// between the corners' extremes gets its piece, thickest first.
TEST_P(SplitTriangleTest, PiecesCoverTheTriangleAndStayWithinTheirBands) {
    SplitCase const& c = GetParam();
    std::array<Point2, 3> const triangle = {{{10, 10}, {110, 30}, {40, 90}}};
    std::vector<BandPiece> pieces;
    vorn_plot::SplitTriangleByBands(triangle, c.values, kLegend, pieces);

    ASSERT_EQ(pieces.size(), static_cast<std::size_t>(c.last_band - c.first_band + 1));
    double area = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        BandPiece const& piece = pieces[i];
        SCOPED_TRACE("piece " + std::to_string(i) + " band " + std::to_string(piece.band));
        EXPECT_EQ(piece.band, c.first_band + static_cast<int>(i));
        EXPECT_GE(piece.corner_count, 3);
        EXPECT_LE(piece.corner_count, 5);
        area += vorn_plot::PieceArea(piece);
        double const lower = piece.band == kBandCount - 1 ? -1e300 : BandLower(kLegend, piece.band);
        double const upper = piece.band == 0 ? 1e300 : BandUpper(kLegend, piece.band);
        for (int k = 0; k < piece.corner_count; ++k) {
            double const v = InterpolatedAt(triangle, c.values, piece.corners[k]);
            EXPECT_GE(v, lower - 1e-9);
            EXPECT_LE(v, upper + 1e-9);
        }
    }
    double const whole =
        std::fabs((triangle[1].x - triangle[0].x) * (triangle[2].y - triangle[0].y) -
                  (triangle[2].x - triangle[0].x) * (triangle[1].y - triangle[0].y)) /
        2;
    EXPECT_NEAR(area, whole, whole * 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitTriangleTest,
                         ::testing::Values(SplitCase{"WithinOneBand", {2.01, 2.05, 2.09}, 8, 8},
                                           SplitCase{"AcrossOneLimit", {2.05, 2.25, 2.15}, 7, 8},
                                           SplitCase{"AcrossEveryBand", {0.9, 4.5, 2.7}, 0, 11},
                                           SplitCase{"BeyondBothEnds", {0.2, 6.0, 3.0}, 0, 11},
                                           SplitCase{"ACornerOnALimit", {2.1, 2.25, 2.6}, 6, 7},
                                           SplitCase{"EqualValues", {3.35, 3.35, 3.35}, 3, 3}),
                         [](::testing::TestParamInfo<SplitCase> const& info) {
                             return info.param.name;
                         });

}  // namespace
