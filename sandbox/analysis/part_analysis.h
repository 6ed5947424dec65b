// The wall-thickness analysis of a user's part, step by step (so that a caller can time each
// step) or at once, and the thickness record it hands over.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "mesh_topology.h"
#include "part_faces.h"
#include "part_scene.h"
#include "parts/part_mesh.h"
#include "solid_union.h"
#include "thickness/thickness_stand_in.h"
#include "wall_thickness.h"

namespace vorn_analysis {

/// What was wrong with the part as read, and what the analysis changed.
struct PartDefects {
    int degenerate_triangles = 0;  ///< left out of the analysis
    int open_edges = 0;
    int non_manifold_edges = 0;
    int shells = 0;
    int closed_shells = 0;
    int turned_triangles = 0;     ///< wound differently from the file in the end
    int turned_shells = 0;        ///< shells that were inside out as a whole
    int duplicate_triangles = 0;  ///< copies of a triangle (the same three nodes), left out
    /// Triangles left out as inside the material: faces two bodies share, and the parts of a
    /// body inside another (`JoinBodies`).
    int internal_triangles = 0;
    int split_triangles = 0;  ///< triangles split where another body crosses them
    int joined_shells = 0;    ///< shells that touch, cross or lie inside another body
    /// Surfaces of open shells inside the part (`LeaveOutSurfacesOnBodies`): triangles left out
    /// whole as lying on a closed body's surface or in its material, triangles split along a
    /// body's outline with their pieces on it left out, and the open shells they belong to.
    int on_body_triangles = 0;
    int on_body_split_triangles = 0;
    int on_body_shells = 0;
    /// After `JoinBodies`: the open and non-manifold edges of the united surface that the file
    /// did not have (where bodies meet and the cut does not close), and of the file's own those
    /// that are left.
    int union_open_edges = 0;
    int union_non_manifold_edges = 0;
    /// Of the edges the file did not have, those round the open shells' surfaces left out on or
    /// inside a body (`on_body_triangles`): an open shell's rim where it leaves the body.
    int on_body_open_edges = 0;
    int on_body_non_manifold_edges = 0;
    int file_open_edges_left = 0;
    int file_non_manifold_edges_left = 0;
};

struct PartAnalysis {
    PartMesh mesh;  ///< without degenerate triangles, oriented outward
    EdgeTable edges;
    Shells shells;
    PartFaces faces;
    PartDefects defects;
    FaceEntries entries;
    ThicknessResults results;
    std::size_t scene_bytes = 0;
    double diagonal = 0.0;
    /// Per shell: its triangles, and how many of them are wound differently from the file.
    std::vector<int> shell_triangles;
    std::vector<int> shell_turned;
};

/// Leaves out duplicate and degenerate triangles, finds the edges, orients every shell consistently
/// and finds the faces. The whole shells are turned outward by `OrientShellsOutward` once a scene
/// exists. The edges are found on up to `threads` threads (0: all cores); the same for any number.
PartAnalysis PrepareFaces(PartMesh mesh, double feature_angle_deg, int threads = 1);

/// Turns the shells that face into the material (`InsideOutShells`), given the part's scene (which
/// the turning does not change: a scene does not depend on the triangles' winding).
void OrientShellsOutward(PartAnalysis& analysis, PartScene const& scene);

/// Makes one solid of the bodies that touch, cross or nest (`UniteShells`), after
/// `OrientShellsOutward`, having first left out the surfaces of open shells that lie on a closed
/// body or inside it (`LeaveOutSurfacesOnBodies`): what lies inside the material is left out and
/// counted, the edges, shells and faces are found again over what is kept. Returns whether the
/// triangles changed, in which case the scene must be built again over them; a part of one shell is
/// not touched.
bool JoinBodies(PartAnalysis& analysis, double feature_angle_deg);

/// The node face entries and their thickness.
void TraceWalls(PartAnalysis& analysis, PartScene const& scene, ThicknessOptions const& options,
                std::function<void(double)> const& progress);

struct AnalysisOptions {
    double feature_angle = 40.0;  ///< degrees
    ThicknessOptions thickness;
};

/// All steps at once, on `options.thickness.threads` threads.
PartAnalysis AnalysePart(PartMesh mesh, AnalysisOptions const& options);

/// The thickness record of the analysis, as the host's analysis hands it over: the nodes, one
/// element per triangle on its face, one entry per node and face with its result (id -1 and
/// thickness -1 without one), and per element the mean of its corner values only when all three
/// corners have one (none otherwise, so that the host, which shows an element's own result at a
/// corner without result, shows every entry without result as a gap). Element and entry labels
/// count from 1 in node order. The record's owner is the host object `owner`; its faces are the
/// host objects numbered from `first_face` in the order of the face table.
vorn_sandbox::RecordDesc DescribeRecord(PartAnalysis const& analysis, unsigned int owner,
                                        unsigned int first_face);

/// Extremes of the valid entry values; `count` 0 when there are none.
struct ThicknessRange {
    double min = 0.0, max = 0.0;
    std::size_t count = 0;
};
ThicknessRange RangeOfResults(ThicknessResults const& results);

}  // namespace vorn_analysis
