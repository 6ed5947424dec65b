// The lines drawn on the pictures: the creases where two meshes meet along their borders.
#pragma once

#include <cstdint>
#include <vector>

#include "plot/display_snapshot.h"

namespace vorn_plot {

/// What a picture draws: its meshes, each on a layer (a higher one wins where two lie on each
/// other), shaded grey or coloured by its values, with or without its creases.
struct PictureScene {
    std::vector<DisplayMesh const*> meshes;
    std::vector<std::uint16_t> layer;  // per mesh
    std::vector<bool> shaded;          // per mesh: grey by its slope instead of its values
    std::vector<bool> outlined;        // per mesh: its creases with other meshes are drawn
};

/// Per mesh and element, a bit per edge (edge j from corner j to the next) for the lines where
/// two outlined meshes meet along their borders: base and walls, rib sides and tips, the rim and
/// the flange. Borders that lie on another surface (a rib's foot on the base, its ends on the
/// walls) are left out: the far-to-near order cannot hide a line lying on a nearer surface.
std::vector<std::vector<std::uint8_t>> CreaseEdges(PictureScene const& scene);

}  // namespace vorn_plot
