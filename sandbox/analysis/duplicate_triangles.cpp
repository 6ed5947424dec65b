// Finding the triangles of the same three nodes by sorting their corner triples.
#include "duplicate_triangles.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "part_scene.h"

namespace vorn_analysis {
namespace {

// Removes triangles that use the same three nodes, in place. Each triangle gets a key of its
// sorted corners and its index, so that sorting brings copies together in one run, which is judged
// by how many are wound each way. The marked triangles are then squeezed out along with their
// groups. A cheaper test on the edge table tells beforehand whether copies are possible.
struct Keyed {
    std::array<int, 3> corners;  // ascending
    int triangle;
    // The index breaks ties since std::sort is not stable: copies in a run stand in mesh order, so
    // the first match is the earliest.
    bool operator<(Keyed const& o) const {
        return corners != o.corners ? corners < o.corners : triangle < o.triangle;
    }
};

}  // namespace

DuplicateCounts DropDuplicateTriangles(PartMesh& mesh) {
    std::size_t const n = mesh.triangles.size();
    std::vector<Keyed> keyed(n);
    for (std::size_t t = 0; t < n; ++t) {
        std::array<int, 3> c = mesh.triangles[t];
        std::sort(c.begin(), c.end());
        keyed[t] = {c, static_cast<int>(t)};
    }
    std::sort(keyed.begin(), keyed.end());
    DuplicateCounts counts;
    std::vector<char> drop(n, 0);
    for (std::size_t i = 0; i < n;) {
        std::size_t j = i;
        while (j < n && keyed[j].corners == keyed[i].corners)
            ++j;
        if (j - i > 1) {
            // Wound against the ascending order or with it: the two ways round.
            int against = 0;
            for (std::size_t k = i; k < j; ++k)
                against += PartScene::WoundAgainstScene(mesh.triangles[keyed[k].triangle]) ? 1 : 0;
            int const with = static_cast<int>(j - i) - against;
            // Equal counts cancel entirely: one copy each way adds 2 shared faces, no duplicates,
            // and neither stays.
            if (with == against) {
                counts.shared_faces += static_cast<int>(j - i);
                for (std::size_t k = i; k < j; ++k)
                    drop[keyed[k].triangle] = 1;
            } else {
                // Keep the first copy wound the way most copies are.
                bool const keep_against = against > with;
                bool kept = false;
                for (std::size_t k = i; k < j; ++k) {
                    int const t = keyed[k].triangle;
                    bool const is_against = PartScene::WoundAgainstScene(mesh.triangles[t]);
                    if (!kept && is_against == keep_against) {
                        kept = true;
                        continue;
                    }
                    drop[t] = 1;
                }
                // With 4 copies one way and 1 the other, 2 cancel, one is kept and 5 - 1 - 2 = 2
                // count as duplicates.
                int const cancelled = 2 * std::min(with, against);
                counts.shared_faces += cancelled;
                counts.duplicates += static_cast<int>(j - i) - 1 - cancelled;
            }
        }
        i = j;
    }
    if (counts.duplicates == 0 && counts.shared_faces == 0) return counts;
    bool const grouped = !mesh.triangle_group.empty();
    std::size_t kept = 0;
    for (std::size_t t = 0; t < n; ++t) {
        if (drop[t] != 0) continue;
        // `kept` never passes `t`, so no triangle is overwritten before it is read.
        mesh.triangles[kept] = mesh.triangles[t];
        if (grouped) mesh.triangle_group[kept] = mesh.triangle_group[t];
        ++kept;
    }
    mesh.triangles.resize(kept);
    if (grouped) mesh.triangle_group.resize(kept);
    return counts;
}

bool MayHaveDuplicates(PartMesh const& mesh, EdgeTable const& edges) {
    if (edges.non_manifold_edges > 0) return true;
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
        int const a = edges.twin[3 * t], b = edges.twin[3 * t + 1], c = edges.twin[3 * t + 2];
        // A twin divided by 3 gives the triangle across that edge: twins 12, 14 and 13 all lie in
        // triangle 4.
        if (a >= 0 && a / 3 == b / 3 && b / 3 == c / 3) return true;
    }
    return false;
}

}  // namespace vorn_analysis
