// Finding the creases between the pictures' meshes by the positions of their border edges.
#include "plot/pictures/crease_lines.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>
#include <utility>

namespace vorn_plot {
namespace {

// Edges of an element that no other element of its mesh shares: the mesh's border. Each edge is
// listed under the lower of its two nodes, so counting an edge's uses looks through the few
// edges of one node.
std::vector<std::uint8_t> BorderEdges(DisplayMesh const& mesh) {
    // Node n's edges occupy `other[first[n]]` up to `other[first[n + 1]]`; the extra entry gives
    // the last node an end.
    std::vector<std::size_t> first(mesh.points.size() + 1, 0);
    auto each_edge = [&mesh](auto&& use) {
        for (std::size_t i = 0; i < mesh.elements.size(); ++i) {
            DisplayElement const& e = mesh.elements[i];
            for (int j = 0; j < e.node_count; ++j) {
                int const a = e.corners[j], b = e.corners[(j + 1) % e.node_count];
                use(i, j, static_cast<std::size_t>(std::min(a, b)), std::max(a, b));
            }
        }
    };
    // Counting one place higher lets the running sum turn counts into starts: 2, 1 and 0 edges at
    // nodes 0 to 2 become 0, 2, 3, 3.
    each_edge([&](std::size_t, int, std::size_t low, int) { ++first[low + 1]; });
    for (std::size_t n = 1; n < first.size(); ++n)
        first[n] += first[n - 1];
    std::vector<int> other(first.back());
    // Write positions advance in this copy, because the last pass still needs the starts in
    // `first`.
    std::vector<std::size_t> filled(first.begin(), first.end() - 1);
    each_edge([&](std::size_t, int, std::size_t low, int high) { other[filled[low]++] = high; });
    std::vector<std::uint8_t> border(mesh.elements.size(), 0);
    each_edge([&](std::size_t i, int j, std::size_t low, int high) {
        auto const begin = other.begin() + static_cast<std::ptrdiff_t>(first[low]);
        auto const end = other.begin() + static_cast<std::ptrdiff_t>(first[low + 1]);
        // The edge finds itself once in the run; a second match is a neighbour using it, in
        // whichever direction, since the ends were ordered by min and max.
        if (std::count(begin, end, high) == 1) border[i] |= static_cast<std::uint8_t>(1u << j);
    });
    return border;
}

// An edge by the positions of its ends, whichever mesh's nodes they are.
struct EdgeKey {
    std::array<std::int64_t, 6> ends;
    bool operator==(EdgeKey const& o) const { return ends == o.ends; }
};

struct EdgeKeyHash {
    std::size_t operator()(EdgeKey const& k) const {
        std::array<std::uint64_t, 6> words;
        for (std::size_t i = 0; i < words.size(); ++i)
            words[i] = static_cast<std::uint64_t>(k.ends[i]);
        return HashWords(words.data(), words.size());
    }
};

// The ends are sorted after rounding, so two meshes that walk the edge in opposite directions get
// the same key: (0,0,0)-(1,0,0) and its reverse both give 0, 0, 0, 1000000, 0, 0.
EdgeKey KeyOf(Point3 const& a, Point3 const& b) {
    auto q = [](double v) { return std::llround(v * 1e6); };  // nanometres
    std::array<std::int64_t, 3> qa = {q(a[0]), q(a[1]), q(a[2])};
    std::array<std::int64_t, 3> qb = {q(b[0]), q(b[1]), q(b[2])};
    if (qb < qa) std::swap(qa, qb);
    return {{qa[0], qa[1], qa[2], qb[0], qb[1], qb[2]}};
}

}  // namespace

// Runs in two passes, since an edge's partner may lie in a later mesh: the first counts the meshes
// at each border edge, the second drops the edges with a single mesh.
std::vector<std::vector<std::uint8_t>> CreaseEdges(PictureScene const& scene) {
    std::vector<std::vector<std::uint8_t>> borders;
    std::unordered_map<EdgeKey, std::pair<std::size_t, int>, EdgeKeyHash> meshes_of;
    for (std::size_t m = 0; m < scene.meshes.size(); ++m) {
        DisplayMesh const& mesh = *scene.meshes[m];
        // A mesh that is not outlined gets zeros, so it neither draws lines nor counts as a
        // partner, yet the result can still be indexed by mesh and element.
        borders.push_back(scene.outlined[m] ? BorderEdges(mesh)
                                            : std::vector<std::uint8_t>(mesh.elements.size(), 0));
        for (std::size_t i = 0; i < mesh.elements.size(); ++i) {
            DisplayElement const& e = mesh.elements[i];
            for (int j = 0; j < e.node_count; ++j) {
                if ((borders[m][i] & (1u << j)) == 0) continue;
                auto& seen = meshes_of[KeyOf(mesh.points[e.corners[j]],
                                             mesh.points[e.corners[(j + 1) % e.node_count]])];
                // Counts distinct meshes, not uses. Meshes come in order, so remembering the
                // latest is enough. The zero test is needed because a new entry's `first` is 0,
                // which would look like mesh 0 already seen.
                if (seen.second == 0 || seen.first != m) {
                    seen.first = m;
                    ++seen.second;
                }
            }
        }
    }
    for (std::size_t m = 0; m < scene.meshes.size(); ++m) {
        DisplayMesh const& mesh = *scene.meshes[m];
        for (std::size_t i = 0; i < mesh.elements.size(); ++i) {
            DisplayElement const& e = mesh.elements[i];
            for (int j = 0; j < e.node_count; ++j) {
                if ((borders[m][i] & (1u << j)) == 0) continue;
                // The lookup cannot miss: the first pass entered the same key for every bit still
                // set here. Clearing bits does not disturb the counts, which are complete by now.
                auto const found = meshes_of.find(KeyOf(
                    mesh.points[e.corners[j]], mesh.points[e.corners[(j + 1) % e.node_count]]));
                if (found->second.second < 2)
                    borders[m][i] &= static_cast<std::uint8_t>(~(1u << j));
            }
        }
    }
    return borders;
}

}  // namespace vorn_plot
