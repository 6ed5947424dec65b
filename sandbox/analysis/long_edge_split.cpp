// Long edges split at their midpoints, in rounds, with the red and green split of a triangle.
#include "long_edge_split.h"

#include <cstdint>
#include <unordered_map>
#include <utility>

namespace vorn_analysis {
namespace {

// Each round at least halves the longest edge, so this is only a guard.
constexpr int kMaxRounds = 40;

std::uint64_t EdgeKey(int a, int b) {
    // Orders the two nodes so that both triangles at an edge build the same key, whichever way
    // each runs along it: (7, 3) and (3, 7) both give 3 in the high half and 7 in the low half.
    if (a > b) std::swap(a, b);
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) |
           static_cast<std::uint32_t>(b);
}

double Length2(Vec3 const& a, Vec3 const& b) {
    Vec3 const d = a - b;
    return Dot(d, d);
}

// The midpoints of the edges longer than `max2` (squared), new nodes of `mesh`; false for none.
bool AddMidpoints(PartMesh& mesh, double max2, std::unordered_map<std::uint64_t, int>& midpoint) {
    for (auto const& t : mesh.triangles)
        for (int k = 0; k < 3; ++k) {
            int const a = t[k], b = t[(k + 1) % 3];
            std::uint64_t const key = EdgeKey(a, b);
            // An edge met again from a neighbouring triangle already has its node, so both
            // triangles get the same index and no crack opens between them.
            if (midpoint.count(key) != 0) continue;
            Vec3 const pa = mesh.nodes[static_cast<std::size_t>(a)];
            Vec3 const pb = mesh.nodes[static_cast<std::size_t>(b)];
            if (Length2(pa, pb) <= max2) continue;
            // The index is taken before the push, when the size is still the number the new node
            // will get.
            midpoint.emplace(key, static_cast<int>(mesh.nodes.size()));
            mesh.nodes.push_back(0.5 * (pa + pb));
        }
    return !midpoint.empty();
}

// Cuts each triangle by the number of its edges in `midpoint` and replaces the lists as a whole;
// the nodes must already be in the mesh.
void SplitRound(PartMesh& mesh, std::unordered_map<std::uint64_t, int> const& midpoint) {
    std::vector<std::array<int, 3>> triangles;
    std::vector<int> groups;
    triangles.reserve(mesh.triangles.size() * 2);
    bool const grouped = !mesh.triangle_group.empty();
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
        std::array<int, 3> v = mesh.triangles[t];
        std::array<int, 3> m{};
        int marked = 0;
        for (int k = 0; k < 3; ++k) {
            auto const found = midpoint.find(EdgeKey(v[k], v[(k + 1) % 3]));
            m[k] = found == midpoint.end() ? -1 : found->second;
            marked += m[k] >= 0 ? 1 : 0;
        }
        // Turned so that the split edges come first: edge k runs from v[k] to v[k + 1].
        for (int turn = 0; turn < 3 && marked > 0 && marked < 3; ++turn) {
            // One split edge must be edge 0; with two, the whole edge must be edge 2. With m =
            // {-1, 9, -1} one turn gives {9, -1, -1}. Turning `v` and `m` together keeps the
            // winding and the pairing.
            bool const standard = marked == 1 ? m[0] >= 0 : m[2] < 0;
            if (standard) break;
            v = {v[1], v[2], v[0]};
            m = {m[1], m[2], m[0]};
        }
        std::size_t const before = triangles.size();
        if (marked == 0) {
            triangles.push_back(v);
        } else if (marked == 1) {
            triangles.push_back({v[0], m[0], v[2]});
            triangles.push_back({m[0], v[1], v[2]});
        } else if (marked == 2) {
            triangles.push_back({m[0], v[1], m[1]});
            // Once the corner at v[1] is cut off, the quad v[0], m[0], m[1], v[2] is left; its
            // diagonal v[0]-m[1] is a new edge that the next round measures too.
            triangles.push_back({v[0], m[0], m[1]});
            triangles.push_back({v[0], m[1], v[2]});
        } else {
            triangles.push_back({v[0], m[0], m[2]});
            triangles.push_back({m[0], v[1], m[1]});
            triangles.push_back({m[2], m[1], v[2]});
            triangles.push_back({m[0], m[1], m[2]});
        }
        if (grouped) groups.insert(groups.end(), triangles.size() - before, mesh.triangle_group[t]);
    }
    mesh.triangles.swap(triangles);
    if (grouped) mesh.triangle_group.swap(groups);
}

}  // namespace

void SplitLongEdges(PartMesh& mesh, double max_edge) {
    // Written as a negation so that a NaN limit also leaves the mesh alone.
    if (!(max_edge > 0.0)) return;
    double const max2 = max_edge * max_edge;
    for (int round = 0; round < kMaxRounds; ++round) {
        // Starts empty each round, since an empty map is what ends the loop. With a limit of 3 an
        // edge of 10 becomes 5, then 2.5, and the third round finds nothing.
        std::unordered_map<std::uint64_t, int> midpoint;
        if (!AddMidpoints(mesh, max2, midpoint)) return;
        SplitRound(mesh, midpoint);
    }
}

}  // namespace vorn_analysis
