// One solid from many bodies: bodies that touch, cross or lie inside one another measure as the
// same part built as one shell, what lies inside the material is left out and counted, nested
// shells and cavities stay as they were, and triangles given twice are left out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "analysis/part_analysis.h"
#include "analysis/solid_union.h"
#include "parts/generated_parts.h"
#include "parts/multi_body_parts.h"

namespace {

using vorn_analysis::BoxSpan;
using vorn_analysis::MultiBodyPart;
using vorn_analysis::PartAnalysis;
using vorn_analysis::PartMesh;
using vorn_analysis::ThicknessMethod;
using vorn_analysis::Vec3;
using vorn_analysis::operator+;
using vorn_analysis::operator*;

PartAnalysis Analyse(PartMesh mesh, ThicknessMethod method = ThicknessMethod::Cone) {
    vorn_analysis::AnalysisOptions options;
    options.thickness.method = method;
    return vorn_analysis::AnalysePart(std::move(mesh), options);
}

// The analysis's steps with the bodies left as they are.
PartAnalysis AnalyseWithoutJoining(PartMesh mesh) {
    vorn_analysis::AnalysisOptions options;
    options.thickness.method = ThicknessMethod::Cone;
    PartAnalysis analysis = vorn_analysis::PrepareFaces(std::move(mesh), options.feature_angle);
    vorn_analysis::PartScene const scene(analysis.mesh, options.thickness.threads);
    vorn_analysis::OrientShellsOutward(analysis, scene);
    vorn_analysis::TraceWalls(analysis, scene, options.thickness, {});
    return analysis;
}

void ExpectSameResults(PartAnalysis const& a, PartAnalysis const& b) {
    ASSERT_EQ(a.mesh.triangles, b.mesh.triangles);
    ASSERT_EQ(a.results.entries.size(), b.results.entries.size());
    for (std::size_t e = 0; e < a.results.entries.size(); ++e) {
        auto const& x = a.results.entries[e];
        auto const& y = b.results.entries[e];
        ASSERT_EQ(x.valid, y.valid) << "entry " << e;
        ASSERT_EQ(std::memcmp(&x.thickness, &y.thickness, sizeof(double)), 0) << "entry " << e;
    }
}

double Area(PartMesh const& mesh) {
    double area = 0.0;
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
        Vec3 const n = vorn_analysis::AreaNormal(mesh, static_cast<int>(t));
        area += 0.5 * std::sqrt(vorn_analysis::Dot(n, n));
    }
    return area;
}

bool StrictlyInside(BoxSpan const& box, Vec3 const& p) {
    for (int a = 0; a < 3; ++a) {
        if (p[a] <= box.low[a] + 1e-6 || p[a] >= box.high[a] - 1e-6) return false;
    }
    return true;
}

// Per node position, the valid entries with their inward normals.
using EntriesByNode = std::multimap<Vec3, std::pair<Vec3, double>>;

EntriesByNode ByNode(PartAnalysis const& analysis) {
    EntriesByNode by_node;
    for (std::size_t e = 0; e < analysis.entries.entries.size(); ++e) {
        auto const& entry = analysis.entries.entries[e];
        auto const& result = analysis.results.entries[e];
        if (!result.valid) continue;
        by_node.emplace(analysis.mesh.nodes[entry.node],
                        std::make_pair(entry.inward, result.thickness));
    }
    return by_node;
}

struct BodiesCase {
    std::string name;
    std::function<MultiBodyPart()> make;
    ThicknessMethod method;
    int shells = 2;  ///< in the file, as read
    /// Entries that may read another ball than the one shell's: a node at the very edge of a
    /// large ball's reach reads that ball or its own wall as the balls happen to be sampled on
    /// each triangulation (the sphere method's known limit, in docs/analyse.md).
    std::size_t fringe = 0;
};

std::ostream& operator<<(std::ostream& out, BodiesCase const& c) {
    return out << c.name;
}

class BodiesAsOneSolidTest : public ::testing::TestWithParam<BodiesCase> {};

