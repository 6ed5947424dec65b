// The constrained triangulation of one triangle: its pieces cover the triangle exactly, add no
// point beyond the ones inserted, hold every enforced side as an edge, and part into the regions
// the sides close off.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "analysis/plane_triangulation.h"

namespace {

using vorn_analysis::PlanePoint;
using vorn_analysis::PlaneTriangulation;

struct CutCase {
    std::string name;
    std::vector<std::pair<PlanePoint, PlanePoint>> sides;  ///< each enforced from end to end
    int points;   ///< the corners and the sides' distinct ends
    int regions;  ///< parts of the triangle the sides close off
};

std::ostream& operator<<(std::ostream& out, CutCase const& c) {
    return out << c.name;
}

double TwiceArea(PlanePoint const& a, PlanePoint const& b, PlanePoint const& c) {
    return (b.u - a.u) * (c.v - a.v) - (b.v - a.v) * (c.u - a.u);
}

class PlaneTriangulationTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(PlaneTriangulationTest, CoversTheTriangleWithItsSidesAsEdges) {
    std::array<PlanePoint, 3> const corners{PlanePoint{0, 0}, {60, 0}, {60, 40}};
    PlaneTriangulation cut(corners, 1e-9);
    std::vector<std::pair<int, int>> ends;
    for (auto const& [p, q] : GetParam().sides)
        ends.push_back({cut.Insert(p), cut.Insert(q)});
    cut.MakeDelaunay();
    for (auto const& [a, b] : ends)
        EXPECT_TRUE(cut.Enforce(a, b)) << a << " - " << b;
    cut.MakeDelaunay();

    EXPECT_EQ(static_cast<int>(cut.points().size()), GetParam().points) << "no point added";
    double area = 0.0;
    for (auto const& t : cut.triangles()) {
        double const twice = TwiceArea(cut.points()[t[0]], cut.points()[t[1]], cut.points()[t[2]]);
        EXPECT_GT(twice, 0.0) << "every piece counter-clockwise, none flat";
        area += 0.5 * twice;
    }
    EXPECT_NEAR(area, 0.5 * TwiceArea(corners[0], corners[1], corners[2]), 1e-9);
    for (auto const& [a, b] : ends) {
        bool edge = false;
        for (auto const& t : cut.triangles())
            for (int k = 0; k < 3; ++k)
                edge = edge || (t[k] == a && t[(k + 1) % 3] == b) ||
                       (t[k] == b && t[(k + 1) % 3] == a);
        EXPECT_TRUE(edge) << a << " - " << b << " is an edge";
        EXPECT_TRUE(cut.Enforced(a, b));
    }
    int regions = 0;
    cut.Regions(regions);
    EXPECT_EQ(regions, GetParam().regions);
}

INSTANTIATE_TEST_SUITE_P(
    Cut, PlaneTriangulationTest,
    ::testing::Values(
        CutCase{"nothing", {}, 3, 1},
        // From side to side: the points on the rim split it, nothing else.
        CutCase{"across", {{{20, 0}, {20, 40.0 / 3.0}}}, 5, 2},
        // A closed outline inside the triangle (a footprint): its inside is one region.
        CutCase{
            "closed_loop", {{{30, 5}, {50, 5}}, {{50, 5}, {50, 25}}, {{50, 25}, {30, 5}}}, 6, 2},
        // A segment that ends inside cuts nothing off.
        CutCase{"ending_inside", {{{45, 0}, {50, 10}}}, 5, 1},
        // Long thin pieces that the Delaunay flips cannot avoid: the points force them.
        CutCase{"near_the_rim", {{{1, 0}, {59, 1e-3}}}, 5, 1},
        // Two cuts crossing at an inserted point, each in two sides.
        CutCase{"crossing_at_a_point",
                {{{20, 0}, {40, 10}},
                 {{40, 10}, {60, 20}},
                 {{40, 0}, {40, 10}},
                 {{40, 10}, {40, 80.0 / 3.0}}},
                8,
                4}),
    [](auto const& info) { return info.param.name; });

TEST(PlaneTriangulationTest, APointOutsideTheTriangleIsRefused) {
    PlaneTriangulation cut({PlanePoint{0, 0}, {1, 0}, {0, 1}}, 1e-9);
    EXPECT_EQ(cut.Insert({2, 2}), -1);
    EXPECT_EQ(cut.Insert({0.5, 0.5 + 1e-10}), 3) << "within the tolerance: on the side";
    EXPECT_EQ(cut.Insert({0.5, 0.5}), 3) << "the same point again";
    EXPECT_EQ(cut.points().size(), 4u);
    EXPECT_EQ(cut.triangles().size(), 2u);
}

}  // namespace
