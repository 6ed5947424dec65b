// A user's part as the analysis sees it: joined nodes in mm, triangles, and the file's groups.
#pragma once

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace vorn_analysis {

using Vec3 = std::array<double, 3>;

/// A triangle mesh. Nodes are joined (one node per position), coordinates in mm.
struct PartMesh {
    std::vector<Vec3> nodes;
    std::vector<std::array<int, 3>>
        triangles;  ///< node indices, counter-clockwise seen from outside
    /// Per triangle the index of its group in `group_names`; empty when the file has no groups.
    std::vector<int> triangle_group;
    std::vector<std::string> group_names;  ///< the file's own groups or solids, by name
};

inline Vec3 operator-(Vec3 const& a, Vec3 const& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
inline Vec3 operator+(Vec3 const& a, Vec3 const& b) {
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
inline Vec3 operator*(double s, Vec3 const& a) {
    return {s * a[0], s * a[1], s * a[2]};
}
inline double Dot(Vec3 const& a, Vec3 const& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
inline Vec3 Cross(Vec3 const& a, Vec3 const& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
/// `a` scaled to length 1; the zero vector stays zero. Inline, as `AreaNormal`: the analysis asks
/// for them in its innermost loops.
inline Vec3 Normalised(Vec3 const& a) {
    double const length = std::sqrt(Dot(a, a));
    if (length == 0.0) return a;
    return (1.0 / length) * a;
}

/// Twice the area times the unit normal of triangle `t` (zero for a degenerate triangle).
inline Vec3 AreaNormal(PartMesh const& mesh, int t) {
    auto const& c = mesh.triangles[t];
    Vec3 const& p0 = mesh.nodes[c[0]];
    return Cross(mesh.nodes[c[1]] - p0, mesh.nodes[c[2]] - p0);
}

/// The length of the diagonal of the nodes' bounding box (0 for no nodes).
double BoundingDiagonal(PartMesh const& mesh);

}  // namespace vorn_analysis
