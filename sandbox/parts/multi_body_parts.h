// Parts made of several bodies (shells that touch, cross or nest, as assemblies exported to one
// mesh give them), each beside the same part built as one shell where there is one, and meshes
// with triangles twice.
#pragma once

#include <string>
#include <vector>

#include "part_mesh.h"

namespace vorn_analysis {

/// An axis-aligned box from `low` to `high`.
struct BoxSpan {
    Vec3 low{}, high{};
};

/// The boxes as separate closed shells, outward, each of cells of at most `step` on its own grid;
/// nodes at the same position are joined, as a reader joins them.
PartMesh SeparateBoxes(std::vector<BoxSpan> const& boxes, double step);

/// The union of the boxes as one closed shell (`CellSolid`) on the grid lines of all of them
/// together, so that every node of `SeparateBoxes` on the union's surface is one of its nodes.
PartMesh BoxUnion(std::vector<BoxSpan> const& boxes, double step);

/// A part of several bodies and the same solid as one shell.
struct MultiBodyPart {
    std::string name;
    std::vector<BoxSpan> boxes;
    PartMesh bodies;  ///< `SeparateBoxes`
    PartMesh solid;   ///< `BoxUnion`
};

MultiBodyPart MakeMultiBodyPart(std::string name, std::vector<BoxSpan> boxes, double step);

/// A plate 40 x 30 x 2 with a block 10 x 10 x 10 on it, its corner at (10.4, 8.3), its bottom
/// `sink` mm below the plate's top (0: standing on it).
MultiBodyPart BlockOnPlate(double sink, double step);

/// The same block standing on the plate at integer positions, so that its bottom's grid is the
/// plate's: nodes are shared along the outline, and triangles where both grids cut the same way.
MultiBodyPart AlignedBlockOnPlate(double step);

/// A block 15 x 10 x 10 standing on the plate across its edge x = 40, half of its bottom in the
/// air.
MultiBodyPart BlockAcrossPlateEdge(double step);

/// A plate 60 x 40 x 2 with a block 20 x 20 x 10 on it, its corner at (20 + `shift`, 10), its
/// bottom `sink` mm below the plate's top; a `shift` of 30 or more puts it across the plate's edge
/// x = 60. With a large `step` every side of each body is two triangles, as a CAD export gives a
/// box: the footprint's lines then cross the plate's top triangles far from their corners.
MultiBodyPart BlockOnWidePlate(double sink, double shift, double step);

/// A block 20 x 15 x 2 held between two plates 40 x 30 x 2 (z 0-2 and 4-6), face to face with
/// both: most of the block's surface lies against another body, as where a motor's spacer sits
/// between two flanges.
MultiBodyPart BlockBetweenPlates(double step);

/// A box 30 x 20 x 4 and a bar 20 x 10 x 6 that enters it through its side and its top and ends
/// inside it; their grids do not meet, so that their triangles cross.
MultiBodyPart CrossingBoxes(double step);

/// A box 4 x 4 x 1 wholly inside the material of a plate 40 x 30 x 3, touching nothing.
MultiBodyPart BoxInsidePlate(double step);

/// A hollow ball (outer radius 30, cavity 27) with a ball of radius 20 loose in its cavity: three
/// shells, the cavity's facing into it.
PartMesh BallInHollowBall(int segments);

/// A tube along z from 0 to 30 (radii 17 and 20, `segments` strips round in `rows` rows; 48 and
/// 1 as a CAD mesher gives a cylinder) and, as a second shell, an open half tube of radius
/// `radius` from z = `z0` to `z1` round it, `segments / 4` strips over half a turn in `rows` rows,
/// facing the axis (a housing's bore round a sleeve). At radius 20 the two tessellations of one
/// cylinder lie up to their sagittas (0.171 and 0.043 mm with 48 segments) in each other: the half
/// tube's chords dip into the tube's wall.
PartMesh TubeInOpenSleeve(double radius, double z0, double z1, int segments = 48, int rows = 1);

/// `mesh` with every `every`-th triangle once more at the end, its corners in rotated order (the
/// same triangle, wound the same way).
PartMesh WithTrianglesTwice(PartMesh mesh, int every);

}  // namespace vorn_analysis
