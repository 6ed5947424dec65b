// The benchmark part: grids of quadrilaterals split into triangles, face by face, with their
// node entries and thicknesses.
#include "structured_part.h"

#include <cmath>
#include <stdexcept>

namespace vorn_bench {

// Builds a benchmark part whose numbers are the same on each run, and answers questions about its
// values. MakeStructuredPart lays out the nodes, then the entries of each face, then the
// triangles, which copy node and thickness out of the entries, so the stages cannot change places.
// The random-looking values come from UnitHash with keys kept apart: entry indices start at 0,
// triangle results at 2^32 and the choice of the changed half at 2^33. CachedPart holds one built
// part for the callers that share it.
double UnitHash(std::uint64_t key) {
    // splitmix64: well spread, and the same numbers on every platform.
    std::uint64_t z = key + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // Keeps the top 53 bits and divides by 2^53, so the result is exact in a double and at most 1
    // - 2^-53.
    return static_cast<double>(z >> 11) * (1.0 / 9007199254740992.0);
}

namespace {

// The grid closest to square with exactly `cells` cells.
void SquarishGrid(int cells, int& cells_x, int& cells_y) {
    // Walks down from the rounded-down root to the first divisor, at the latest 1: 12 cells start
    // at 3 and give 4 x 3, 7 cells go 2, 1 and give 7 x 1. Needs cells >= 1.
    cells_y = static_cast<int>(std::sqrt(static_cast<double>(cells)));
    while (cells % cells_y != 0)
        --cells_y;
    cells_x = cells / cells_y;
}

}  // namespace

StructuredPart MakeStructuredPart(int triangles) {
    if (triangles <= 0 || triangles % (2 * kPartFaces) != 0) {
        throw std::invalid_argument("triangle count must be a positive multiple of 16");
    }
    StructuredPart part;
    part.faces = kPartFaces;
    SquarishGrid(triangles / (2 * kPartFaces), part.cells_x, part.cells_y);

    // Neighbouring faces share a column: 8 faces of 3 cells need 25 columns, not 32.
    int const columns = part.faces * part.cells_x + 1;  // node columns of the whole strip
    int const rows = part.cells_y + 1;
    part.xyz.reserve(static_cast<std::size_t>(3) * columns * rows);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            part.xyz.push_back(0.5 * c);
            part.xyz.push_back(0.5 * r);
            part.xyz.push_back(0.05 * std::sin(0.1 * c) * std::cos(0.1 * r));
        }
    }

    int const face_columns = part.cells_x + 1;
    int const face_entries = face_columns * rows;
    for (int f = 0; f < part.faces; ++f) {
        for (int r = 0; r < rows; ++r) {
            for (int lc = 0; lc < face_columns; ++lc) {
                // Read before the push_back calls, so it is the index this entry is about to get.
                int const entry = part.Entries();
                // With cells_x = 3, face 0 at lc = 3 and face 1 at lc = 0 both give column 3: one
                // node, two entries.
                part.entry_node.push_back(r * columns + f * part.cells_x + lc);
                part.entry_face.push_back(f);
                part.entry_values.push_back(1.0 + 2.0 * UnitHash(static_cast<unsigned>(entry)));
            }
        }
    }

    auto const size = static_cast<std::size_t>(triangles);
    part.tri_nodes.reserve(3 * size);
    part.tri_entries.reserve(3 * size);
    part.tri_values.reserve(3 * size);
    part.tri_face.reserve(size);
    part.elem_values.reserve(size);
    for (int f = 0; f < part.faces; ++f) {
        for (int r = 0; r < part.cells_y; ++r) {
            for (int lc = 0; lc < part.cells_x; ++lc) {
                // Corners counter-clockwise from the lower left, as local entry offsets.
                int const corner[4] = {r * face_columns + lc, r * face_columns + lc + 1,
                                       (r + 1) * face_columns + lc + 1,
                                       (r + 1) * face_columns + lc};
                int const split[2][3] = {{0, 1, 2}, {0, 2, 3}};
                for (auto const& tri : split) {
                    for (int j : tri) {
                        int const entry = f * face_entries + corner[j];
                        part.tri_entries.push_back(entry);
                        part.tri_nodes.push_back(part.entry_node[entry]);
                        part.tri_values.push_back(part.entry_values[entry]);
                    }
                    part.tri_face.push_back(f);
                    // The size before the push is this triangle's index.
                    part.elem_values.push_back(
                        0.5 + 3.0 * UnitHash(0x100000000ull + part.elem_values.size()));
                }
            }
        }
    }
    return part;
}

StructuredPart const& CachedPart(int triangles) {
    static StructuredPart part;
    // Replaces the one static part, so references from earlier calls then show the new part.
    if (part.Triangles() != triangles) part = MakeStructuredPart(triangles);
    return part;
}

int TrianglesInRanges(StructuredPart const& part) {
    int count = 0;
    for (double t : part.elem_values) {
        for (int k = 0; k < kRangeCount; ++k) {
            if (kRangeMin[k] <= t && t <= kRangeMax[k]) {
                ++count;
                break;
            }
        }
    }
    return count;
}

bool EntryInChangedHalf(int entry) {
    return UnitHash(0x200000000ull + static_cast<unsigned int>(entry)) < 0.5;
}

}  // namespace vorn_bench
