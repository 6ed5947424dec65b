// The analysis faces of a part: the file's own groups, or regions split at sharp edges.
#pragma once

#include <string>
#include <vector>

#include "mesh_topology.h"
#include "parts/part_mesh.h"

namespace vorn_analysis {

struct PartFaces {
    std::vector<int> face_of_triangle;
    std::vector<std::string> names;  ///< per face: the group's name, or "face N" (N from 1)
    bool from_groups = false;
    int count() const { return static_cast<int>(names.size()); }
};

/// The file's groups when it has them (faces in the order of `mesh.group_names`, groups without
/// triangles left out); otherwise the connected regions of triangles whose neighbours across a
/// manifold edge turn by at most `feature_angle_deg`, numbered in order of their lowest triangle.
/// Open and non-manifold edges always bound a region. `mesh` must be consistently oriented.
PartFaces FindFaces(PartMesh const& mesh, EdgeTable const& edges, double feature_angle_deg);

}  // namespace vorn_analysis
