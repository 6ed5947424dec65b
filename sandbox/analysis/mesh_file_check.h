// Checking a part's mesh file before it is read: that it is a regular file, and that its header's
// counts and its faces' vertex indices are what its data holds.
#pragma once

#include <cstdint>
#include <string>

namespace vorn_analysis {

/// What a checked mesh file holds, or why it is refused.
struct MeshFileFacts {
    bool ok = false;
    std::string error;            ///< one line of plain text (no byte of the file), when not ok
    std::uint64_t vertices = 0;   ///< vertices the file lists (STL: three per triangle)
    std::uint64_t triangles = 0;  ///< triangles once its polygons are split
};

/// Whether `path` names a regular file (after symbolic links), asked of the file system without
/// opening it, so that a FIFO, a device, a socket or a folder is refused at once. When not,
/// `why` says what it is ("is a folder", "is a FIFO", ...) or why it cannot be asked.
bool IsRegularFile(std::string const& path, std::string& why);

/// Scans the mesh file at `path`, chosen by its ending (.stl, .obj, .off, .ply, in any case), in
/// one pass that keeps none of its data, so that its cost does not depend on what a header
/// claims. Refuses:
/// - a header count the data does not hold (OFF and PLY vertices and faces, binary STL triangles);
/// - a vertex index outside the vertices listed (OBJ positive and negative indices, texture and
///   normal indices included; OFF and PLY indices below 0 or from the vertex count on);
/// - a face that names fewer vertices than its count says (OFF, PLY), an OFF face of no or of
///   more than 9 vertices (the reader would drop it), a vertex line of fewer than three
///   coordinates, an ASCII STL facet without exactly three vertices, and a number that does not
///   read where a count or an index stands.
/// Other endings pass unchecked, with no counts. Fails also when the file cannot be read.
MeshFileFacts CheckMeshFile(std::string const& path);

}  // namespace vorn_analysis