TEST_P(BodiesAsOneSolidTest, KeepsOnlyTheUnionsSurface) {
    MultiBodyPart const part = GetParam().make();
    PartAnalysis const analysis = Analyse(part.bodies, GetParam().method);
    EXPECT_EQ(analysis.defects.shells, GetParam().shells);
    EXPECT_EQ(analysis.defects.joined_shells, GetParam().shells);
    // Every body faces out as built (the aligned footprint's loose cells, lying between the
    // bodies, may face either way).
    if (GetParam().shells == static_cast<int>(part.boxes.size())) {
        EXPECT_EQ(analysis.defects.turned_shells, 0);
    }
    EXPECT_EQ(analysis.edges.open_edges, 0) << "the kept surface is joined edge to edge";
    EXPECT_EQ(analysis.edges.non_manifold_edges, 0);
    EXPECT_GT(analysis.defects.internal_triangles + analysis.defects.split_triangles, 0);
    EXPECT_NEAR(Area(analysis.mesh), Area(part.solid), 1e-9 * Area(part.solid));
    int inside = 0;
    for (std::size_t t = 0; t < analysis.mesh.triangles.size(); ++t) {
        auto const& c = analysis.mesh.triangles[t];
        Vec3 const centre = (1.0 / 3.0) * (analysis.mesh.nodes[c[0]] + analysis.mesh.nodes[c[1]] +
                                           analysis.mesh.nodes[c[2]]);
        for (BoxSpan const& box : part.boxes)
            inside += StrictlyInside(box, centre) ? 1 : 0;
    }
    EXPECT_EQ(inside, 0) << "triangles left inside the material";
    EXPECT_EQ(analysis.defects.open_edges, 0) << "the bodies as read are closed";
}

TEST_P(BodiesAsOneSolidTest, MeasuresAsTheSamePartBuiltAsOneShell) {
    MultiBodyPart const part = GetParam().make();
    PartAnalysis const bodies = Analyse(part.bodies, GetParam().method);
    PartAnalysis const solid = Analyse(part.solid, GetParam().method);
    EntriesByNode const expected = ByNode(solid);
    std::size_t compared = 0, off = 0;
    double worst = 0.0;
    for (auto const& [node, entry] : ByNode(bodies)) {
        auto const range = expected.equal_range(node);
        for (auto it = range.first; it != range.second; ++it) {
            if (vorn_analysis::Dot(it->second.first, entry.first) < 0.99) continue;
            ++compared;
            double const error = std::abs(entry.second - it->second.second) / it->second.second;
            worst = std::max(worst, error);
            off += error > 0.05 ? 1 : 0;
        }
    }
    // The one shell has a node wherever either body has a grid line; the bodies, two triangles a
    // side, far fewer.
    std::size_t const fewer = std::min(expected.size(), ByNode(bodies).size());
    EXPECT_GT(compared, fewer / 2) << "most entries of the coarser of the two are compared";
    EXPECT_LE(off, GetParam().fringe) << "of " << compared << " entries, worst error " << worst;
}

