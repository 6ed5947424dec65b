// Hostile part files: headers that lie, indices outside the vertices, short faces, a tiny file
// claiming a huge count, and things that are not files (a FIFO, a device, a folder). The reader's
// tests and the analyse command's tests refuse the same table.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace vorn_analysis_tests {

enum class HostileKind { Bytes, Fifo, Device, Folder };

struct HostilePartCase {
    std::string name;
    std::string file;  ///< the file's name in the test's folder
    HostileKind kind = HostileKind::Bytes;
    std::string bytes;  ///< the file's contents, for Bytes
    std::string says;   ///< a part of the expected message
};

inline std::ostream& operator<<(std::ostream& out, HostilePartCase const& c) {
    return out << c.name;
}

// A tetrahedron: four vertices, four faces, as OFF and PLY list them.
inline std::string const kTetraVertices = "0 0 0\n1 0 0\n0 1 0\n0 0 1\n";
inline std::string const kTetraFaces = "3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n";

inline std::string PlyHeader(std::string const& format, std::uint64_t vertices,
                             std::uint64_t faces) {
    return "ply\nformat " + format + " 1.0\nelement vertex " + std::to_string(vertices) +
           "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
           std::to_string(faces) + "\nproperty list uchar int vertex_indices\nend_header\n";
}

/// A little-endian binary PLY of the tetrahedron under a header of `vertices` and `faces`, with
/// `last_index` as the last face's last corner.
inline std::string BinaryPly(std::uint64_t vertices, std::uint64_t faces,
                             std::int32_t last_index = 3) {
    std::string bytes = PlyHeader("binary_little_endian", vertices, faces);
    auto put = [&bytes](auto value) {
        for (std::size_t i = 0; i < sizeof value; ++i)
            bytes.push_back(
                static_cast<char>((static_cast<std::uint64_t>(value) >> (8 * i)) & 0xff));
    };
    float const corners[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (auto const& corner : corners) {
        for (float c : corner) {
            std::uint32_t bits = 0;
            static_assert(sizeof bits == sizeof c, "32-bit floats");
            std::memcpy(&bits, &c, sizeof bits);
            put(bits);
        }
    }
    std::int32_t const faces_of[4][3] = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, last_index}};
    for (auto const& face : faces_of) {
        bytes.push_back(3);
        for (std::int32_t index : face)
            put(static_cast<std::uint32_t>(index));
    }
    return bytes;
}

inline std::string BinaryStlClaiming(std::uint32_t triangles, std::uint32_t present) {
    std::string bytes(80, 'x');
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<char>((triangles >> (8 * i)) & 0xff));
    bytes.append(50 * static_cast<std::size_t>(present), '\0');
    return bytes;
}

inline std::vector<HostilePartCase> HostilePartFiles() {
    using K = HostileKind;
    std::string const triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    return {
        {"ply_ascii_counts_beyond_data", "part.ply", K::Bytes,
         PlyHeader("ascii", 1000, 500) + kTetraVertices + kTetraFaces, "of the 1000 vertices"},
        {"ply_binary_counts_beyond_data", "part.ply", K::Bytes, BinaryPly(1000, 500),
         "need at least 12500 bytes"},
        {"ply_binary_faces_beyond_data", "part.ply", K::Bytes, BinaryPly(4, 5), "of the 5 faces"},
        {"ply_binary_index_beyond", "part.ply", K::Bytes, BinaryPly(4, 4, 4),
         "vertex index 4 is outside"},
        {"ply_binary_index_negative", "part.ply", K::Bytes, BinaryPly(4, 4, -3),
         "vertex index -3 is outside"},
        {"ply_ascii_index_negative", "part.ply", K::Bytes,
         PlyHeader("ascii", 4, 1) + kTetraVertices + "3 0 -1 2\n", "vertex index -1 is outside"},
        {"ply_ascii_short_face", "part.ply", K::Bytes,
         PlyHeader("ascii", 4, 1) + kTetraVertices + "3 0 1\n", "a list of 3 values names 2"},
        {"off_counts_beyond_data", "part.off", K::Bytes,
         "OFF\n1000 500 0\n" + kTetraVertices + kTetraFaces, "of the 1000 vertices"},
        {"off_index_beyond", "part.off", K::Bytes, "OFF\n4 1 0\n" + kTetraVertices + "3 0 1 99\n",
         "vertex index 99 is outside"},
        {"off_index_negative", "part.off", K::Bytes, "OFF\n4 1 0\n" + kTetraVertices + "3 0 -3 1\n",
         "vertex index -3 is outside"},
        {"off_short_face", "part.off", K::Bytes, "OFF\n4 1 0\n" + kTetraVertices + "3 0 1\n",
         "a face of 3 vertices names 2"},
        // 52 bytes claiming 100 million vertices: refused at once, whatever a reader would
        // allocate for them.
        {"off_tiny_file_huge_count", "part.off", K::Bytes,
         "OFF\n100000000 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", "of the 100000000 vertices"},
        {"obj_index_beyond", "part.obj", K::Bytes, triangle + "f 1 2 99\n",
         "vertex index 99, but the file lists 3"},
        {"obj_index_before_first", "part.obj", K::Bytes, triangle + "f -1 -2 -4\n",
         "vertex index -4 reaches back"},
        {"obj_index_zero", "part.obj", K::Bytes, triangle + "f 0 1 2\n", "vertex index 0"},
        {"obj_normal_index_beyond", "part.obj", K::Bytes, triangle + "f 1//1 2//1 3//1\n",
         "normal index 1, but the file lists 0"},
        {"stl_binary_count_beyond_data", "part.stl", K::Bytes, BinaryStlClaiming(1000, 4),
         "declares 1000 triangles"},
        {"stl_ascii_facet_of_two", "part.stl", K::Bytes,
         "solid a\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nendloop\n"
         "endfacet\nendsolid a\n",
         "a facet of 2 vertices"},
        {"fifo", "part.stl", K::Fifo, "", "is a FIFO"},
        {"device", "/dev/zero", K::Device, "", "is a device"},
        {"folder", "part.stl", K::Folder, "", "is a folder"},
    };
}

/// Makes the case's file in `folder` and gives its path; "" where the platform has no such
/// thing (a FIFO on Windows).
inline std::string MakeHostilePart(HostilePartCase const& c, std::filesystem::path const& folder) {
    std::string const path = (folder / c.file).string();
    switch (c.kind) {
        case HostileKind::Bytes:
            std::ofstream(path, std::ios::binary) << c.bytes;
            return path;
        case HostileKind::Folder:
            std::filesystem::create_directories(path);
            return path;
        case HostileKind::Device:
            return c.file;
        case HostileKind::Fifo:
#if defined(_WIN32)
            return "";
#else
            return mkfifo(path.c_str(), 0600) == 0 ? path : "";
#endif
    }
    return "";
}

}  // namespace vorn_analysis_tests
