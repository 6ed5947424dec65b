// The thickness methods on generated parts whose wall is known at every node, edges and corners
// included: no node reads thinner than the part's thinnest wall or thicker than its thickest
// section, and named spots read their known value; the nearest point of a triangle in each of its
// regions and the scene's nearest point against a search of every triangle; and the inscribed
// ball's curved-wall trap, avoided by touching inside a facet.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "analysis/closest_point.h"
#include "analysis/inscribed_ball.h"
#include "analysis/part_analysis.h"
#include "parts/generated_parts.h"
#include "parts/multi_body_parts.h"

namespace {

using vorn_analysis::PartMesh;
using vorn_analysis::ThicknessMethod;
using vorn_analysis::Vec3;

using Where = std::function<bool(Vec3 const& p, Vec3 const& inward)>;

/// Entries where the wall is known exactly.
struct Spot {
    std::string name;
    Where where;
    double value;
};

struct WallCase {
    std::string name;
    std::function<PartMesh()> make;
    ThicknessMethod method;
    double least;  ///< the thinnest wall of the part: no entry reads less
    double most;   ///< its thickest section: no entry reads more
    std::vector<Spot> spots;
    bool every_entry = true;  ///< every entry has a result
};

std::ostream& operator<<(std::ostream& out, WallCase const& c) {
    return out << c.name;
}

constexpr double kTolerance = 0.005;  // relative
constexpr double kNoLimit = std::numeric_limits<double>::infinity();

bool Near(double a, double b) {
    return std::abs(a - b) < 1e-6;
}

bool Facing(Vec3 const& inward, int axis, double sign) {
    return inward[axis] * sign > 0.999;
}

// A plate 60 x 40 x 2, two triangles a side but for its front: that side split into slivers
// fanned from a node inside it, with nodes on its top edge that the top shares (as a union's
// cut leaves a side face). A ball in its corners then starts in the corner, not across the face.
PartMesh PlateWithSideInSlivers() {
    PartMesh mesh;
    std::map<Vec3, int> node_of;
    auto node = [&](Vec3 const& p) {
        auto const inserted = node_of.emplace(p, static_cast<int>(mesh.nodes.size()));
        if (inserted.second) mesh.nodes.push_back(p);
        return inserted.first->second;
    };
    auto triangle = [&](Vec3 const& a, Vec3 const& b, Vec3 const& c) {
        mesh.triangles.push_back({node(a), node(b), node(c)});
    };
    auto quad = [&](Vec3 const& a, Vec3 const& b, Vec3 const& c, Vec3 const& d) {
        triangle(a, b, c);
        triangle(a, c, d);
    };
    Vec3 const a{0, 0, 0}, b{60, 0, 0}, c{60, 40, 0}, d{0, 40, 0};
    Vec3 const e{0, 0, 2}, f{60, 0, 2}, g{60, 40, 2}, h{0, 40, 2};
    Vec3 const p{20, 0, 2}, q{40, 0, 2}, middle{20, 0, 4.0 / 3.0};
    quad(a, d, c, b);
    quad(d, h, g, c);
    quad(b, c, g, f);
    quad(a, e, h, d);
    triangle(e, p, h);
    triangle(p, q, g);
    triangle(p, g, h);
    triangle(q, f, g);
    triangle(a, b, f);
    for (auto const& [from, to] : {std::pair<Vec3, Vec3>{a, f}, {f, q}, {q, p}, {p, e}, {e, a}})
        triangle(middle, from, to);
    return mesh;
}

std::vector<WallCase> Cases() {
    using namespace vorn_analysis;
    auto top = [](double z) {
        return [z](Vec3 const& p, Vec3 const& n) { return Near(p[2], z) && Facing(n, 2, -1); };
    };
    auto bottom_under = [](double x0, double x1) {
        return [=](Vec3 const& p, Vec3 const& n) {
            return Near(p[2], 0) && Facing(n, 2, 1) && p[0] >= x0 && p[0] <= x1;
        };
    };
    std::vector<Spot> const plate_spots{{"top", top(3), 3.0},
                                        {"bottom", bottom_under(0, 1e9), 3.0}};
    double const box_corner = 2.0 * (3.0 - std::sqrt(3.0));  // a ball in a corner of 2 mm walls
    double const cup_corner = 2.0 * (10.0 - std::sqrt(32.0)) / 4.0;
    std::vector<Spot> const box_spots{{"cavity wall",
                                       [](Vec3 const& p, Vec3 const& n) {
                                           return (Near(p[0], 2) && Facing(n, 0, -1)) ||
                                                  (Near(p[0], 28) && Facing(n, 0, 1));
                                       },
                                       2.0}};
    std::vector<Spot> const cup_spots{
        {"rim away from the corners",
         [](Vec3 const& p, Vec3 const& n) {
             return Near(p[2], 15) && Facing(n, 2, -1) &&
                    ((p[0] > 4 && p[0] < 26) || (p[1] > 4 && p[1] < 16));
         },
         1.5},
        {"bottom in the middle",
         [](Vec3 const& p, Vec3 const&) {
             return (Near(p[2], 0) || Near(p[2], 2)) && p[0] > 6 && p[0] < 24 && p[1] > 6 &&
                    p[1] < 14;
         },
         2.0}};
    std::vector<Spot> const rib_spots{{"rib top", top(22.5), 2.5},
                                      {"under the rib", bottom_under(19.99, 20.01), 3.125},
                                      {"plate top",
                                       [](Vec3 const& p, Vec3 const& n) {
                                           return Near(p[2], 2.5) && Facing(n, 2, -1) &&
                                                  (p[0] < 15 || p[0] > 25);
                                       },
                                       2.5}};
    std::vector<Spot> const step_spots{{"thin top",
                                        [](Vec3 const& p, Vec3 const& n) {
                                            return Near(p[2], 2) && Facing(n, 2, -1) && p[0] < 20;
                                        },
                                        2.0},
                                       {"thick top", top(4), 4.0}};
    auto tube_spots = std::vector<Spot>{
        {"end ring", [](Vec3 const& p, Vec3 const&) { return Near(p[2], 0) || Near(p[2], 30); },
         3.0}};
    auto strip_spots = std::vector<Spot>{{"outer wall's rims",
                                          [](Vec3 const& p, Vec3 const&) {
                                              return (Near(p[2], 0) || Near(p[2], 2.5)) &&
                                                     std::hypot(p[0], p[1]) > 7.4;
                                          },
                                          0.6}};
    auto plate = [](double step) { return [step] { return MakePlate(20, 12, 3, step); }; };
    auto box = [](double step) { return [step] { return MakeHollowBox(30, 20, 15, 2, step); }; };
    auto rib = [](double step) { return [step] { return MakeRibOnPlate(2.5, 2.5, 20, step); }; };
    // A plate 60 x 40 x 2 with a block 20 x 20 x 10 on it as a second shell: the plate's corners
    // and its top away from the block read its wall whichever way the union cut its faces.
    std::vector<Spot> const wide_plate_spots{
        {"plate corners",
         [](Vec3 const& p, Vec3 const&) {
             return (Near(p[0], 0) || Near(p[0], 60)) && (Near(p[1], 0) || Near(p[1], 40)) &&
                    (Near(p[2], 0) || Near(p[2], 2));
         },
         2.0},
        {"plate top away from the block",
         [](Vec3 const& p, Vec3 const& n) {
             return Near(p[2], 2) && Facing(n, 2, -1) && p[0] < 15;
         },
         2.0}};
    auto wide = [](double sink, double shift, double step) {
        return [=] { return BlockOnWidePlate(sink, shift, step).bodies; };
    };
    std::vector<WallCase> cases{
        // Two triangles a side, as a CAD export gives the boxes, and cells of 1.5 mm.
        {"block_on_wide_plate_coarse", wide(0, 0, 100), ThicknessMethod::Sphere, 2, 12,
         wide_plate_spots},
        {"block_on_wide_plate_fine", wide(0, 0, 1.5), ThicknessMethod::Sphere, 2, 12,
         wide_plate_spots},
        {"block_sunk_into_wide_plate_coarse", wide(1, 0, 100), ThicknessMethod::Sphere, 2, 11,
         wide_plate_spots},
        {"block_sunk_into_wide_plate_fine", wide(1, 0, 1.5), ThicknessMethod::Sphere, 2, 11,
         wide_plate_spots},
        {"block_across_wide_plate_edge_coarse", wide(0, 30, 100), ThicknessMethod::Sphere, 2, 12,
         wide_plate_spots},
        {"block_across_wide_plate_edge_fine", wide(0, 30, 1.5), ThicknessMethod::Sphere, 2, 12,
         wide_plate_spots},
        {"block_on_wide_plate_fine_cone", wide(0, 0, 1.5), ThicknessMethod::Cone, 2, kNoLimit,
         wide_plate_spots, false},
        {"plate_fine", plate(0.25), ThicknessMethod::Sphere, 3, 3, plate_spots},
        {"plate_one_cell", plate(100), ThicknessMethod::Sphere, 3, 3, plate_spots},
        {"plate_coarse", plate(5), ThicknessMethod::Sphere, 3, 3, plate_spots},
        // Side faces 4 high of cells 3.75 wide: the ball across a side face, slid away from
        // the face's corner, must still be found within reach of the corner.
        // The ball stopped across the narrow face by a small ball's wall, whose direction is
        // only as good as the shrinking's tolerance: the corners read 1.935 before.
        {"plate_side_in_slivers",
         PlateWithSideInSlivers,
         ThicknessMethod::Sphere,
         2,
         2,
         {{"corners",
           [](Vec3 const& p, Vec3 const&) {
               return (Near(p[0], 0) || Near(p[0], 60)) && (Near(p[1], 0) || Near(p[1], 40));
           },
           2.0}}},
        {"plate_side_cells_narrower_than_the_wall",
         [] { return MakePlate(30, 20, 4, 4); },
         ThicknessMethod::Sphere,
         4,
         4,
         {{"top", top(4), 4.0}}},
        {"hollow_box_fine", box(0.5), ThicknessMethod::Sphere, 2, box_corner, box_spots},
        {"hollow_box_coarse", box(100), ThicknessMethod::Sphere, 2, box_corner, box_spots},
        {"cup_fine", [] { return MakeCup(30, 20, 15, 1.5, 2, 0.5); }, ThicknessMethod::Sphere, 1.5,
         cup_corner, cup_spots},
        {"rib_on_plate_fine", rib(0.25), ThicknessMethod::Sphere, 2.5, 3.125, rib_spots},
        {"rib_on_plate_coarse", rib(2), ThicknessMethod::Sphere, 2.5, 3.125, rib_spots},
        {"step_fine", [] { return MakeStep(2, 4, 0.25); }, ThicknessMethod::Sphere, 2, 4,
         step_spots},
        // Edges of 65 and 115 degrees: a ball of the full wall sits in the sharp edge within its
        // own diameter of every node there, down to 60 degrees.
        {"sharp_edge_65_quarter_mm_cells", [] { return MakeSlantedPlate(3, 65, 0.25); },
         ThicknessMethod::Sphere, 3, 3, plate_spots},
        {"sharp_edge_65_1mm_cells", [] { return MakeSlantedPlate(3, 65, 1); },
         ThicknessMethod::Sphere, 3, 3, plate_spots},
        {"tube_with_end_rings", [] { return MakeTube(20, 17, 30, 256); }, ThicknessMethod::Sphere,
         3, 3, tube_spots},
        // Strips from end to end, as a CAD mesher gives a cylinder: the bisector of a rim node's
        // corner runs along a strip's side, between two facets; the balls moved off that side
        // must still clear the end ring.
        {"tube_in_strips", [] { return MakeTube(7.5, 6.9, 2.5, 64, 1); }, ThicknessMethod::Sphere,
         0.6, 0.6, strip_spots},
        {"torus", [] { return MakeTorus(20, 3, 128, 48); }, ThicknessMethod::Sphere, 6, 6, {}},
        {"spherical_shell",
         [] { return MakeSphericalShell(30, 27, 128); },
         ThicknessMethod::Sphere,
         3,
         3,
         {}},
        {"plate_fine_cone", plate(0.25), ThicknessMethod::Cone, 3, kNoLimit, plate_spots, false},
        {"plate_coarse_cone", plate(1), ThicknessMethod::Cone, 3, kNoLimit, plate_spots, false},
        {"hollow_box_fine_cone", box(0.5), ThicknessMethod::Cone, 2, kNoLimit, {}, false},
        {"hollow_box_coarse_cone", box(2), ThicknessMethod::Cone, 2, kNoLimit, {}, false},
    };
    // Risers lower than half the wall: a ball touching the riser along its own normal must stay
    // under the upper tread and reads about twice the riser's height, while the ball of the lower
    // tread's wall at the riser's foot lies in the material and touches the riser there. No node,
    // the riser's included, reads less than the lower tread's wall.
    for (auto const& [riser, riser_name] :
         {std::pair<double, char const*>{0.5, "0_5"}, {1.0, "1"}, {2.0, "2"}}) {
        for (auto const& [step, cells] :
             {std::pair<double, char const*>{0.25, "fine"}, {2.0, "coarse"}}) {
            double const thin = 10.0 - riser;
            std::vector<Spot> const spots{{"thin top",
                                           [thin](Vec3 const& p, Vec3 const& n) {
                                               return Near(p[2], thin) && Facing(n, 2, -1) &&
                                                      p[0] < 20;
                                           },
                                           thin},
                                          {"thick top", top(10), 10.0}};
            cases.push_back({std::string("low_step_riser_") + riser_name + "_" + cells,
                             [thin, step = step] { return MakeStep(thin, 10, step); },
                             ThicknessMethod::Sphere, thin, 10, spots});
        }
    }
    // The same low risers on a ledge narrower than half its height: the lower tread's ball at the
    // riser's foot is held by the ledge's end, beside it, not by the bottom across from it, and
    // is the ball in the ledge's corner, as wide as twice the ledge. No node, the riser's
    // included, reads less than that ball.
    for (auto const& [riser, ledge, name] :
         {std::tuple<double, double, char const*>{0.5, 3.0, "0_5_on_ledge_3"},
          {1.0, 2.0, "1_on_ledge_2"}}) {
        for (auto const& [step, cells] :
             {std::pair<double, char const*>{0.25, "fine"}, {2.0, "coarse"}}) {
            double const thin = 10.0 - riser, corner = 2.0 * ledge;
            std::vector<Spot> const spots{{"ledge top",
                                           [thin](Vec3 const& p, Vec3 const& n) {
                                               return Near(p[2], thin) && Facing(n, 2, -1);
                                           },
                                           corner},
                                          {"riser",
                                           [ledge = ledge](Vec3 const& p, Vec3 const& n) {
                                               return Near(p[0], ledge) && Facing(n, 0, 1);
                                           },
                                           corner},
                                          {"thick top", top(10), 10.0}};
            cases.push_back({std::string("low_step_riser_") + name + "_" + cells,
                             [ledge = ledge, thin, step = step] {
                                 return MakeStepOnLedge(ledge, thin, 10, step);
                             },
                             ThicknessMethod::Sphere, corner, 10, spots});
        }
    }
    return cases;
}

class KnownWallsTest : public ::testing::TestWithParam<WallCase> {};

TEST_P(KnownWallsTest, EveryNodeReadsWithinThePartsWallsAndTheSpotsTheirValue) {
    WallCase const& c = GetParam();
    vorn_analysis::AnalysisOptions options;
    options.thickness.method = c.method;
    vorn_analysis::PartAnalysis const analysis = vorn_analysis::AnalysePart(c.make(), options);
    auto const& entries = analysis.entries.entries;
    std::size_t without = 0, below = 0, above = 0;
    std::vector<std::size_t> at_spot(c.spots.size(), 0), off_spot(c.spots.size(), 0);
    double lowest = kNoLimit, highest = 0.0;
    std::string lowest_at;
    for (std::size_t e = 0; e < entries.size(); ++e) {
        vorn_analysis::EntryThickness const& r = analysis.results.entries[e];
        Vec3 const& p = analysis.mesh.nodes[entries[e].node];
        if (!r.valid) {
            ++without;
            continue;
        }
        if (r.thickness < lowest) {
            lowest = r.thickness;
            lowest_at = "(" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", " +
                        std::to_string(p[2]) + ")";
        }
        highest = std::max(highest, r.thickness);
        below += r.thickness < c.least * (1 - kTolerance) ? 1 : 0;
        above += r.thickness > c.most * (1 + kTolerance) ? 1 : 0;
        for (std::size_t s = 0; s < c.spots.size(); ++s) {
            if (!c.spots[s].where(p, entries[e].inward)) continue;
            ++at_spot[s];
            off_spot[s] +=
                std::abs(r.thickness - c.spots[s].value) > kTolerance * c.spots[s].value ? 1 : 0;
        }
    }
    if (c.every_entry) {
        EXPECT_EQ(without, 0u) << "entries without result";
    }
    EXPECT_LT(without, entries.size() / 4) << "entries without result";
    EXPECT_EQ(below, 0u) << "entries thinner than the thinnest wall; the least " << lowest << " at "
                         << lowest_at;
    EXPECT_EQ(above, 0u) << "entries thicker than the thickest section; the most " << highest;
    for (std::size_t s = 0; s < c.spots.size(); ++s) {
        EXPECT_GT(at_spot[s], 0u) << c.spots[s].name << ": no entry there";
        EXPECT_EQ(off_spot[s], 0u) << c.spots[s].name << ": entries off " << c.spots[s].value;
    }
}

INSTANTIATE_TEST_SUITE_P(Part, KnownWallsTest, ::testing::ValuesIn(Cases()),
                         [](auto const& info) { return info.param.name; });

struct ClosestCase {
    std::string name;
    Vec3 point;
    Vec3 nearest;
};

std::ostream& operator<<(std::ostream& out, ClosestCase const& c) {
    return out << c.name;
}

class ClosestPointTest : public ::testing::TestWithParam<ClosestCase> {};

TEST_P(ClosestPointTest, FindsTheNearestPointOfTheTriangleInEachRegion) {
    ClosestCase const& c = GetParam();
    Vec3 const got =
        vorn_analysis::ClosestPointOnTriangle(c.point, {0, 0, 0}, {4, 0, 0}, {0, 4, 0});
    for (int a = 0; a < 3; ++a)
        EXPECT_NEAR(got[a], c.nearest[a], 1e-12) << "axis " << a;
}

INSTANTIATE_TEST_SUITE_P(Region, ClosestPointTest,
                         ::testing::Values(ClosestCase{"above_the_inside", {1, 1, 5}, {1, 1, 0}},
                                           ClosestCase{"beyond_corner_a", {-1, -2, 1}, {0, 0, 0}},
                                           ClosestCase{"beyond_corner_b", {6, -1, 0}, {4, 0, 0}},
                                           ClosestCase{"beyond_corner_c", {-1, 7, 2}, {0, 4, 0}},
                                           ClosestCase{"beside_side_ab", {2, -3, 1}, {2, 0, 0}},
                                           ClosestCase{"beside_side_ac", {-2, 1, -1}, {0, 1, 0}},
                                           ClosestCase{"beside_side_bc", {3, 3, 0}, {2, 2, 0}}),
                         [](auto const& info) { return info.param.name; });

// The scene's nearest point against a search over every triangle, on the scene's own rounded
// coordinates: the same triangle and the same distance bit for bit, for query spheres from a
// fraction of the part to all of it, on a thick ring of long curved facets (where a ball's
// sphere meets hundreds of triangles' boxes and their planes turn most of them away) and on a
// plate whose side is split into slivers (whose planes the cross product gives poorly).
struct NearestCase {
    std::string name;
    std::function<PartMesh()> make;
};

std::ostream& operator<<(std::ostream& out, NearestCase const& c) {
    return out << c.name;
}

class NearestPointTest : public ::testing::TestWithParam<NearestCase> {};

TEST_P(NearestPointTest, FindsWhatASearchOfEveryTriangleFinds) {
    using vorn_analysis::operator-;
    PartMesh const mesh = GetParam().make();
    vorn_analysis::PartScene const scene(mesh, 1);
    Vec3 const centre = vorn_analysis::SceneCentre(mesh);
    auto rounded = [&](int node) {
        Vec3 const& p = mesh.nodes[node];
        return Vec3{static_cast<float>(p[0] - centre[0]), static_cast<float>(p[1] - centre[1]),
                    static_cast<float>(p[2] - centre[2])};
    };
    double const diagonal = vorn_analysis::BoundingDiagonal(mesh);
    int found = 0;
    for (int i = 0; i < 800; ++i) {
        // Points through the part's box and a little beyond, spread by a fixed sequence.
        Vec3 const point{centre[0] + diagonal * (std::fmod(i * 0.618034, 1.0) - 0.5),
                         centre[1] + diagonal * (std::fmod(i * 0.414214, 1.0) - 0.5),
                         centre[2] + diagonal * 0.5 * (std::fmod(i * 0.732051, 1.0) - 0.5)};
        double const radius = diagonal * (i % 4 == 0 ? 1.0 : 0.05 * (1 + i % 7));
        int best = -1;
        double nearest = radius;
        for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
            std::array<int, 3> c = mesh.triangles[t];
            std::sort(c.begin(), c.end());
            Vec3 const d = vorn_analysis::ClosestPointOnTriangle(point - centre, rounded(c[0]),
                                                                 rounded(c[1]), rounded(c[2])) -
                           (point - centre);
            double const distance = std::sqrt(vorn_analysis::Dot(d, d));
            if (distance < nearest) {
                nearest = distance;
                best = static_cast<int>(t);
            }
        }
        vorn_analysis::PartScene::Nearest const got = scene.NearestPoint(point, radius);
        ASSERT_EQ(got.triangle, best) << "point " << i;
        if (best < 0) continue;
        ++found;
        EXPECT_EQ(got.distance, nearest) << "point " << i;
    }
    EXPECT_GT(found, 400);
}

