// Exact duplicate triangles of a part (the same three nodes), left out before anything else.
#pragma once

#include "mesh_topology.h"
#include "parts/part_mesh.h"

namespace vorn_analysis {

struct DuplicateCounts {
    int duplicates = 0;  ///< copies of a triangle wound the same way as the one kept
    /// Triangles whose nodes another triangle has, wound the other way: the face two bodies share
    /// where they touch, inside the material. Both are left out.
    int shared_faces = 0;
};

/// Leaves out every triangle whose three nodes (in any order) another one has. Among the copies
/// of one triangle, those wound one way cancel those wound the other way in pairs (two bodies
/// touching along that triangle: both sides lie inside the material); of those left one is kept,
/// the first in the file. The order of the kept triangles and their groups stays as it was, and
/// the nodes stay untouched (a node only dropped triangles used is left for the caller's clean-up).
/// A mesh without duplicates is not changed.
DuplicateCounts DropDuplicateTriangles(PartMesh& mesh);

/// Whether `mesh` (with `edges` its edge table) may hold a triangle twice: a copy makes the edges
/// it shares non-manifold, unless the two triangles are alone on all three edges (a flat pillow
/// of two). False lets a clean part skip `DropDuplicateTriangles`, at the cost of one pass.
bool MayHaveDuplicates(PartMesh const& mesh, EdgeTable const& edges);

}  // namespace vorn_analysis
