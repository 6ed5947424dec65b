// The part's edges and shells: degenerate triangles, open and non-manifold edges, and one
// consistent orientation per shell.
#pragma once

#include <vector>

#include "parts/part_mesh.h"

namespace vorn_analysis {

/// Removes triangles of (nearly) no area, or with a node twice, and then the nodes no triangle
/// uses; groups are kept for the remaining triangles. Returns how many triangles were removed.
int DropDegenerateTriangles(PartMesh& mesh);

/// Triangle neighbours across edges. Half-edge `3 t + k` runs from corner k to corner k + 1 of
/// triangle t.
struct EdgeTable {
    /// Per half-edge the half-edge of the other triangle on the same edge when exactly two
    /// triangles share it (a manifold edge); -1 on an open or non-manifold edge.
    std::vector<int> twin;
    int open_edges = 0;          ///< edges of one triangle
    int non_manifold_edges = 0;  ///< edges of three or more triangles
};

/// The edge table of `mesh`, on up to `threads` threads (0: all cores) for a large mesh; the same
/// table for any number of threads.
EdgeTable BuildEdgeTable(PartMesh const& mesh, int threads = 1);

/// Connected pieces of the surface (joined across manifold edges).
struct Shells {
    std::vector<int> shell_of_triangle;
    std::vector<char> closed;  ///< per shell: every edge of it is manifold
    int count() const { return static_cast<int>(closed.size()); }
};

/// Turns triangles so that neighbours across every manifold edge agree, keeping in each shell the
/// orientation most of its triangles had in the file; returns the shells. A shell that cannot be
/// oriented (a one-sided surface) keeps the disagreement where the search closes it.
Shells OrientConsistently(PartMesh& mesh, EdgeTable const& edges);

/// Turns every triangle of the shells marked in `turn`; returns the number of shells turned.
int TurnShells(PartMesh& mesh, Shells const& shells, std::vector<char> const& turn);

}  // namespace vorn_analysis