std::vector<BodiesCase> BodiesCases() {
    std::vector<BodiesCase> cases;
    for (ThicknessMethod method :
         {ThicknessMethod::Sphere, ThicknessMethod::Cone, ThicknessMethod::Ray}) {
        std::string const m = method == ThicknessMethod::Sphere ? "_sphere"
                              : method == ThicknessMethod::Cone ? "_cone"
                                                                : "_ray";
        cases.push_back(
            {"block_on_plate" + m, [] { return vorn_analysis::BlockOnPlate(0.0, 1.0); }, method});
        cases.push_back(
            {"block_sunk_1mm" + m, [] { return vorn_analysis::BlockOnPlate(1.0, 1.0); }, method});
        cases.push_back({"aligned_block_on_plate" + m,
                         [] { return vorn_analysis::AlignedBlockOnPlate(1.0); }, method,
                         // The footprint's cells whose diagonals differ part the plate's top
                         // and the block's bottom into shells of their own at the shared edges.
                         202});
        cases.push_back({"block_across_plate_edge" + m,
                         [] { return vorn_analysis::BlockAcrossPlateEdge(1.0); }, method});
        // A CAD export's boxes, two triangles a side, and the same in cells of about 1.5 mm: on the
        // plate, sunk 1 mm into it, and across its edge (cells of 1.5 mm: no grid line of the
        // block meets one of the plate).
        for (double step : {100.0, 1.5}) {
            std::string const size = step > 10.0 ? "_coarse" : "_fine";
            cases.push_back({"block_on_wide_plate" + size + m,
                             [step] { return vorn_analysis::BlockOnWidePlate(0.0, 0.0, step); },
                             method});
            cases.push_back({"block_sunk_into_wide_plate" + size + m,
                             [step] { return vorn_analysis::BlockOnWidePlate(1.0, 0.0, step); },
                             method});
            // Across the edge, a few entries at the reach of a large ball: the top's corner above
            // the plate's edge, where the ball of the thick section is held by four sides and
            // reads 11.6 or, as the slide happens to move, 10.6; fine, eight plate underside nodes
            // 5 mm beside the block that a ball of 11.35 under it reaches or misses as its touch
            // points are sampled (they read their own 2 mm); and the rays of `ray` from the node
            // where the plate's edge meets the block's side, which graze the plate's top or the
            // block's side.
            std::size_t const across = method == ThicknessMethod::Sphere ? (step > 10.0 ? 1 : 8)
                                       : method == ThicknessMethod::Ray && step < 10.0 ? 2
                                                                                       : 0;
            cases.push_back({"block_across_wide_plate_edge" + size + m,
                             [step] { return vorn_analysis::BlockOnWidePlate(0.0, 30.0, step); },
                             method, 2, across});
        }
        // Mostly lying against the plates, the block must not be read as a cavity.
        cases.push_back({"block_between_plates" + m,
                         [] { return vorn_analysis::BlockBetweenPlates(1.0); }, method, 3});
        cases.push_back({"crossing_boxes" + m, [] { return vorn_analysis::CrossingBoxes(1.0); },
                         method, 2, method == ThicknessMethod::Sphere ? 3u : 0u});
        cases.push_back({"crossing_boxes_coarse" + m,
                         [] { return vorn_analysis::CrossingBoxes(4.0); }, method});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Bodies, BodiesAsOneSolidTest, ::testing::ValuesIn(BodiesCases()),
                         [](auto const& info) { return info.param.name; });

TEST(BodiesAsOneSolidTest, TheMassUnderABlockReadsAsThickAsItIs) {
    for (double sink : {0.0, 1.0}) {
        SCOPED_TRACE(sink);
        PartAnalysis const analysis = Analyse(vorn_analysis::BlockOnPlate(sink, 1.0).bodies);
        int under = 0;
        for (std::size_t e = 0; e < analysis.entries.entries.size(); ++e) {
            auto const& entry = analysis.entries.entries[e];
            Vec3 const& p = analysis.mesh.nodes[entry.node];
            // The plate's underside below the block, away from its outline.
            if (p[2] != 0.0 || p[0] < 12.4 || p[0] > 18.4 || p[1] < 10.3 || p[1] > 16.3) continue;
            ++under;
            ASSERT_TRUE(analysis.results.entries[e].valid);
            EXPECT_NEAR(analysis.results.entries[e].thickness, 12.0 - sink, 1e-3);
        }
        EXPECT_GT(under, 20);
    }
}

// A CAD export's plate and block, two triangles a side: the union adds a node only where the
// bodies meet (on the block's outline in the plane of the plate's top), and the plate's sides and
// bottom, which the block does not reach, keep their two triangles each.
TEST(BodiesAsOneSolidTest, CutsATriangleOnlyWhereTheOtherBodyMeetsIt) {
    struct Placement {
        double sink, shift;
        bool sides_untouched;
    };
    for (Placement const& at : {Placement{0, 0, true}, {1, 0, true}, {0, 30, false}}) {
        SCOPED_TRACE(at.sink + 100 * at.shift);
        MultiBodyPart const part = vorn_analysis::BlockOnWidePlate(at.sink, at.shift, 100);
        PartAnalysis const analysis = Analyse(part.bodies, ThicknessMethod::Sphere);
        double const x0 = 20 + at.shift, x1 = 40 + at.shift;
        auto near = [](double a, double b) { return std::abs(a - b) < 1e-9; };
        auto on_outline = [&](Vec3 const& p) {
            bool const along_x = (near(p[1], 10) || near(p[1], 30)) && p[0] >= x0 - 1e-9 &&
                                 p[0] <= std::min(x1, 60.0) + 1e-9;
            bool const along_y = (near(p[0], x0) || near(p[0], std::min(x1, 60.0))) &&
                                 p[1] >= 10 - 1e-9 && p[1] <= 30 + 1e-9;
            return near(p[2], 2) && (along_x || along_y);
        };
        std::set<Vec3> const read(part.bodies.nodes.begin(), part.bodies.nodes.end());
        int added = 0, off_the_outline = 0, plate_below_its_top = 0;
        std::set<Vec3> used;
        for (auto const& c : analysis.mesh.triangles) {
            bool below = true;
            for (int n : c) {
                used.insert(analysis.mesh.nodes[n]);
                below = below && analysis.mesh.nodes[n][2] <= 2 + 1e-9;
            }
            bool const top = near(analysis.mesh.nodes[c[0]][2], 2) &&
                             near(analysis.mesh.nodes[c[1]][2], 2) &&
                             near(analysis.mesh.nodes[c[2]][2], 2);
            plate_below_its_top += below && !top ? 1 : 0;
        }
        for (Vec3 const& p : used) {
            if (read.count(p) != 0) continue;
            ++added;
            if (!on_outline(p)) {
                ++off_the_outline;
                ADD_FAILURE() << "node (" << p[0] << ", " << p[1] << ", " << p[2]
                              << ") where the bodies do not meet";
            }
        }
        EXPECT_GT(added, 0);
        EXPECT_EQ(off_the_outline, 0);
        // Four sides and the bottom, two triangles each (the sunk block's sides reach below the
        // plate's top only inside the material).
        if (at.sides_untouched) {
            EXPECT_EQ(plate_below_its_top, 10);
        }
    }
}

TEST(BodiesAsOneSolidTest, FacesTwoBodiesShareNodeForNodeAreLeftOutBothSides) {
    MultiBodyPart const part = vorn_analysis::AlignedBlockOnPlate(1.0);
    PartAnalysis const analysis = Analyse(part.bodies);
    // The block's bottom, 10 x 10 cells of two triangles, and the plate's top under it.
    EXPECT_EQ(analysis.defects.internal_triangles, 400);
    EXPECT_EQ(analysis.defects.duplicate_triangles, 0);
    EXPECT_NEAR(Area(analysis.mesh), Area(part.solid), 1e-9 * Area(part.solid));
}

// The summary tells the unsealed edges the union made from those of the file: an open box apart
// from a block on a plate keeps its own open edges, and the union adds none.
TEST(BodiesAsOneSolidTest, TellsTheFilesOpenEdgesFromTheUnions) {
    PartMesh part = vorn_analysis::BlockOnPlate(0.0, 1.0).bodies;
    PartMesh lid = vorn_analysis::MakePlate(4, 4, 4, 2.0);
    lid.triangles.pop_back();
    int const first = static_cast<int>(part.nodes.size());
    for (Vec3 const& p : lid.nodes)
        part.nodes.push_back(p + Vec3{60, 0, 0});
    for (auto c : lid.triangles)
        part.triangles.push_back({c[0] + first, c[1] + first, c[2] + first});
    PartAnalysis const analysis = Analyse(part);
    EXPECT_EQ(analysis.defects.joined_shells, 2);
    EXPECT_EQ(analysis.defects.open_edges, 3);
    EXPECT_EQ(analysis.defects.file_open_edges_left, 3);
    EXPECT_EQ(analysis.defects.union_open_edges, 0);
    EXPECT_EQ(analysis.defects.union_non_manifold_edges, 0);
}

// An edge of the file that a cut splits is the union's, the edges it keeps are the file's.
TEST(BodiesAsOneSolidTest, CountsAnOpenEdgeTheCutSplitAsMade) {
    PartMesh file;
    file.nodes = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {1, 0, 0}};
    file.triangles = {{0, 1, 2}};
    PartMesh split = file;
    split.triangles = {{0, 3, 2}, {3, 1, 2}};
    auto unsealed = [](PartMesh const& mesh) {
        return vorn_analysis::FindUnsealedEdges(mesh, vorn_analysis::BuildEdgeTable(mesh));
    };
    ASSERT_EQ(unsealed(split).open.size(), 4u);
    vorn_analysis::EdgesMade const made =
        vorn_analysis::UnsealedEdgesMade(unsealed(file), unsealed(split));
    EXPECT_EQ(made.open, 2);
    EXPECT_EQ(made.non_manifold, 0);
    EXPECT_EQ(vorn_analysis::UnsealedEdgesMade(unsealed(file), unsealed(file)).open, 0);
}

