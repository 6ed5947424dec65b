// Faces from groups or from a region search across smooth edges.
#include "part_faces.h"

#include <cmath>

namespace vorn_analysis {
namespace {

// Each entry of `triangle_group` indexes `used` and `face_of_group` unchecked, so it must lie
// within `group_names`.
PartFaces FacesOfGroups(PartMesh const& mesh) {
    PartFaces faces;
    faces.from_groups = true;
    std::vector<int> face_of_group(mesh.group_names.size(), -1);
    std::vector<char> used(mesh.group_names.size(), 0);
    for (int g : mesh.triangle_group)
        used[g] = 1;
    for (std::size_t g = 0; g < mesh.group_names.size(); ++g) {
        if (used[g] == 0) continue;
        // The count is read before the name is added, so it is the new face's index: with groups
        // A, B, C and B empty, A gets 0, C gets 1 and B stays -1.
        face_of_group[g] = faces.count();
        faces.names.push_back(mesh.group_names[g]);
    }
    faces.face_of_triangle.reserve(mesh.triangle_group.size());
    for (int g : mesh.triangle_group)
        faces.face_of_triangle.push_back(face_of_group[g]);
    return faces;
}

}  // namespace

PartFaces FindFaces(PartMesh const& mesh, EdgeTable const& edges, double feature_angle_deg) {
    if (!mesh.group_names.empty()) return FacesOfGroups(mesh);
    int const n = static_cast<int>(mesh.triangles.size());
    std::vector<Vec3> normal(n);
    for (int t = 0; t < n; ++t)
        normal[t] = Normalised(AreaNormal(mesh, t));
    // Cosine falls as the angle grows: 40 degrees gives about 0.766, and a smaller dot product
    // means a sharper turn.
    double const smooth = std::cos(feature_angle_deg * 3.14159265358979323846 / 180.0);

    PartFaces faces;
    faces.face_of_triangle.assign(n, -1);
    std::vector<int> stack;
    for (int seed = 0; seed < n; ++seed) {
        if (faces.face_of_triangle[seed] >= 0) continue;
        int const face = faces.count();
        faces.names.push_back("face " + std::to_string(face + 1));
        faces.face_of_triangle[seed] = face;
        stack.push_back(seed);
        while (!stack.empty()) {
            int const t = stack.back();
            stack.pop_back();
            for (int k = 0; k < 3; ++k) {
                // Edge k of triangle t has index 3 * t + k, so twin 7 belongs to triangle 2.
                int const g = edges.twin[3 * t + k];
                if (g < 0) continue;
                int const u = g / 3;
                if (faces.face_of_triangle[u] >= 0) continue;
                // Neighbours are compared, not the seed, so a cylinder of 10 degree facets stays
                // one face at 40. A triangle refused here stays unmarked and may still join
                // through another edge.
                if (Dot(normal[t], normal[u]) < smooth) continue;
                // Marked before it is pushed, so no triangle enters the stack twice.
                faces.face_of_triangle[u] = face;
                stack.push_back(u);
            }
        }
    }
    return faces;
}

}  // namespace vorn_analysis