INSTANTIATE_TEST_SUITE_P(
    Part, NearestPointTest,
    ::testing::Values(NearestCase{"thick_ring_of_long_facets",
                                  [] { return vorn_analysis::MakeTorus(2000, 900, 40, 12); }},
                      NearestCase{"plate_side_in_slivers", PlateWithSideInSlivers}),
    [](auto const& info) { return info.param.name; });

// A shrink asked only whether the ball reaches a floor stops once it is known not to, below the
// floor and in fewer queries; one that reaches it ends on the same ball as without the floor.
// The ball touches inside a facet of a thick ring's coarse outer wall, where its own wall's
// facets curve round it and the iteration takes many steps.
TEST(ShrinkBallTest, AFloorStopsTheShrinkOnlyOnceTheBallIsBelowIt) {
    using vorn_analysis::operator*;
    using vorn_analysis::operator+;
    PartMesh const ring = vorn_analysis::MakeTorus(2000, 900, 40, 12);
    vorn_analysis::PartScene const scene(ring, 1);
    double const tolerance = vorn_analysis::LeastHitDistance(vorn_analysis::BoundingDiagonal(ring));
    auto const& c = ring.triangles[0];
    Vec3 const touch = (1.0 / 3.0) * (ring.nodes[c[0]] + ring.nodes[c[1]] + ring.nodes[c[2]]);
    Vec3 const inward = vorn_analysis::Normalised(-1.0 * vorn_analysis::AreaNormal(ring, 0));
    auto shrink = [&](double floor, long long& queries) {
        queries = 0;
        return vorn_analysis::ShrinkBall(scene, touch, inward, 5000, tolerance, queries, nullptr,
                                         nullptr, 0, floor);
    };
    long long full_queries = 0, low_queries = 0, high_queries = 0;
    double const full = shrink(0.0, full_queries);
    ASSERT_GT(full, 0.0);
    double const low = shrink(0.5 * full, low_queries);
    double const high = shrink(1.5 * full, high_queries);
    EXPECT_EQ(low, full) << "a floor under the ball changes nothing";
    EXPECT_EQ(low_queries, full_queries);
    EXPECT_GE(high, full);
    EXPECT_LT(high, 1.5 * full);
    EXPECT_LT(high_queries, full_queries)
        << high_queries << " queries to below the floor, " << full_queries << " to the ball";
}

