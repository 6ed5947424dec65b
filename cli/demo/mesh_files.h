// Writers of the demo's result files: the display meshes with their per-element-node values as a
// Gmsh mesh (MSH 4.1, ASCII) and as a VTK XML unstructured grid.
#pragma once

#include <string>
#include <vector>

#include "display_snapshot.h"
#include "progress.h"

namespace vorn_demo {

/// Writes `meshes` to `path` as MSH 4.1: one surface entity and physical group (named after the
/// mesh) per mesh, every mesh's own nodes, its triangles or quadrilaterals, and one
/// `$ElementNodeData` view per mesh that shows a decoration, with the values at every element
/// node. Node and element numbers run from 1 across all meshes. On failure returns false with the
/// reason in `error`.
bool WriteMsh(std::string const& path, std::vector<DisplayMesh> const& meshes, std::string& error,
              ProgressFn const& progress = {});

/// Writes `meshes` to `path` as a VTK XML unstructured grid in which every element has points of
/// its own, so each keeps its own value at a node that it shares with others: point data
/// "thickness" (NaN where no decoration holds a value) and "node_label"; cell data
/// "element_label", "face_tag" (0 for the filler) and "mesh" (0 face mesh, 1 range mesh, 2 filler
/// mesh). On failure returns false with the reason in `error`.
bool WriteVtu(std::string const& path, std::vector<DisplayMesh> const& meshes, std::string& error,
              ProgressFn const& progress = {});

}  // namespace vorn_demo
