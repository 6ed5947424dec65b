// What the analysis does with the part before and around the rays: inconsistent and inside-out
// triangles turned and counted, cavities kept facing inward, open, non-manifold and degenerate
// pieces counted, faces split at the feature angle, and results independent of the threads.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/part_analysis.h"
#include "parts/generated_parts.h"

namespace {

using vorn_analysis::PartAnalysis;
using vorn_analysis::PartMesh;

// Swapping the last two corners reverses the winding and leaves the first corner in place, so a
// second call restores the triangle exactly. The orientation tests rely on this: they compare
// triangles corner by corner, and a turned triangle that started at another corner would count as
// different.
void Turn(PartMesh& mesh, std::size_t t) {
    std::swap(mesh.triangles[t][1], mesh.triangles[t][2]);
}

// The mesh is taken by value because it is moved into the analysis. Callers that pass a named mesh
// keep their own copy and can still compare against it afterwards.
PartAnalysis Analyse(
    PartMesh mesh, int threads = 0,
    vorn_analysis::ThicknessMethod method = vorn_analysis::ThicknessMethod::Sphere) {
    vorn_analysis::AnalysisOptions options;
    options.thickness.threads = threads;
    options.thickness.method = method;
    return vorn_analysis::AnalysePart(std::move(mesh), options);
}

// Every entry's value compared bit for bit; results without value compare by validity only.
void ExpectSameResults(PartAnalysis const& a, PartAnalysis const& b) {
    // The sizes must agree before the loop indexes b with a's positions. A failed ASSERT returns
    // from this helper alone; the calling test goes on to its next statement.
    ASSERT_EQ(a.results.entries.size(), b.results.entries.size());
    for (std::size_t e = 0; e < a.results.entries.size(); ++e) {
        auto const& x = a.results.entries[e];
        auto const& y = b.results.entries[e];
        ASSERT_EQ(x.valid, y.valid) << "entry " << e;
        ASSERT_EQ(x.samples, y.samples) << "entry " << e;
        // Comparing bytes lets a NaN match an identical NaN, which == would reject, and tells 0.0
        // from -0.0. It runs for entries that are not valid too, so their thickness must carry the
        // same bits as well.
        ASSERT_EQ(std::memcmp(&x.thickness, &y.thickness, sizeof(double)), 0) << "entry " << e;
    }
}

struct OrientationCase {
    std::string name;
    // Called twice per case, once for the reference and once for the mesh to spoil, so it has to
    // build the same triangles in the same order both times.
    std::function<PartMesh()> make;
    std::function<int(PartMesh&)> spoil;  ///< turns triangles, returns how many
    // Shells expected to be turned as a whole: 0 where scattered triangles disagree with their
    // neighbours, 1 where one connected surface faces the wrong way.
    int turned_shells;
};

std::ostream& operator<<(std::ostream& out, OrientationCase const& c) {
    return out << c.name;
}

class OrientationTest : public ::testing::TestWithParam<OrientationCase> {};

// Builds the same part twice, spoils one copy and expects the analysis to undo exactly that. The
// number returned by spoil is the expected count of turned triangles, so a lambda that turned a
// triangle twice would break the comparison.
TEST_P(OrientationTest, TurnsWhatTheFileHadWrongAndMeasuresAsIfRight) {
    OrientationCase const& c = GetParam();
    PartAnalysis const clean = Analyse(c.make());
    PartMesh spoilt = c.make();
    int const turned = c.spoil(spoilt);
    PartAnalysis const repaired = Analyse(spoilt);
    // The reference has to need no turning at all. If the generator wound some triangles wrongly,
    // the counts below would mix its errors with the ones made on purpose.
    EXPECT_EQ(clean.defects.turned_triangles, 0);
    EXPECT_EQ(clean.defects.turned_shells, 0);
    EXPECT_EQ(repaired.defects.turned_triangles, turned);
    EXPECT_EQ(repaired.defects.turned_shells, c.turned_shells);
    // Turned triangles must come back in their old place in the list and with the same first
    // corner, which also keeps the entries in step for the comparison of results.
    EXPECT_EQ(repaired.mesh.triangles, clean.mesh.triangles);
    ExpectSameResults(clean, repaired);
}

std::vector<OrientationCase> OrientationCases() {
    auto plate = [] { return vorn_analysis::MakePlate(30, 20, 3, 1.0); };
    auto shell = [] { return vorn_analysis::MakeSphericalShell(30, 27, 64); };
    return {
        {"every_seventh_triangle", plate,
         [](PartMesh& m) {
             int n = 0;
             // The count rises together with t, beginning at triangle 0: 15 triangles would give t
             // = 0, 7 and 14, and n = 3.
             for (std::size_t t = 0; t < m.triangles.size(); t += 7, ++n)
                 Turn(m, t);
             return n;
         },
         0},
        {"whole_part_inside_out", plate,
         [](PartMesh& m) {
             // With all triangles turned, neighbours still agree with each other along their
             // shared edges. Nothing local shows the error; it takes the facing of the closed
             // shell as a whole, hence one turned shell.
             for (std::size_t t = 0; t < m.triangles.size(); ++t)
                 Turn(m, t);
             return static_cast<int>(m.triangles.size());
         },
         1},
        // The cavity's wall facing out into the material, as a file of two separate spheres
        // gives it.
        {"cavity_facing_out", shell,
         [](PartMesh& m) {
             int n = 0;
             // The second half of the list is taken as the cavity's wall. This depends on the
             // generator writing the outer sphere first and giving both spheres the same number of
             // triangles.
             for (std::size_t t = m.triangles.size() / 2; t < m.triangles.size(); ++t, ++n)
                 Turn(m, t);
             return n;
         },
         1},
        {"cavity_inside_out_and_outer_mixed", shell,
         [](PartMesh& m) {
             int n = 0;
             // On the outer sphere every fifth triangle is turned, a minority, so its shell is not
             // expected to count as turned. The cavity is turned completely in the next loop, and
             // n runs on through both.
             for (std::size_t t = 0; t < m.triangles.size() / 2; t += 5, ++n)
                 Turn(m, t);
             for (std::size_t t = m.triangles.size() / 2; t < m.triangles.size(); ++t, ++n)
                 Turn(m, t);
             return n;
         },
         1},
    };
}

INSTANTIATE_TEST_SUITE_P(Spoilt, OrientationTest, ::testing::ValuesIn(OrientationCases()),
                         [](auto const& info) { return info.param.name; });

TEST(PartDefectsTest, AHoleIsCountedAndItsRaysEscapeWithoutResult) {
    PartMesh plate = vorn_analysis::MakePlate(20, 10, 2, 1.0);
    // Take out the two triangles of one cell side in the middle of the top.
    std::vector<std::array<int, 3>> kept;
    int removed = 0;
    for (auto const& c : plate.triangles) {
        // A triangle is in the hole when all three corners lie on the top, z = 2, within the
        // square from (10, 5) to (11, 6), borders included. Neighbouring triangles share one or
        // two of these corners but not three.
        bool in_hole = true;
        for (int n : c) {
            auto const& p = plate.nodes[n];
            in_hole = in_hole && p[2] == 2.0 && p[0] >= 10.0 && p[0] <= 11.0 && p[1] >= 5.0 &&
                      p[1] <= 6.0;
        }
        if (in_hole) {
            ++removed;
            continue;
        }
        kept.push_back(c);
    }
    // Guards the expectations below against a change in how the generator cuts the plate: another
    // cell size or offset would remove a different number of triangles.
    ASSERT_EQ(removed, 2);
    plate.triangles = kept;
    // The cone's rays escape through the hole; a ball there is bounded by the hole's rim.
    PartAnalysis const analysis = Analyse(plate, 0, vorn_analysis::ThicknessMethod::Cone);
    // The removed square leaves its four sides with one triangle each. Its diagonal belonged to
    // both removed triangles and is gone with them, so it does not count.
    EXPECT_EQ(analysis.defects.open_edges, 4);
    EXPECT_EQ(analysis.defects.closed_shells, 0);
    EXPECT_GT(analysis.results.rays.escaped, 0);
    std::size_t without = 0;
    for (auto const& r : analysis.results.entries)
        without += r.valid ? 0 : 1;
    EXPECT_GT(without, 0u);
    // The loss has to stay local: some entries near the hole get no value, but fewer than a tenth
    // of all entries.
    EXPECT_LT(without, analysis.results.entries.size() / 10);
}

TEST(PartDefectsTest, NonManifoldEdgesAndDegenerateTrianglesAreCounted) {
    // Two cells that touch along one edge only.
    PartMesh part =
        vorn_analysis::CellSolid({0, 1, 2}, {0, 1, 2}, {0, 1},
                                 [](double x, double y, double) { return (x < 1) == (y < 1); });
    // Two bad triangles are added by hand. The first repeats a node index, so it can be recognised
    // without looking at coordinates; the second has three different nodes on one line and shows
    // its missing area by geometry alone.
    int const node = part.triangles[0][0];
    part.triangles.push_back({node, node, part.triangles[0][1]});  // a node twice
    part.nodes.push_back({0.5, 0.0, 0.0});  // on the edge from (0,0,0) to (1,0,0)
    int const a = -1 + static_cast<int>(part.nodes.size());
    int origin = -1, corner = -1;
    for (std::size_t n = 0; n < part.nodes.size(); ++n) {
        // The positions are compared exactly, which works because the cell coordinates are whole
        // numbers. The new midpoint at x = 0.5 matches neither of the two.
        if (part.nodes[n] == vorn_analysis::Vec3{0, 0, 0}) origin = static_cast<int>(n);
        if (part.nodes[n] == vorn_analysis::Vec3{1, 0, 0}) corner = static_cast<int>(n);
    }
    part.triangles.push_back({origin, a, corner});  // no area
    PartAnalysis const analysis = Analyse(part);
    EXPECT_EQ(analysis.defects.degenerate_triangles, 2);
    // The two cells meet along the vertical edge at x = 1, y = 1. Two side walls of either cell
    // end there, so four triangles share that edge; the single layer in z makes it one edge.
    EXPECT_EQ(analysis.defects.non_manifold_edges, 1);
    EXPECT_EQ(analysis.mesh.triangles.size(), part.triangles.size() - 2);
    // The midpoint was used by the triangle without area alone. Once that triangle is dropped no
    // other refers to the node, so it goes as well.
    EXPECT_EQ(analysis.mesh.nodes.size(), part.nodes.size() - 1) << "the unused node is gone";
}

// A part large enough for the edges to be found on several threads, with one triangle more on an
// edge of its top: that edge is non-manifold and the triangle's other two edges are open.
TEST(PartDefectsTest, TheEdgeTableIsTheSameOnAnyNumberOfThreads) {
    PartMesh part = vorn_analysis::MakePlate(80.0, 80.0, 3.0, 1.0);
    // 1 << 16 is 65536 half-edges, so the part needs at least 21846 triangles. With fewer, the
    // runs below might all take the path of a single thread and compare nothing of interest.
    ASSERT_GT(3 * part.triangles.size(), 1u << 16) << "more half-edges than one thread takes";
    auto const top = part.triangles[part.triangles.size() / 3];
    part.nodes.push_back({0.0, 0.0, 50.0});
    // The edge is run from top[1] to top[0], against the direction of the chosen triangle. The
    // last index is the node just appended, which no other triangle uses, so both edges leading to
    // it have one triangle.
    part.triangles.push_back({top[1], top[0], static_cast<int>(part.nodes.size()) - 1});
    vorn_analysis::EdgeTable const one = vorn_analysis::BuildEdgeTable(part, 1);
    EXPECT_EQ(one.non_manifold_edges, 1);
    EXPECT_EQ(one.open_edges, 2);
    // The single-threaded table is the reference. The twins are compared as a whole list, so the
    // pairing of half-edges may not depend on which thread found it.
    for (int threads : {3, 0}) {
        vorn_analysis::EdgeTable const many = vorn_analysis::BuildEdgeTable(part, threads);
        EXPECT_EQ(many.twin, one.twin) << threads << " threads";
        EXPECT_EQ(many.open_edges, one.open_edges) << threads << " threads";
        EXPECT_EQ(many.non_manifold_edges, one.non_manifold_edges) << threads << " threads";
    }
}

struct FaceCase {
    std::string name;
    std::function<PartMesh()> make;
    // In degrees: 40 separates the sides of a plate, while 95 lies above its right angles and
    // keeps them together.
    double feature_angle;
    int faces;
};

std::ostream& operator<<(std::ostream& out, FaceCase const& c) {
    return out << c.name;
}

class FaceSplitTest : public ::testing::TestWithParam<FaceCase> {};

TEST_P(FaceSplitTest, SplitsAtEdgesSharperThanTheFeatureAngle) {
    PartAnalysis const analysis =
        vorn_analysis::PrepareFaces(GetParam().make(), GetParam().feature_angle);
    // For the tube with 64 segments neighbouring facets turn by 360 / 64, about 5.6 degrees, so
    // both walls stay whole and with two end rings make 4 faces. With 6 segments they turn by 60
    // degrees, more than 40, giving 6 + 6 + 2 = 14.
    EXPECT_EQ(analysis.faces.count(), GetParam().faces);
    // The generated parts carry no group names here, so faces are named by number, starting from
    // 1.
    EXPECT_EQ(analysis.faces.names.front(), "face 1");
}

INSTANTIATE_TEST_SUITE_P(
    Part, FaceSplitTest,
    ::testing::Values(
        FaceCase{"plate", [] { return vorn_analysis::MakePlate(10, 6, 3, 1.0); }, 40, 6},
        FaceCase{"plate_above_right_angles", [] { return vorn_analysis::MakePlate(10, 6, 3, 1.0); },
                 95, 1},
        FaceCase{"tube", [] { return vorn_analysis::MakeTube(20, 17, 30, 64); }, 40, 4},
        FaceCase{"tube_coarse_below_facet_angle",
                 [] { return vorn_analysis::MakeTube(20, 17, 30, 6); }, 40, 14},
        FaceCase{"spherical_shell", [] { return vorn_analysis::MakeSphericalShell(30, 27, 64); },
                 40, 2},
        FaceCase{"l_bracket", [] { return vorn_analysis::MakeLBracket(2.0); }, 40, 8},
        FaceCase{"ribbed_plate", [] { return vorn_analysis::MakeRibbedPlate(2.0); }, 40, 10}),
    [](auto const& info) { return info.param.name; });

TEST(PartEntriesTest, ANodeOnAnEdgeHasOneEntryPerFaceWithThatFacesNormal) {
    PartAnalysis const analysis = Analyse(vorn_analysis::MakePlate(10, 6, 3, 1.0));
    int corner_entries = 0;
    for (auto const& entry : analysis.entries.entries) {
        // The plate's corner at the origin is one node of the mesh but lies on three sides, and so
        // must appear in three entries. The other nodes are skipped.
        if (analysis.mesh.nodes[entry.node] != vorn_analysis::Vec3{0, 0, 0}) continue;
        ++corner_entries;
        int axes = 0;
        for (double c : entry.inward)
            axes += c == 1.0 ? 1 : 0;
        // At the origin the material lies towards +x, +y and +z, so a face's inward direction has
        // one component of exactly 1. A normal averaged over the three sides would have none.
        EXPECT_EQ(axes, 1) << "inward along one axis into the box";
    }
    EXPECT_EQ(corner_entries, 3);
}

class PartThreadsTest : public ::testing::TestWithParam<vorn_analysis::ThicknessMethod> {};

TEST_P(PartThreadsTest, ResultsAreTheSameBitForBitOnAnyNumberOfThreads) {
    vorn_analysis::ThicknessMethod const method = GetParam();
    // A ribbed plate, and a low step on a ledge, whose riser takes the lower tread's balls.
    for (PartMesh const& part :
         {vorn_analysis::MakeRibbedPlate(1.0), vorn_analysis::MakeStepOnLedge(3, 9.5, 10, 1.0)}) {
        // The comparison helper reports an entry number only; the triangle count in the trace
        // tells which of the two parts failed.
        SCOPED_TRACE(part.triangles.size());
        PartAnalysis const one = Analyse(part, 1, method);
        PartAnalysis const three = Analyse(part, 3, method);
        PartAnalysis const all = Analyse(part, 0, method);
        ExpectSameResults(one, three);
        ExpectSameResults(one, all);
        // The counters must not depend on the threads either: a ray counted twice or lost when the
        // work is shared out would show here even if all thicknesses agree.
        EXPECT_EQ(one.results.rays.cast, all.results.rays.cast);
        EXPECT_EQ(one.results.rays.escaped, all.results.rays.escaped);
        EXPECT_EQ(one.results.rays.rejected, all.results.rays.rejected);
        EXPECT_EQ(one.results.rays.point_queries, all.results.rays.point_queries);
    }
}

std::string MethodName(::testing::TestParamInfo<vorn_analysis::ThicknessMethod> const& info) {
    switch (info.param) {
        case vorn_analysis::ThicknessMethod::Ray:
            return "ray";
        case vorn_analysis::ThicknessMethod::Cone:
            return "cone";
        case vorn_analysis::ThicknessMethod::Sphere:
            return "sphere";
    }
    // Reached for a value outside the three cases. Without a default label a compiler can warn
    // when the enum gains a method that has no name here; test names must also be unique within a
    // suite.
    return "unknown";
}

INSTANTIATE_TEST_SUITE_P(Method, PartThreadsTest,
                         ::testing::Values(vorn_analysis::ThicknessMethod::Sphere,
                                           vorn_analysis::ThicknessMethod::Cone,
                                           vorn_analysis::ThicknessMethod::Ray),
                         MethodName);

TEST(PartRecordTest, TheRecordHoldsEveryEntryWithItsResultAndTheFaceTable) {
    PartAnalysis const analysis = Analyse(vorn_analysis::MakeLBracket(2.0));
    // A start other than 0 or 1 shows that the face table is numbered from the value passed in,
    // not from a fixed one.
    unsigned int const first_face = 11;
    vorn_sandbox::RecordDesc const desc = vorn_analysis::DescribeRecord(analysis, 3, first_face);
    ASSERT_TRUE(desc.faces.has_value());
    ASSERT_EQ(desc.faces->size(), 8u);
    EXPECT_EQ(desc.faces->front(), first_face);
    EXPECT_EQ(desc.owner_tag, 3u);
    EXPECT_EQ(desc.elements.size(), analysis.mesh.triangles.size());
    ASSERT_EQ(desc.entries.size(), analysis.entries.entries.size());
    for (std::size_t e = 0; e < desc.entries.size(); ++e) {
        auto const& r = analysis.results.entries[e];
        // A negative id marks an entry without result in the record, so the sign has to follow the
        // valid flag in both directions.
        EXPECT_EQ(desc.entries[e].result.id >= 0, r.valid);
        if (r.valid) {
            EXPECT_EQ(desc.entries[e].result.thickness, r.thickness);
        }
    }
    // The record belongs to the test until it is released below. After the null check only EXPECTs
    // follow, so a failed comparison still reaches the release.
    QX_THICKNESS_data_s* record = vorn_sandbox::BuildRecord(desc);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->element_count, static_cast<int>(desc.elements.size()));
    EXPECT_EQ(record->face_count, 8);
    EXPECT_EQ(vorn_sandbox::EntryCount(record), static_cast<int>(desc.entries.size()));
    vorn_sandbox::ReleaseRecord(record);
}