// An open shell lying on a closed body's wall or inside its material is a surface inside the
// part: a half tube round a tube, tessellated otherwise, whose chords dip into the tube's wall,
// goes where it lies on the wall or in it, is cut where it runs past the tube's ends, and stays
// whole a clear gap away; the tube reads its own wall wherever it did alone.
struct SleeveCase {
    std::string name;
    double radius, z0, z1;
    ThicknessMethod method;
    bool on_wall;        ///< some of the half tube lies on the tube's wall or inside it
    double kept_length;  ///< of the half tube's length, what is kept
};

std::ostream& operator<<(std::ostream& out, SleeveCase const& c) {
    return out << c.name;
}

class OpenShellOnBodyTest : public ::testing::TestWithParam<SleeveCase> {};

TEST_P(OpenShellOnBodyTest, LeavesOutWhatLiesOnTheBodyAndTheBodyReadsItsWall) {
    SleeveCase const& c = GetParam();
    PartMesh const tube = vorn_analysis::MakeTube(20.0, 17.0, 30.0, 48, 1);
    PartMesh const part = vorn_analysis::TubeInOpenSleeve(c.radius, c.z0, c.z1);
    int const sleeve_triangles = static_cast<int>(part.triangles.size() - tube.triangles.size());
    PartAnalysis const alone = Analyse(tube, c.method);
    PartAnalysis const analysis = Analyse(part, c.method);
    auto const& d = analysis.defects;
    EXPECT_EQ(d.on_body_shells, c.on_wall ? 1 : 0);
    EXPECT_EQ(d.joined_shells, 0) << "the tube is the only closed body";
    if (!c.on_wall) {
        EXPECT_EQ(d.on_body_triangles + d.on_body_split_triangles, 0);
    } else if (c.kept_length == 0.0) {
        EXPECT_EQ(d.on_body_triangles, sleeve_triangles);
    } else {
        EXPECT_GT(d.on_body_split_triangles, 0) << "cut where the tube ends";
        EXPECT_GT(d.on_body_open_edges, 0) << "the kept pieces' rims where the tube ends";
    }
    // The edges opened where the sleeve was cut are the left-out surface's, not the union's.
    EXPECT_EQ(d.union_open_edges + d.union_non_manifold_edges, 0);
    // The half tube's chords, 12 over half a turn, give its area per unit of length.
    double const width = 24.0 * c.radius * std::sin(3.14159265358979323846 / 24.0);
    EXPECT_NEAR(Area(analysis.mesh) - Area(tube), width * c.kept_length, 1e-6);
    // Every entry at a node of the tube, facing as there, reads at least what the tube reads
    // alone (where the half tube stayed in the scene, its chords in the wall stopped the tube's
    // balls and rays at 0.02 to 0.17 mm).
    EntriesByNode const expected = ByNode(alone);
    std::size_t compared = 0;
    for (auto const& [node, entry] : ByNode(analysis)) {
        auto const range = expected.equal_range(node);
        for (auto it = range.first; it != range.second; ++it) {
            if (vorn_analysis::Dot(it->second.first, entry.first) < 0.99) continue;
            ++compared;
            EXPECT_GE(entry.second, 0.999 * it->second.second)
                << "at (" << node[0] << ", " << node[1] << ", " << node[2] << ")";
        }
    }
    EXPECT_EQ(compared, expected.size()) << "every entry of the tube alone is compared";
}