// The curved-wall trap: on the outer surface of a coarse spherical shell (3 mm wall), a ball
// tangent at a vertex along the vertex's averaged normal crosses the vertex's own facets and
// shrinks to a fraction of the wall, while a ball tangent inside a facet along that facet's own
// normal, as the method places its balls, keeps the wall.
TEST(ShrinkBallTest, ATouchInsideAFacetKeepsTheWallWhereOneAtAVertexShrinks) {
    using vorn_analysis::operator*;
    using vorn_analysis::operator+;
    PartMesh const shell = vorn_analysis::MakeSphericalShell(30, 27, 48);
    vorn_analysis::PartScene const scene(shell, 1);
    long long queries = 0;
    double const tolerance =
        vorn_analysis::LeastHitDistance(vorn_analysis::BoundingDiagonal(shell));
    // A vertex of the outer sphere on its equator, and a triangle there.
    int vertex = -1;
    for (std::size_t n = 0; n < shell.nodes.size(); ++n) {
        Vec3 const& p = shell.nodes[n];
        if (std::abs(p[2]) < 1e-9 && std::abs(std::hypot(p[0], p[1]) - 30) < 1e-9) {
            vertex = static_cast<int>(n);
            break;
        }
    }
    ASSERT_GE(vertex, 0);
    Vec3 const& v = shell.nodes[vertex];
    Vec3 const radial_in = vorn_analysis::Normalised(-1.0 * v);
    double const at_vertex =
        vorn_analysis::ShrinkBall(scene, v, radial_in, 100, tolerance, queries);
    int facet = -1;
    for (std::size_t t = 0; t < shell.triangles.size() && facet < 0; ++t)
        for (int k = 0; k < 3; ++k)
            if (shell.triangles[t][k] == vertex) facet = static_cast<int>(t);
    ASSERT_GE(facet, 0);
    auto const& c = shell.triangles[facet];
    Vec3 const centroid = (1.0 / 3.0) * (shell.nodes[c[0]] + shell.nodes[c[1]] + shell.nodes[c[2]]);
    Vec3 const facet_in = vorn_analysis::Normalised(-1.0 * vorn_analysis::AreaNormal(shell, facet));
    double const in_facet =
        vorn_analysis::ShrinkBall(scene, centroid, facet_in, 100, tolerance, queries);
    EXPECT_LT(2.0 * at_vertex, 0.5 * 3.0) << "the literal ball at a vertex";
    EXPECT_NEAR(2.0 * in_facet, 3.0, 0.03 * 3.0) << "the ball inside a facet";
}

