// The checks each plug-in benchmark makes once of what the operation produced (objects made and
// values written), so that a fast wrong answer cannot pass for a fast right one. Each returns an
// empty text when all is well, else what is wrong.
#pragma once

#include <cstddef>
#include <string>

#include "plugin_scene.h"
#include "qx_thickness.h"

namespace vorn_bench {

/// Live objects of the kinds the plug-in makes.
struct ObjectCounts {
    std::size_t meshes = 0;
    std::size_t nodes = 0;
    std::size_t elements = 0;
    std::size_t decorations = 0;
};
ObjectCounts CountObjects();

/// After a set-up on a fresh record: one mesh and one decoration per face, one display element per
/// triangle, one display node per entry, colour data for every triangle, and every element node
/// of every decoration holding its entry's thickness.
std::string CheckSetUp(Scene const& scene, QX_THICKNESS_data_s* record);

/// Every element node of every face decoration holds its entry's base thickness plus the offset
/// of its half in `held`; `written` receives the number of element-node values that differ from
/// the base thickness.
std::string CheckFaceValues(Scene const& scene, QX_THICKNESS_data_s* record,
                            EntryOffsets const& held, std::size_t& written);

/// The number of element-node values whose entry belongs to the changed half.
std::size_t ChangedElementNodes(Scene const& scene);

/// After one range mesh run: the triangles in range selected once each, a new mesh with one
/// element per selected triangle, one new node per entry of those triangles, one new decoration
/// holding their thicknesses. `before` are the counts before the run.
std::string CheckRangeMesh(Scene const& scene, QX_THICKNESS_data_s* record,
                           ObjectCounts const& before);

/// After a filler run on a fresh filler record: the mesh with one quadrilateral per cell and one
/// node per part node, one decoration holding every quadrilateral's thickness at its four nodes,
/// and the filler colour data emptied again.
std::string CheckFiller(Scene const& scene, QX_THICKNESS_data_s* record);

}  // namespace vorn_bench
