// The point of a triangle nearest to a given point: the one routine behind every nearest-point
// query of the analysis.
#pragma once

#include "parts/part_mesh.h"

namespace vorn_analysis {

/// The point of triangle `a`, `b`, `c` nearest to `p` (Ericson, "Real-Time Collision Detection",
/// 5.1.5, by the region of the triangle `p` projects into). For a degenerate triangle (the
/// analysis leaves them out) it gives a point of the triangle, not always the nearest.
Vec3 ClosestPointOnTriangle(Vec3 const& p, Vec3 const& a, Vec3 const& b, Vec3 const& c);

}  // namespace vorn_analysis