// Beside a narrow face the ray along the normal crosses the part lengthwise: on the side of a
// 3 mm plate 50 mm across the shrink from half the ray takes several queries down to a ball of
// the wall's size. A point on the top face, as the entry's other balls are stopped by, bounds the
// ball at about its size: the same ball in fewer queries. A point in the ball's own tangent plane
// (the side face) bounds nothing and changes nothing.
TEST(ShrinkBallTest, APointThatStoppedAnotherBallStartsTheShrinkNearItsEnd) {
    PartMesh const plate = vorn_analysis::MakePlate(50, 50, 3, 1.0);
    vorn_analysis::PartScene const scene(plate, 1);
    double const tolerance =
        vorn_analysis::LeastHitDistance(vorn_analysis::BoundingDiagonal(plate));
    Vec3 const touch{0.0, 25.3, 1.4}, inward{1.0, 0.0, 0.0};
    auto shrink = [&](std::vector<Vec3> const& known, long long& queries) {
        queries = 0;
        return vorn_analysis::ShrinkBall(scene, touch, inward, 100, tolerance, queries, nullptr,
                                         known.data(), static_cast<int>(known.size()));
    };
    long long from_ray = 0, from_top = 0, from_side = 0;
    double const by_ray = shrink({}, from_ray);
    double const by_top = shrink({Vec3{0.6, 25.0, 3.0}}, from_top);
    double const by_side = shrink({Vec3{0.0, 20.0, 2.0}}, from_side);
    EXPECT_NEAR(by_ray, 1.4, 1e-3) << "the ball below the top face, stopped by the bottom";
    EXPECT_NEAR(by_top, by_ray, tolerance);
    EXPECT_LT(from_top, from_ray - 2)
        << from_top << " queries from the top face's point, " << from_ray << " from the ray";
    EXPECT_EQ(by_side, by_ray);
    EXPECT_EQ(from_side, from_ray);
}