std::vector<SleeveCase> SleeveCases() {
    std::vector<SleeveCase> cases;
    for (ThicknessMethod method : {ThicknessMethod::Sphere, ThicknessMethod::Cone}) {
        std::string const m = method == ThicknessMethod::Sphere ? "_sphere" : "_cone";
        cases.push_back({"on_the_wall" + m, 20.0, 5.0, 25.0, method, true, 0.0});
        cases.push_back({"past_both_ends" + m, 20.0, -5.0, 35.0, method, true, 10.0});
        // In the tube's material, between its walls: left out whole, and cut where it leaves
        // through the tube's ends.
        cases.push_back({"inside_the_wall" + m, 18.5, 5.0, 25.0, method, true, 0.0});
        cases.push_back({"through_the_ends" + m, 18.5, -5.0, 35.0, method, true, 10.0});
        // 1 mm off the wall: far beyond the sagittas, a surface of its own.
        cases.push_back({"a_gap_away" + m, 21.0, 5.0, 25.0, method, false, 20.0});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Sleeve, OpenShellOnBodyTest, ::testing::ValuesIn(SleeveCases()),
                         [](auto const& info) { return info.param.name; });

struct UnchangedCase {
    std::string name;
    std::function<PartMesh()> make;
};

std::ostream& operator<<(std::ostream& out, UnchangedCase const& c) {
    return out << c.name;
}

class UnchangedPartTest : public ::testing::TestWithParam<UnchangedCase> {};

TEST_P(UnchangedPartTest, MeasuresBitForBitAsWithoutJoining) {
    PartAnalysis const joined = Analyse(GetParam().make());
    PartAnalysis const apart = AnalyseWithoutJoining(GetParam().make());
    EXPECT_EQ(joined.defects.internal_triangles, 0);
    EXPECT_EQ(joined.defects.joined_shells, 0);
    EXPECT_EQ(joined.faces.face_of_triangle, apart.faces.face_of_triangle);
    ExpectSameResults(joined, apart);
}

INSTANTIATE_TEST_SUITE_P(
    Part, UnchangedPartTest,
    ::testing::Values(
        UnchangedCase{"lone_plate", [] { return vorn_analysis::MakePlate(30, 20, 3, 1.0); }},
        UnchangedCase{"lone_ribbed_plate", [] { return vorn_analysis::MakeRibbedPlate(2.0); }},
        UnchangedCase{"hollow_ball", [] { return vorn_analysis::MakeSphericalShell(30, 27, 64); }},
        UnchangedCase{"ball_loose_in_a_cavity", [] { return vorn_analysis::BallInHollowBall(48); }},
        // Disjoint and inside the material, the orientation vote reads it as a cavity whose
        // file had it facing out.
        UnchangedCase{"box_inside_plate_is_a_cavity",
                      [] { return vorn_analysis::BoxInsidePlate(1.0).bodies; }},
        UnchangedCase{"boxes_apart",
                      [] {
                          return vorn_analysis::SeparateBoxes(
                              {{{0, 0, 0}, {10, 10, 3}}, {{12, 0, 0}, {20, 10, 3}}}, 1.0);
                      }}),
    [](auto const& info) { return info.param.name; });

TEST(UnchangedPartTest, ACavityInsideOutIsStillTurnedAndKept) {
    PartMesh shell = vorn_analysis::MakeSphericalShell(30, 27, 64);
    for (std::size_t t = shell.triangles.size() / 2; t < shell.triangles.size(); ++t)
        std::swap(shell.triangles[t][1], shell.triangles[t][2]);
    PartAnalysis const analysis = Analyse(shell);
    EXPECT_EQ(analysis.defects.turned_shells, 1);
    EXPECT_EQ(analysis.defects.internal_triangles, 0);
    ExpectSameResults(analysis, Analyse(vorn_analysis::MakeSphericalShell(30, 27, 64)));
}

struct DuplicateCase {
    std::string name;
    std::function<PartMesh()> make;
    int every;
};

std::ostream& operator<<(std::ostream& out, DuplicateCase const& c) {
    return out << c.name;
}

class DuplicateTrianglesTest : public ::testing::TestWithParam<DuplicateCase> {};

TEST_P(DuplicateTrianglesTest, AreLeftOutAndCountedAndThePartIsTheCleanOne) {
    PartMesh const clean_mesh = GetParam().make();
    PartMesh const doubled = vorn_analysis::WithTrianglesTwice(clean_mesh, GetParam().every);
    int const copies = static_cast<int>(doubled.triangles.size() - clean_mesh.triangles.size());
    PartAnalysis const clean = Analyse(clean_mesh);
    PartAnalysis const analysis = Analyse(doubled);
    EXPECT_EQ(analysis.defects.duplicate_triangles, copies);
    EXPECT_EQ(analysis.defects.shells, clean.defects.shells);
    EXPECT_EQ(analysis.defects.closed_shells, clean.defects.closed_shells);
    EXPECT_EQ(analysis.defects.non_manifold_edges, 0);
    EXPECT_EQ(analysis.faces.count(), clean.faces.count());
    ExpectSameResults(analysis, clean);
}

INSTANTIATE_TEST_SUITE_P(
    Part, DuplicateTrianglesTest,
    ::testing::Values(DuplicateCase{"plate_5_percent",
                                    [] { return vorn_analysis::MakePlate(30, 20, 3, 1.0); }, 20},
                      DuplicateCase{"tube_every_triangle",
                                    [] { return vorn_analysis::MakeTube(20, 17, 30, 64); }, 1},
                      DuplicateCase{"hollow_ball_5_percent",
                                    [] { return vorn_analysis::MakeSphericalShell(30, 27, 64); },
                                    20}),
    [](auto const& info) { return info.param.name; });

}  // namespace
