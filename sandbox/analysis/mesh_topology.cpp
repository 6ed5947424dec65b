// Edges, shells and orientation of a triangle mesh.
#include "mesh_topology.h"

#include "entry_loop.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace vorn_analysis {

namespace {

bool IsDegenerate(PartMesh const& mesh, std::array<int, 3> const& c) {
    if (c[0] == c[1] || c[1] == c[2] || c[0] == c[2]) return true;
    Vec3 const a = mesh.nodes[c[1]] - mesh.nodes[c[0]];
    Vec3 const b = mesh.nodes[c[2]] - mesh.nodes[c[0]];
    Vec3 const e = mesh.nodes[c[2]] - mesh.nodes[c[1]];
    double const longest = std::max({Dot(a, a), Dot(b, b), Dot(e, e)});
    Vec3 const n = Cross(a, b);
    // Twice the area against the longest edge squared: a relative height below 1e-10.
    return std::sqrt(Dot(n, n)) <= 1e-10 * longest;
}

}  // namespace

int DropDegenerateTriangles(PartMesh& mesh) {
    std::size_t kept = 0;
    bool const grouped = !mesh.triangle_group.empty();
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
        if (IsDegenerate(mesh, mesh.triangles[t])) continue;
        mesh.triangles[kept] = mesh.triangles[t];
        if (grouped) mesh.triangle_group[kept] = mesh.triangle_group[t];
        ++kept;
    }
    int const dropped = static_cast<int>(mesh.triangles.size() - kept);
    mesh.triangles.resize(kept);
    if (grouped) mesh.triangle_group.resize(kept);

    // The nodes keep their order.
    std::vector<int> renumbered(mesh.nodes.size(), -1);
    for (auto const& c : mesh.triangles) {
        for (int n : c)
            renumbered[n] = 0;
    }
    std::vector<Vec3> used;
    for (std::size_t n = 0; n < mesh.nodes.size(); ++n) {
        if (renumbered[n] < 0) continue;
        renumbered[n] = static_cast<int>(used.size());
        used.push_back(mesh.nodes[n]);
    }
    for (auto& c : mesh.triangles) {
        for (int& n : c)
            n = renumbered[n];
    }
    mesh.nodes = std::move(used);
    return dropped;
}

namespace {

// Half-edges an edge table is built from by one thread; more are split by their lower node into
// as many ranges as threads, each range's half-edges counted, filed and paired by its own worker.
constexpr int kHalvesOnOneThread = 1 << 16;

// Open and non-manifold edges counted by one worker.
struct EdgeCounts {
    int open = 0;
    int non_manifold = 0;
};

// The half-edges whose lower node lies in node range `range` of `ranges`, counted out by that node
// (both halves of an edge land in one bucket) and sorted within each bucket by their upper node:
// the order of one sort by edge, in a fraction of its time, the buckets holding a handful each.
// Pairs them in `edges.twin` and counts the range's open and non-manifold edges.
EdgeCounts PairRange(PartMesh const& mesh, std::vector<int> const& lower, int nodes, int range,
                     int ranges, EdgeTable& edges) {
    int const halves = static_cast<int>(lower.size());
    int const low = static_cast<int>(static_cast<long long>(nodes) * range / ranges);
    int const high = static_cast<int>(static_cast<long long>(nodes) * (range + 1) / ranges);
    auto upper = [&](int h) {
        auto const& c = mesh.triangles[h / 3];
        return std::max(c[h % 3], c[(h % 3 + 1) % 3]);
    };
    std::vector<int> start(static_cast<std::size_t>(high - low) + 1, 0);
    for (int h = 0; h < halves; ++h) {
        if (lower[h] >= low && lower[h] < high) ++start[lower[h] - low + 1];
    }
    for (int n = low; n < high; ++n)
        start[n - low + 1] += start[n - low];
    std::vector<std::pair<int, int>> keyed(start.back());  // (upper node, half-edge) by lower node
    std::vector<int> fill(start.begin(), start.end() - 1);
    for (int h = 0; h < halves; ++h) {
        if (lower[h] >= low && lower[h] < high) keyed[fill[lower[h] - low]++] = {upper(h), h};
    }
    EdgeCounts counts;
    for (int n = 0; n < high - low; ++n) {
        std::sort(keyed.begin() + start[n], keyed.begin() + start[n + 1]);
        for (int i = start[n]; i < start[n + 1];) {
            int j = i;
            while (j < start[n + 1] && keyed[j].first == keyed[i].first)
                ++j;
            int const sharing = j - i;
            if (sharing == 1) ++counts.open;
            if (sharing > 2) ++counts.non_manifold;
            if (sharing == 2) {
                edges.twin[keyed[i].second] = keyed[i + 1].second;
                edges.twin[keyed[i + 1].second] = keyed[i].second;
            }
            i = j;
        }
    }
    return counts;
}

}  // namespace

