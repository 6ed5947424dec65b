// One solid from many bodies: the shells of a part that touch, cross or lie inside one another,
// split where they meet and kept only where they bound the material.
#pragma once

#include "mesh_topology.h"
#include "parts/part_mesh.h"

#include <array>
#include <vector>

namespace vorn_analysis {

struct UnitedSolid {
    bool changed = false;  ///< false: `mesh` is empty and the part stays as it was
    /// When changed: the part's surface with what lies inside the material left out and the
    /// triangles that cross into another body replaced by their pieces outside it; nodes that no
    /// kept triangle uses are gone, groups follow their triangles.
    PartMesh mesh;
    int internal_triangles = 0;  ///< triangles of the part left out whole, inside the material
    int split_triangles = 0;  ///< triangles split along another body, their inner pieces left out
    int joined_shells = 0;    ///< shells that touch, cross or lie inside another body
};

/// The surface of the union of the part's closed bodies. The material is where the winding number
/// of the oriented surfaces is positive: a piece of surface is kept where the winding number just
/// outside it (along its normal) is 0 and just inside it positive, so that a face two bodies share
/// and the part of one body inside another go, and a cavity's wall (facing into the cavity) stays.
/// Triangles of different shells that meet are first split along where they meet (coplanar
/// overlaps included) and nowhere else: a triangle no segment crosses stays whole, and the nodes
/// added are the segments' ends and crossings, split into the neighbours' edges they lie on. Only
/// shells of sealed groups take part (shells joined at non-manifold edges whose every edge is run
/// as often one way as the other); open shells stay as they are and count in no winding number. A
/// single shell, or shells whose boxes do not overlap, cost a pass over the nodes and change
/// nothing. `mesh` must be oriented outward with `edges` and `shells` its edge table (which
/// neighbours it names, whatever turning came after) and shells; `diagonal` its bounding diagonal
/// sets the tolerances (a millionth of it and below).
UnitedSolid UniteShells(PartMesh const& mesh, EdgeTable const& edges, Shells const& shells,
                        double diagonal);

/// What of the part's open shells lies on a closed body's surface or inside its material.
struct SurfacesOnBodies {
    bool changed = false;  ///< false: `mesh` is empty and the part stays as it was
    /// When changed: the part with those surfaces left out, the triangles of an open shell that
    /// run off a body's surface replaced by their pieces off it; nodes that no kept triangle uses
    /// are gone, groups follow their triangles, and the triangles of closed bodies stay as they
    /// were, in the same order (but for one on whose edge, shared with an open shell, a cut
    /// ends: it is split there, as its open neighbour is).
    PartMesh mesh;
    int left_out = 0;  ///< triangles of open shells left out whole
    int split = 0;     ///< triangles of open shells split along a body's outline, pieces left out
    int shells = 0;    ///< open shells with some of their surface left out
};

/// The surfaces of open shells that lie inside the part: a piece of an open shell goes where it
/// lies on the surface of a closed body (of the bodies `UniteShells` joins) within the two
/// tessellations' deviation, or inside such a body's material (winding number positive), as the
/// face two closed bodies share goes; the body's own surface stays. Two tessellations of one
/// smooth surface lie apart by at most the sum of their facets' sagittas, so a piece counts as
/// on the body where it lies within the sagitta of its own facet plus that of the body's nearest
/// facet, and a millionth of `diagonal` (the part's bounding diagonal) for rounding: nothing on
/// flat faces, the chords' depth on curved ones. A facet's sagitta is read across each edge to a
/// neighbour less than `feature_angle_deg` away (a sharp edge bends no arc): the normal turns by
/// that angle between the two facets' middles, along the way it turns, and that curvature over
/// the facet's width that way (at most five times the neighbour's) lies its sagitta off the
/// chord; the largest over its edges, and of one flat facet's triangles the largest of theirs. An
/// open triangle that runs off a body's surface is first cut along the edges that bound the body's
/// facets lying on it and along where the body's other facets cross it, and each piece between the
/// cuts is kept or left out whole. An open shell a wider gap away keeps all its faces. A part of
/// one shell, or of closed shells only, leaves at once; one whose open shells' boxes meet no closed
/// body's costs a pass over the triangles' boxes and changes nothing. `mesh` must be oriented
/// outward with `edges` and `shells` its edge table and shells.
SurfacesOnBodies LeaveOutSurfacesOnBodies(PartMesh const& mesh, EdgeTable const& edges,
                                          Shells const& shells, double diagonal,
                                          double feature_angle_deg);

/// The open and the non-manifold edges of a surface, each once.
struct UnsealedEdges {
    std::vector<std::array<Vec3, 2>> open;          ///< end points, in ascending order
    std::vector<std::array<Vec3, 2>> non_manifold;  ///< end points, in ascending order
};

/// The edges of `mesh` that one triangle alone, or three and more, have (by `edges`, its table).
UnsealedEdges FindUnsealedEdges(PartMesh const& mesh, EdgeTable const& edges);

/// Open and non-manifold edges that the union made.
struct EdgesMade {
    int open = 0;
    int non_manifold = 0;
};

/// How many of the unsealed edges of `after` (the united surface) the union made, where the cut of
/// two bodies does not close: those whose end points no open or non-manifold edge of `file` joins
/// (an unsealed edge of the file that the cut split counts as made, one the union kept as the
/// file's).
EdgesMade UnsealedEdgesMade(UnsealedEdges const& file, UnsealedEdges const& after);

}  // namespace vorn_analysis