TEST(PartRecordTest, AnEntryWithoutResultLeavesItsElementsWithoutResult) {
    PartAnalysis analysis = Analyse(vorn_analysis::MakePlate(10, 6, 3, 1.0));
    // A gap at one node in the middle of the top.
    std::size_t gap = analysis.entries.entries.size();
    for (std::size_t e = 0; e < analysis.entries.entries.size(); ++e) {
        // The point (5, 3, 3) is inside the top of a 10 x 6 x 3 plate, away from its borders, so
        // the node lies on one face. The start value, the number of entries, means not found.
        if (analysis.mesh.nodes[analysis.entries.entries[e].node] == vorn_analysis::Vec3{5, 3, 3})
            gap = e;
    }
    ASSERT_LT(gap, analysis.entries.entries.size());
    // A default entry stands for no result. The change is made after the analysis and before the
    // description, so the gap is exactly this one entry.
    analysis.results.entries[gap] = {};
    vorn_sandbox::RecordDesc const desc = vorn_analysis::DescribeRecord(analysis, 3, 11);

    std::size_t entries_without = 0;
    for (auto const& entry : desc.entries)
        entries_without += entry.result.id < 0 ? 1 : 0;
    EXPECT_EQ(entries_without, 1u);
    // What the host shows at an element node: the entry's result, else the element's own.
    std::size_t corners_at_gap = 0, corners_shown_without_value = 0, elements_without = 0;
    for (std::size_t t = 0; t < desc.elements.size(); ++t) {
        bool const has_own = desc.elements[t].result.has_value();
        elements_without += has_own ? 0 : 1;
        for (int k = 0; k < 3; ++k) {
            // The corners of all triangles are stored flat, three per triangle: corner 1 of
            // triangle 4 is at 3 * 4 + 1 = 13.
            int const e = analysis.entries.entry_of_corner[3 * t + k];
            bool const at_gap = static_cast<std::size_t>(e) == gap;
            corners_at_gap += at_gap ? 1 : 0;
            bool const shown = desc.entries[e].result.id >= 0 || has_own;
            corners_shown_without_value += shown ? 0 : 1;
            // An element touching the gap may not carry a result of its own, since that would be
            // shown at the gap in place of nothing. Its other two corners still show their
            // entries' results.
            EXPECT_EQ(shown, !at_gap) << "element " << t << " corner " << k;
        }
    }
    int const node = analysis.entries.entries[gap].node;
    std::size_t node_triangles = 0;
    for (auto const& c : analysis.mesh.triangles)
        node_triangles += (c[0] == node || c[1] == node || c[2] == node) ? 1 : 0;
    // Makes sure that a full fan of triangles surrounds the node, so the counts below are not met
    // by an empty or marginal case.
    ASSERT_GE(node_triangles, 6u);
    EXPECT_EQ(corners_at_gap, node_triangles);
    EXPECT_EQ(corners_shown_without_value, corners_at_gap);
    // A triangle has the node at one corner at most, so corners at the gap, triangles around the
    // node and elements without result are the same number.
    EXPECT_EQ(elements_without, node_triangles);
}

}  // namespace
