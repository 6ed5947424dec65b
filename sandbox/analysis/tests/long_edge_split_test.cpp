// Splitting long edges: no edge stays longer, the surface, its winding and its groups stay as
// they were, and a closed mesh stays closed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "analysis/long_edge_split.h"

namespace {

using vorn_analysis::PartMesh;
using vorn_analysis::Vec3;
using vorn_analysis::operator-;
using vorn_analysis::operator+;
using vorn_analysis::operator*;
using vorn_analysis::Dot;

// A square of 10 mm in two triangles of two groups, seen from +z.
PartMesh Square() {
    PartMesh mesh;
    mesh.nodes = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
    mesh.triangles = {{0, 1, 2}, {0, 2, 3}};
    mesh.triangle_group = {0, 1};
    mesh.group_names = {"below the diagonal", "above it"};
    return mesh;
}

// A closed box of 20 x 4 x 2 mm, wound outward, one group per side.
PartMesh Box() {
    PartMesh mesh;
    mesh.nodes = {{0, 0, 0}, {20, 0, 0}, {20, 4, 0}, {0, 4, 0},
                  {0, 0, 2}, {20, 0, 2}, {20, 4, 2}, {0, 4, 2}};
    mesh.triangles = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                      {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
    for (int g = 0; g < 6; ++g)
        mesh.triangle_group.insert(mesh.triangle_group.end(), 2, g);
    mesh.group_names = {"bottom", "top", "front", "right", "back", "left"};
    return mesh;
}

double Length(Vec3 const& a, Vec3 const& b) {
    Vec3 const d = a - b;
    return std::sqrt(Dot(d, d));
}

// Per group: the sum of the triangles' area normals (their area and facing, together).
std::map<int, Vec3> NormalOfGroups(PartMesh const& mesh) {
    std::map<int, Vec3> normal;
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
        Vec3& sum = normal[mesh.triangle_group[t]];
        sum = sum + 0.5 * vorn_analysis::AreaNormal(mesh, static_cast<int>(t));
    }
    return normal;
}

// Per directed edge, how many triangles run along it.
std::map<std::pair<int, int>, int> DirectedEdges(PartMesh const& mesh) {
    std::map<std::pair<int, int>, int> edges;
    for (auto const& t : mesh.triangles)
        for (int k = 0; k < 3; ++k)
            ++edges[{t[k], t[(k + 1) % 3]}];
    return edges;
}

struct SplitCase {
    std::string name;
    std::function<PartMesh()> make;
    double max_edge;
    bool closed;
};

std::ostream& operator<<(std::ostream& out, SplitCase const& c) {
    return out << c.name;
}

class LongEdgeSplit : public testing::TestWithParam<SplitCase> {};

TEST_P(LongEdgeSplit, LeavesNoLongerEdgeAndTheSameSurface) {
    SplitCase const& c = GetParam();
    PartMesh const before = c.make();
    PartMesh after = before;
    vorn_analysis::SplitLongEdges(after, c.max_edge);
    ASSERT_EQ(after.triangle_group.size(), after.triangles.size());
    EXPECT_GT(after.triangles.size(), before.triangles.size());
    for (auto const& t : after.triangles)
        for (int k = 0; k < 3; ++k)
            EXPECT_LE(Length(after.nodes[t[k]], after.nodes[t[(k + 1) % 3]]), c.max_edge + 1e-12);
    // Each group covers what it covered, facing the same way.
    std::map<int, Vec3> const was = NormalOfGroups(before);
    std::map<int, Vec3> const is = NormalOfGroups(after);
    for (auto const& [group, normal] : was)
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(is.at(group)[axis], normal[axis], 1e-9) << group;
    // No crack: every edge is run along once in each direction of a closed mesh (once at most in
    // an open one), so no split stops at an edge left whole on the other side.
    std::map<std::pair<int, int>, int> const edges = DirectedEdges(after);
    for (auto const& [edge, count] : edges) {
        EXPECT_EQ(count, 1);
        if (c.closed) {
            EXPECT_EQ(edges.count({edge.second, edge.first}), 1u);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Meshes, LongEdgeSplit,
                         testing::Values(SplitCase{"square", Square, 3.0, false},
                                         SplitCase{"square_barely", Square, 13.0, false},
                                         SplitCase{"box", Box, 1.5, true},
                                         SplitCase{"box_long_sides_only", Box, 10.0, true}),
                         [](testing::TestParamInfo<SplitCase> const& info) {
                             return info.param.name;
                         });

TEST(LongEdgeSplit, ChangesNothingWithoutALongerEdgeOrALimit) {
    for (double limit : {0.0, -1.0, 20.5, 1e300}) {
        PartMesh mesh = Box();
        vorn_analysis::SplitLongEdges(mesh, limit);
        EXPECT_EQ(mesh.triangles, Box().triangles) << limit;
        EXPECT_EQ(mesh.nodes, Box().nodes) << limit;
    }
}

}  // namespace
