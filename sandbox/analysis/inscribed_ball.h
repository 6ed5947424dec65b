// The `sphere` thickness method: at each node face entry the diameter of the largest ball inside
// the material that touches the entry's face within its own diameter of the node.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "part_scene.h"
#include "wall_thickness.h"

namespace vorn_analysis {

/// Where one ball touches a face: a point inside one of the face's triangles, and that
/// triangle's own inward unit normal, along which the ball's centre lies.
struct BallTouch {
    int triangle = -1;  ///< -1: the entry has no triangle to touch
    Vec3 point{};
    Vec3 inward{};
    /// How far the touch point may move along its direction: half the way across the triangle.
    double room = 0.0;
};

/// The radius of the largest ball tangent to the surface at `touch` with its centre along unit
/// `inward` that holds no point of the surface nearer its centre than its radius less
/// `tolerance`: the shrinking-ball iteration (centre c = q + r n, nearest surface point s to c;
/// while |c - s| < r the new radius is |q - s|^2 / (2 n . (s - q))), from the half distance to
/// the first surface along `inward` or `max_radius`, whichever is less. Returns a negative value
/// when nothing bounds the ball within `max_radius` (an open or unbounded side) or the ball
/// shrinks below `tolerance`. `queries` counts the nearest-point queries.
/// `blocker` (may be null) is set to the surface point the final ball touches besides `touch`.
/// `known` (may be null) holds `known_count` points of the surface found before (what stopped
/// the entry's other balls): each one ahead of the touch point bounds the ball, since a ball
/// tangent at `touch` along `inward` that leaves a point s outside has a radius of at most
/// |s - touch|^2 / (2 inward . (s - touch)), and the iteration starts from the least of these.
/// `floor` > 0: the iteration stops as soon as the radius falls below it, returning that radius
/// (an upper bound of the ball, below `floor`), for a caller that only asks whether the ball
/// reaches `floor`; a ball that does is found as without it.
/// `mesh` (may be null): the part the scene was built from; with it a ball whose centre and touch
/// point lie in one triangle of the surface (the touch point on a convex edge of the face, the face
/// across running along `inward`) is none at once, where the iteration would halve it to under
/// `tolerance`. `clear` (may be null) is set to whether the iteration ended on a query that found
/// no point nearer the centre than the radius less the tolerance.
double ShrinkBall(PartScene const& scene, Vec3 const& touch, Vec3 const& inward, double max_radius,
                  double tolerance, long long& queries, Vec3* blocker = nullptr,
                  Vec3 const* known = nullptr, int known_count = 0, double floor = 0.0,
                  PartMesh const* mesh = nullptr, bool* clear = nullptr);

/// A ball as it grew: where it touches the face, along which normal, the surface point that
/// stopped it, and its radius (negative: none).
struct TouchingBall {
    Vec3 touch{};
    Vec3 inward{};
    Vec3 blocker{};
    double radius = -1.0;
    /// No point of the surface nearer its centre than its radius less the shrink's tolerance (the
    /// shrink's last query found none).
    bool clear = false;
};

/// A larger ball on face `face` than `from`, where a sampled touch point sits beside the best
/// spot: across a narrow face or in a plate's corner the ball is stopped by a side, and moving
/// its touch point away from that side lets it grow until a second side stops it; the ball
/// tangent to the face's plane and both stoppers' tangent planes is then tried, its touch point
/// put back onto the face by a nearest-point query. Returns the largest ball tried that still
/// touches face `face` and is larger than `from`, or none (radius negative), also when `from` is
/// stopped straight across (by a parallel wall). With `exact_stoppers` each stopper's plane is
/// taken through the point of its facet nearest the ball's centre, else from the direction of the
/// point that stopped the ball (only as good as the shrinking's tolerance).
TouchingBall SlideBall(PartScene const& scene, PartMesh const& mesh, FaceEntries const& entries,
                       int face, TouchingBall const& from, double max_radius, double tolerance,
                       long long& queries, bool exact_stoppers = false);

/// Per entry the triangle corners at its node on its face: (triangle, corner 0-2), entry `e`'s
/// from `start[e]` to `start[e + 1]`, in triangle order.
struct EntryCorners {
    std::vector<int> start;
    std::vector<std::pair<int, int>> corners;
};
EntryCorners CornersOfEntries(FaceEntries const& entries);

/// Whether entry `e`'s node lies inside its face (not on the face's rim) with every triangle round
/// it in one plane: there a ball may touch at the node itself along the face's normal without
/// crossing the node's own triangles.
bool FlatInsideFace(PartMesh const& mesh, EntryCorners const& corners, int e);

/// The touch point of entry `e`'s own ball at distance `distance` from the node, inside the
/// triangle of the entry's face that the node's corner of the face is halved in (for a node on
/// the face's rim: the bisector of the face's corner there, so that a ball can sit in a plate's
/// corner touching both sides; inside the face: the bisector of the node's widest triangle),
/// clamped to the triangle's `room`. `spread` is set to how far from the node the touch point
/// must lie for a ball of radius 1 there to clear the rim's sides: 1 / sin(half the corner) on
/// the rim, 1 inside the face. With `off_sides` the point is moved sideways off the triangle's
/// sides that it shares with the node's other facets, so that a ball there along the triangle's
/// normal does not cross them (a face meshed in strips).
BallTouch EntryBallTouch(PartMesh const& mesh, EntryCorners const& corners, int e, double distance,
                         double& spread, bool off_sides = false);

/// The `sphere` method over every entry (see `ThicknessMethod::Sphere` and docs/analyse.md):
/// each entry gets one ball at its node where the face is flat round it (`FlatInsideFace`), else
/// up to three touching its face near the node, each at a point inside a triangle with that
/// triangle's own normal (so that a ball on a convex faceted wall crosses no neighbouring facet),
/// the first half way across the triangle along the corner's bisector, the others where a ball of
/// the first one's radius would just clear the rim's sides; the largest of them then slides along
/// the face (`SlideBall`) while it grows. At a concave edge of the face's rim, where the face's own
/// ball there is stopped by a side (a low step's riser under its upper tread) and the larger ball
/// of the face across, along that face's normal, is stopped straight across by a wall, or, where
/// the face's own ball is held by a wall along the edge (the upper tread), held by a wall along
/// the edge on the far side (the end of a ledge the lower tread tops), that ball counts for this
/// face too (it lies in the wedge between the two faces and touches this one at its rim).
/// The entry's result is the largest diameter among the
/// balls on its face whose touch point lies within that ball's own diameter of the node; an entry
/// with no such ball stays without result. `results.rays` counts the balls grown (one ray each; a
/// placement equal to one already grown takes its radius and is not counted again) as cast, those
/// stopped within the limit as valid and the others as escaped, and the nearest-point queries.
/// `options.max_thickness` bounds the diameter (0: the bounding box's diagonal). The results are
/// the same bit for bit for any number of threads.
ThicknessResults InscribedBallThickness(PartScene const& scene, PartMesh const& mesh,
                                        FaceEntries const& entries, ThicknessOptions const& options,
                                        std::function<void(double)> const& progress);

}  // namespace vorn_analysis