// A touch point on a convex edge of its face, the face across running along the ball's normal
// (a plate's side at its top edge): the top face holds the centre of every ball tangent there,
// and the shrink halves the ball, a dozen queries, to none. Given the part's triangles it says so
// once the centre and the touch point lie in one triangle, in fewer queries; elsewhere, a little
// off the edge and in the middle of the side, it shrinks as without them, ball for ball.
struct AxisCase {
    std::string name;
    Vec3 touch;
    bool fewer;  ///< the triangles save queries here
};

std::ostream& operator<<(std::ostream& out, AxisCase const& c) {
    return out << c.name;
}

class SurfaceThroughAxisTest : public ::testing::TestWithParam<AxisCase> {};

TEST_P(SurfaceThroughAxisTest, GivesTheSameBallAsTheHalvingAndNoneAtOnceOnTheEdge) {
    AxisCase const& c = GetParam();
    PartMesh const plate = vorn_analysis::MakePlate(50, 50, 3, 1.0);
    vorn_analysis::PartScene const scene(plate, 1);
    double const tolerance =
        vorn_analysis::LeastHitDistance(vorn_analysis::BoundingDiagonal(plate));
    Vec3 const inward{1.0, 0.0, 0.0};
    long long halving = 0, given = 0;
    double const plain = vorn_analysis::ShrinkBall(scene, c.touch, inward, 100, tolerance, halving);
    double const with_triangles = vorn_analysis::ShrinkBall(
        scene, c.touch, inward, 100, tolerance, given, nullptr, nullptr, 0, 0.0, &plate);
    EXPECT_EQ(with_triangles, plain);
    if (c.fewer) {
        EXPECT_LT(plain, 0.0) << "no ball on the edge";
        EXPECT_LT(given, halving - 5)
            << given << " queries with the triangles, " << halving << " halving";
    } else {
        EXPECT_GT(plain, 0.0);
        EXPECT_EQ(given, halving);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Touch, SurfaceThroughAxisTest,
    ::testing::Values(AxisCase{"on_the_top_edge", {0.0, 25.3, 3.0}, true},
                      AxisCase{"a_twentieth_below_the_edge", {0.0, 25.3, 2.95}, false},
                      AxisCase{"across_the_side", {0.0, 25.3, 1.5}, false}),
    [](auto const& info) { return info.param.name; });

// The slide along the stoppers' exact planes starts by asking for the stopper's facet; a ball
// clear of the surface whose blocker lies straight across by more than that facet's point could
// move it is stopped straight across either way, and nothing is asked. A ball not known to be
// clear, or whose blocker lies nearer the edge of the straight-across cone, is asked about; none
// of them slides (the plate's top centre, its ball across the plate).
struct AcrossCase {
    std::string name;
    double tilt;  ///< of the blocker off the ball's normal, degrees
    bool clear;
    long long queries;
};

std::ostream& operator<<(std::ostream& out, AcrossCase const& c) {
    return out << c.name;
}

class StraightAcrossTest : public ::testing::TestWithParam<AcrossCase> {};

TEST_P(StraightAcrossTest, AsksForTheStoppersFacetOnlyWhereItCouldTellOtherwise) {
    AcrossCase const& c = GetParam();
    PartMesh const plate = vorn_analysis::MakePlate(50, 50, 3, 1.0);
    vorn_analysis::PartAnalysis const prepared = vorn_analysis::PrepareFaces(plate, 40.0);
    vorn_analysis::FaceEntries const entries =
        vorn_analysis::BuildFaceEntries(prepared.mesh, prepared.faces);
    vorn_analysis::PartScene const scene(prepared.mesh, 1);
    double const tolerance =
        vorn_analysis::LeastHitDistance(vorn_analysis::BoundingDiagonal(prepared.mesh));
    int face = -1;
    for (auto const& entry : entries.entries)
        if (entry.inward[2] < -0.999) face = entry.face;
    ASSERT_GE(face, 0);
    double const angle = c.tilt * 3.14159265358979323846 / 180.0;
    vorn_analysis::TouchingBall from;
    from.touch = {25.3, 25.3, 3.0};
    from.inward = {0.0, 0.0, -1.0};
    from.radius = 1.5;
    from.blocker = {25.3 + 1.5 * std::sin(angle), 25.3, 1.5 - 1.5 * std::cos(angle)};
    from.clear = c.clear;
    long long queries = 0;
    vorn_analysis::TouchingBall const slid = vorn_analysis::SlideBall(
        scene, prepared.mesh, entries, face, from, 50.0, tolerance, queries, true);
    EXPECT_LT(slid.radius, 0.0) << "no slide from a ball across the plate";
    EXPECT_EQ(queries, c.queries);
}

INSTANTIATE_TEST_SUITE_P(Blocker, StraightAcrossTest,
                         ::testing::Values(AcrossCase{"clear_on_the_normal", 0.0, true, 0},
                                           AcrossCase{"not_known_clear", 0.0, false, 1},
                                           AcrossCase{"clear_near_the_cones_edge", 2.0, true, 1}),
                         [](auto const& info) { return info.param.name; });

// A wall meshed in strips, as a CAD mesher gives a cylinder (the neck of a bottle): the bisector
// of a rim node's corner runs along a strip's side, where two facets meet. A ball placed on that
// side along one facet's normal crosses the other facet and shrinks to a fraction of the wall
// (a quarter at a bottle's neck); the placed balls sit off the side and keep the wall.
TEST(EntryBallTouchTest, OnAWallInStripsTheBallsBesideARimNodeKeepTheWall) {
    double const wall = 0.6;
    vorn_analysis::AnalysisOptions options;
    vorn_analysis::PartAnalysis const analysis =
        vorn_analysis::AnalysePart(vorn_analysis::MakeTube(7.5, 7.5 - wall, 2.5, 64, 1), options);
    vorn_analysis::PartScene const scene(analysis.mesh, 1);
    vorn_analysis::EntryCorners const corners = vorn_analysis::CornersOfEntries(analysis.entries);
    double const tolerance = vorn_analysis::LeastHitDistance(analysis.diagonal);
    long long queries = 0;
    int rim_entries = 0;
    double least = kNoLimit;
    for (std::size_t e = 0; e < analysis.entries.entries.size(); ++e) {
        Vec3 const& p = analysis.mesh.nodes[analysis.entries.entries[e].node];
        bool const outer_rim = Near(p[2], 0) && std::hypot(p[0], p[1]) > 7.5 - 1e-6;
        if (!outer_rim || std::abs(analysis.entries.entries[e].inward[2]) > 0.5) continue;
        ++rim_entries;
        // Where the method puts its second ball, a radius of the full wall from the rim, moved
        // off the strip's side.
        double spread = 0.0;
        vorn_analysis::BallTouch const touch = vorn_analysis::EntryBallTouch(
            analysis.mesh, corners, static_cast<int>(e), 0.5 * wall, spread, true);
        ASSERT_GE(touch.triangle, 0);
        double const radius =
            vorn_analysis::ShrinkBall(scene, touch.point, touch.inward, 100, tolerance, queries);
        least = std::min(least, 2.0 * radius);
    }
    EXPECT_EQ(rim_entries, 64);
    EXPECT_GT(least, wall * (1 - kTolerance)) << "the least ball beside a rim node";
}

}  // namespace
