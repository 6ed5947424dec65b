// Reading a user's part from a mesh file (STL, OBJ, OFF, PLY) into a `PartMesh`.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "parts/part_mesh.h"

namespace vorn_analysis {

/// Millimetres per unit of the file: mm 1, cm 10, m 1000, in 25.4. Returns false for any other
/// name.
bool UnitScale(std::string const& unit, double& mm_per_unit);

/// The triangles a binary STL file declares, when `path` is one (its size matches the count in
/// its header); 0 otherwise, and for anything that is not a regular file, which it does not open.
/// Lets a caller refuse a part too large before reading it.
std::size_t DeclaredStlTriangles(std::string const& path);

struct ReadOutcome {
    bool ok = false;
    std::string error;  ///< one line, when not ok
    PartMesh mesh;
};

/// Reads `path` and joins the vertices that lie at the same position, also across the file's
/// groups (which the reader hands over as separate meshes with vertices of their own). Normals in
/// the file are ignored; polygons are split into triangles; points and lines are left out.
/// Coordinates are multiplied by `mm_per_unit`. A file with two or more named groups or solids
/// keeps them in `group_names`; groups of the same name are one group.
/// Fails, with the reader's own message where it has one, for anything that is not a regular file
/// (a folder, FIFO, device or socket, refused without opening it), a file that cannot be opened,
/// an unknown format, a file that `CheckMeshFile` refuses (counts its data does not hold, indices
/// outside its vertices, short faces), an empty, truncated or malformed file, a coordinate that
/// is not finite, and a file without triangles. Before the reader allocates anything for the
/// file's data, `size_check` (when given) is asked with the nodes (for STL: half its triangles, as
/// a closed mesh has) and the triangles the checked file holds; a non-empty answer refuses the
/// file with that reason, so that a caller can hold a header's counts against the memory its
/// whole run would need.
/// A binary STL file is read directly, corner by corner, with the same nodes in the same order
/// as the importer gives; a coordinate that is not finite, or two positions that differ only by
/// coordinates within 1e-14 of zero (which the importer may join), leave the file to the
/// importer, whose answer it then is.
using SizeCheck = std::function<std::string(std::size_t nodes, std::size_t triangles)>;
ReadOutcome ReadPart(std::string const& path, double mm_per_unit, SizeCheck const& size_check = {});

/// ReadPart with every format through the importer, binary STL too: what the direct reading of
/// binary STL is held to.
ReadOutcome ReadPartThroughImporter(std::string const& path, double mm_per_unit);

}  // namespace vorn_analysis
