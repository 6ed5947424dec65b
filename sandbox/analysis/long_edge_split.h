// Splitting a mesh's long edges, so that a tessellation made for the shape alone (a plane face is
// two triangles) has nodes all over its faces, where the thickness is worked out.
#pragma once

#include "parts/part_mesh.h"

namespace vorn_analysis {

/// Splits every edge longer than `max_edge` (mm) at its midpoint, round after round until none
/// is longer, and the triangles with them (into 2, 3 or 4, keeping their winding and group). An
/// edge shared by triangles of different faces is split once for all of them, so that a joined
/// mesh stays joined. New nodes lie on the old triangles: a chord's midpoint stays within the
/// chord's deflection of a curved surface. Does nothing for `max_edge` <= 0.
void SplitLongEdges(PartMesh& mesh, double max_edge);

}  // namespace vorn_analysis
