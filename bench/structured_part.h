// The part every benchmark works on: a strip of rectangular faces, each a structured grid of
// quadrilaterals split into triangles, held as flat arrays that the plain-loop and toolkit
// benchmarks read directly and from which the thickness record is described.
#pragma once

#include <cstdint>
#include <vector>

namespace vorn_bench {

/// Number of faces of every benchmark part.
constexpr int kPartFaces = 8;

/// A triangulated part. Faces lie side by side along x and share their boundary column of nodes,
/// so a node there has one entry per face it lies on, each with its own thickness.
struct StructuredPart {
    int faces = 0;
    int cells_x = 0;  ///< quadrilaterals of one face along x
    int cells_y = 0;  ///< quadrilaterals of one face along y

    std::vector<double> xyz;           ///< 3 per node
    std::vector<int> tri_nodes;        ///< 3 node indices per triangle
    std::vector<int> tri_face;         ///< face index per triangle
    std::vector<int> tri_entries;      ///< 3 entry indices per triangle (node entry on its face)
    std::vector<double> tri_values;    ///< 3 element-node thickness values per triangle
    std::vector<int> entry_node;       ///< node index per entry (entries face by face)
    std::vector<int> entry_face;       ///< face index per entry
    std::vector<double> entry_values;  ///< thickness per entry
    std::vector<double> elem_values;   ///< thickness of every triangle's own result

    int Triangles() const { return static_cast<int>(tri_face.size()); }
    int Nodes() const { return static_cast<int>(xyz.size() / 3); }
    int Entries() const { return static_cast<int>(entry_node.size()); }
    int FacesTriangles() const { return 2 * cells_x * cells_y; }  ///< triangles of one face
};

/// A part of exactly `triangles` triangles on `kPartFaces` faces; `triangles` must be a multiple
/// of 2 * `kPartFaces`. Thicknesses are fixed pseudo-random numbers: entries in [1, 3), elements'
/// own results in [0.5, 3.5), so that the benchmark ranges select about half the triangles.
StructuredPart MakeStructuredPart(int triangles);

/// The part of `triangles` triangles, made once and kept until a part of another size is asked for
/// (so the calls Google Benchmark makes of one benchmark share it).
StructuredPart const& CachedPart(int triangles);

/// A fixed pseudo-random number in [0, 1) for `key`.
double UnitHash(std::uint64_t key);

/// The three thickness ranges of the range mesh benchmarks (about half of [0.5, 3.5)).
constexpr int kRangeCount = 3;
constexpr double kRangeMin[kRangeCount] = {0.5, 1.5, 2.5};
constexpr double kRangeMax[kRangeCount] = {1.0, 2.0, 3.0};

/// Triangles whose own thickness lies in one of the ranges.
int TrianglesInRanges(StructuredPart const& part);

/// Whether the update benchmarks change entry `entry`: a fixed random half of the entries.
bool EntryInChangedHalf(int entry);

/// What the update benchmarks add to a thickness: to the changed half more than the update's
/// tolerance of 1e-10, to the other half less.
constexpr double kChangedOffset = 1e-9;
constexpr double kUnchangedOffset = 5e-11;

}  // namespace vorn_bench