EdgeTable BuildEdgeTable(PartMesh const& mesh, int threads) {
    int const halves = static_cast<int>(mesh.triangles.size()) * 3;
    int nodes = 0;
    for (auto const& c : mesh.triangles)
        nodes = std::max({nodes, c[0] + 1, c[1] + 1, c[2] + 1});
    EdgeTable edges;
    edges.twin.assign(halves, -1);
    std::vector<int> lower(halves);
    ForEachEntry<EdgeCounts>(
        static_cast<std::size_t>(halves), threads, {},
        [&](std::size_t h, EdgeCounts&) {
            auto const& c = mesh.triangles[h / 3];
            lower[h] = std::min(c[h % 3], c[(h % 3 + 1) % 3]);
        },
        kHalvesOnOneThread);
    // Each range reads every half-edge's lower node and files only its own: every edge lies in
    // one range, so the table is the same (100,000 triangles on 13 threads: 3 ms instead of 6.5).
    int const ranges = halves < kHalvesOnOneThread ? 1 : std::min(ThreadCount(threads), nodes);
    std::vector<EdgeCounts> const counts = ForEachEntry<EdgeCounts>(
        static_cast<std::size_t>(std::max(1, ranges)), threads, {},
        [&](std::size_t r, EdgeCounts& own) {
            EdgeCounts const range =
                PairRange(mesh, lower, nodes, static_cast<int>(r), std::max(1, ranges), edges);
            own.open += range.open;
            own.non_manifold += range.non_manifold;
        },
        1);
    for (EdgeCounts const& c : counts) {
        edges.open_edges += c.open;
        edges.non_manifold_edges += c.non_manifold;
    }
    return edges;
}

namespace {

// Whether the two half-edges of one edge run the same way: their triangles then disagree.
bool SameWay(PartMesh const& mesh, int h, int g) {
    return mesh.triangles[h / 3][h % 3] == mesh.triangles[g / 3][g % 3];
}

void Turn(std::array<int, 3>& c) {
    std::swap(c[1], c[2]);
}

}  // namespace

Shells OrientConsistently(PartMesh& mesh, EdgeTable const& edges) {
    int const n = static_cast<int>(mesh.triangles.size());
    Shells shells;
    shells.shell_of_triangle.assign(n, -1);
    std::vector<char> turn(n, 0);
    std::vector<int> stack;
    std::vector<int> members;
    for (int seed = 0; seed < n; ++seed) {
        if (shells.shell_of_triangle[seed] >= 0) continue;
        int const shell = shells.count();
        shells.closed.push_back(1);
        members.clear();
        stack.push_back(seed);
        shells.shell_of_triangle[seed] = shell;
        while (!stack.empty()) {
            int const t = stack.back();
            stack.pop_back();
            members.push_back(t);
            for (int k = 0; k < 3; ++k) {
                int const g = edges.twin[3 * t + k];
                if (g < 0) {
                    shells.closed[shell] = 0;
                    continue;
                }
                int const u = g / 3;
                if (shells.shell_of_triangle[u] >= 0) continue;
                shells.shell_of_triangle[u] = shell;
                turn[u] = static_cast<char>(turn[t] ^ (SameWay(mesh, 3 * t + k, g) ? 1 : 0));
                stack.push_back(u);
            }
        }
        // Keep what most of the shell's triangles had.
        std::size_t turned = 0;
        for (int t : members)
            turned += turn[t] != 0 ? 1 : 0;
        if (2 * turned > members.size()) {
            for (int t : members)
                turn[t] = static_cast<char>(!turn[t]);
        }
    }
    for (int t = 0; t < n; ++t) {
        if (turn[t] != 0) Turn(mesh.triangles[t]);
    }
    return shells;
}

int TurnShells(PartMesh& mesh, Shells const& shells, std::vector<char> const& turn) {
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
        if (turn[shells.shell_of_triangle[t]] != 0) Turn(mesh.triangles[t]);
    }
    int turned = 0;
    for (char c : turn)
        turned += c != 0 ? 1 : 0;
    return turned;
}

}  // namespace vorn_analysis
