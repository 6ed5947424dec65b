// What the host database shows after the plug-in's operations: every display mesh with its nodes,
// elements and the values its shown colour decoration holds, read in place through the sandbox.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vorn_plot {

/// A position in mm: the one 3-D point of the plot layer.
using Point3 = std::array<double, 3>;

/// FNV-1a over 64-bit words: the one hash of positions, edges and points with values.
std::size_t HashWords(std::uint64_t const* words, std::size_t count);

/// Hashes a position by its coordinates' bits, both signs of zero alike; equal positions (as
/// `==` on their coordinates tells, after turning -0 into 0) hash alike.
struct PositionHash {
    std::size_t operator()(Point3 const& p) const;
};

enum class MeshRole { Face, Range, Filler };

struct DisplayElement {
    unsigned int tag = 0;
    int label = 0;
    unsigned int face_tag = 0;     ///< the analysed face it shows; 0 for the filler
    int node_count = 0;            ///< 3 or 4
    std::array<int, 4> corners{};  ///< indices into the mesh's points
    /// What the decoration holds at each node, in the element's node order; NaN where it holds
    /// nothing.
    std::array<double, 4> values{};
};

struct DisplayMesh {
    MeshRole role = MeshRole::Face;
    std::string name;
    unsigned int mesh_tag = 0;
    unsigned int face_tag = 0;   ///< the face a face mesh shows; 0 for the others
    unsigned int decor_tag = 0;  ///< the decoration its render mesh shows; 0 when none
    std::vector<Point3> points;  ///< its display nodes, in order of first use
    std::vector<int> point_labels;
    std::vector<DisplayElement> elements;
    /// Element nodes for which the decoration holds no value, or holds it for another node.
    std::size_t values_missing = 0;
};

/// Reads mesh `mesh_tag`, its elements and nodes, and the values of the decoration shown on its
/// render mesh (matched to each element by its tag). Every element gets `face_tag`; when
/// `decoration_values` is given it gets every value that decoration holds, entry by entry (as
/// DecorationValues gives them), from the same reading. Returns false when the tag names no mesh.
bool ReadDisplayMesh(unsigned int mesh_tag, MeshRole role, std::string name, unsigned int face_tag,
                     DisplayMesh& mesh, std::vector<double>* decoration_values = nullptr);

/// The decoration shown on mesh `mesh_tag`'s render mesh, or 0.
unsigned int ShownDecoration(unsigned int mesh_tag);

/// Every value decoration `decor_tag` holds, entry by entry; empty when there is none.
std::vector<double> DecorationValues(unsigned int decor_tag);

}  // namespace vorn_plot
