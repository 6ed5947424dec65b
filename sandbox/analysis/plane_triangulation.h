// A constrained triangulation of one triangle in its own plane: points inserted, sides enforced,
// the rest made Delaunay; how a triangle is cut where another body meets it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace vorn_analysis {

struct PlanePoint {
    double u = 0.0, v = 0.0;
};

/// A triangulation of the triangle its three corners span (counter-clockwise: points 0, 1, 2),
/// with no point added that was not inserted: a point on the triangle's side splits that side,
/// nothing else ever does. Distances within `tol` count as zero.
class PlaneTriangulation {
public:
    PlaneTriangulation(std::array<PlanePoint, 3> const& corners, double tol);

    /// Adds `p`, or finds a point already within `tol` of it; returns its index, or -1 when `p`
    /// lies farther than `tol` outside the triangle (nothing is added).
    int Insert(PlanePoint const& p);

    /// Makes the side from point `a` to point `b` an edge that no flip removes. The side must
    /// cross no other enforced side and pass through no point (split it at such points first).
    /// Returns false, leaving a valid triangulation without it, when the flips cannot bring it in
    /// (a point within `tol` of the side).
    bool Enforce(int a, int b);

    /// Flips every edge that is neither the triangle's side nor enforced towards the Delaunay
    /// triangulation, so that no piece is a sliver that the points do not force.
    void MakeDelaunay();

    /// Per triangle its region: triangles joined across edges that are not enforced; `count` is
    /// set to how many regions there are.
    std::vector<int> Regions(int& count) const;

    bool Enforced(int a, int b) const { return enforced_.count(Key(a, b)) != 0; }
    std::vector<PlanePoint> const& points() const { return points_; }
    std::vector<std::array<int, 3>> const& triangles() const { return triangles_; }

private:
    static std::uint64_t Key(int a, int b);
    double SideOf(PlanePoint const& p, int a, int b) const;  // > 0 left of a -> b
    bool Crosses(int c, int d, int a, int b) const;
    void Set(int t, std::array<int, 3> const& corners);
    int Add(std::array<int, 3> const& corners);
    int Across(int a, int b) const;  // the triangle with the directed edge b -> a, or -1
    // Flips the edge c -> d of triangle (c, d, x) when its quad is strictly convex; the new
    // diagonal's ends in `x`, `y`.
    bool Flip(int c, int d, int& x, int& y);

    double tol_;
    std::vector<PlanePoint> points_;
    std::vector<std::array<int, 3>> triangles_;
    std::map<std::pair<int, int>, int> triangle_of_edge_;  // directed edge -> triangle
    std::set<std::uint64_t> enforced_;
};

}  // namespace vorn_analysis
