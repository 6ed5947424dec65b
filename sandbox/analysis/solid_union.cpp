// The union of a part's bodies: candidate pairs of triangles from a grid, their intersections,
// each crossed triangle cut along where the other body meets it (a constrained triangulation in
// its own plane), and every region of a cut or of untouched triangles classified by the winding
// number on either side of it, counted along rays through an Embree scene that reports every hit.
#include "solid_union.h"

#include "closest_point.h"
#include "part_scene.h"
#include "plane_triangulation.h"

#include <embree3/rtcore.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vorn_analysis {
namespace {

struct Box {
    Vec3 low{std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
             std::numeric_limits<double>::max()};
    Vec3 high{-std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
              -std::numeric_limits<double>::max()};
    void Add(Vec3 const& p) {
        for (int a = 0; a < 3; ++a) {
            low[a] = std::min(low[a], p[a]);
            high[a] = std::max(high[a], p[a]);
        }
    }
    void Add(Box const& b) {
        Add(b.low);
        Add(b.high);
    }
};

bool Overlap(Box const& a, Box const& b, double pad) {
    for (int k = 0; k < 3; ++k) {
        if (a.low[k] > b.high[k] + pad || b.low[k] > a.high[k] + pad) return false;
    }
    return true;
}

Box TriangleBox(PartMesh const& mesh, int t) {
    Box box;
    for (int n : mesh.triangles[t])
        box.Add(mesh.nodes[n]);
    return box;
}

// Per shell the other shells whose boxes overlap its own (a sweep along x).
std::vector<std::vector<int>> OverlappingShells(std::vector<Box> const& boxes, double pad) {
    int const count = static_cast<int>(boxes.size());
    std::vector<int> order(count);
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](int a, int b) { return boxes[a].low[0] < boxes[b].low[0]; });
    std::vector<std::vector<int>> overlapping(count);
    for (int i = 0; i < count; ++i) {
        int const a = order[i];
        for (int j = i + 1; j < count; ++j) {
            int const b = order[j];
            if (boxes[b].low[0] > boxes[a].high[0] + pad) break;
            if (!Overlap(boxes[a], boxes[b], pad)) continue;
            overlapping[a].push_back(b);
            overlapping[b].push_back(a);
        }
    }
    return overlapping;
}

std::uint64_t EdgeKey(int a, int b) {
    auto const low = static_cast<std::uint64_t>(std::min(a, b));
    auto const high = static_cast<std::uint64_t>(std::max(a, b));
    return (low << 32) | high;
}

int Root(std::vector<int>& parent, int s) {
    while (parent[s] != s) {
        parent[s] = parent[parent[s]];
        s = parent[s];
    }
    return s;
}

// Per shell whether it bounds a volume with the shells it shares edges with: every edge of the
// group is run as often one way as the other, so that the winding number is defined.
std::vector<char> SealedShells(PartMesh const& mesh, Shells const& shells,
                               std::vector<char> const& wanted) {
    // Closed shells are sealed on their own; only the others need their edges counted.
    bool open = false;
    for (int s = 0; s < shells.count(); ++s)
        open = open || (wanted[s] != 0 && shells.closed[s] == 0);
    if (!open) return wanted;
    struct Half {
        std::uint64_t key;
        int shell;
        int way;  // +1 from the lower node to the higher, -1 back
        bool operator<(Half const& o) const { return key < o.key; }
    };
    std::vector<Half> halves;
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
        int const s = shells.shell_of_triangle[t];
        if (wanted[s] == 0 || shells.closed[s] != 0) continue;
        auto const& c = mesh.triangles[t];
        for (int k = 0; k < 3; ++k) {
            int const a = c[k], b = c[(k + 1) % 3];
            halves.push_back({EdgeKey(a, b), s, a < b ? 1 : -1});
        }
    }
    std::sort(halves.begin(), halves.end());
    std::vector<int> parent(shells.count());
    std::iota(parent.begin(), parent.end(), 0);
    std::vector<char> unbalanced(shells.count(), 0);
    for (std::size_t i = 0; i < halves.size();) {
        std::size_t j = i;
        int sum = 0;
        while (j < halves.size() && halves[j].key == halves[i].key) {
            sum += halves[j].way;
            int const a = Root(parent, halves[i].shell), b = Root(parent, halves[j].shell);
            if (a != b) parent[b] = a;
            ++j;
        }
        if (sum != 0 || j - i < 2) unbalanced[halves[i].shell] = 1;
        i = j;
    }
    std::vector<char> group_unbalanced(shells.count(), 0);
    for (int s = 0; s < shells.count(); ++s) {
        if (unbalanced[s] != 0) group_unbalanced[Root(parent, s)] = 1;
    }
    std::vector<char> sealed(shells.count(), 0);
    for (int s = 0; s < shells.count(); ++s)
        sealed[s] =
            wanted[s] != 0 && (shells.closed[s] != 0 || group_unbalanced[Root(parent, s)] == 0) ? 1
                                                                                                : 0;
    return sealed;
}

// Pairs of triangles of different shells whose boxes overlap, from a uniform grid: per triangle
// the other triangles, in CSR form.
struct Partners {
    std::vector<int> first;  // per triangle, into `of`; size triangles + 1
    std::vector<int> of;
};

// Cells are at least `least_cell` wide, so that a pad of rounding's size does not make them tiny;
// where `grow` is given, each triangle's box is first grown by its own entry of it.
Partners CandidatePairs(PartMesh const& mesh, Shells const& shells,
                        std::vector<int> const& candidates, double pad, double least_cell,
                        std::vector<double> const* grow = nullptr) {
    std::vector<Box> boxes(candidates.size());
    double extent = 0.0, longest_extent = 0.0;
    Box all;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        boxes[i] = TriangleBox(mesh, candidates[i]);
        if (grow != nullptr) {
            for (int a = 0; a < 3; ++a) {
                boxes[i].low[a] -= (*grow)[candidates[i]];
                boxes[i].high[a] += (*grow)[candidates[i]];
            }
        }
        all.Add(boxes[i]);
        double longest = 0.0;
        for (int a = 0; a < 3; ++a)
            longest = std::max(longest, boxes[i].high[a] - boxes[i].low[a]);
        extent += longest;
        longest_extent = std::max(longest_extent, longest);
    }
    Partners partners;
    partners.first.assign(mesh.triangles.size() + 1, 0);
    if (candidates.empty()) return partners;
    double cell = std::max(extent / static_cast<double>(candidates.size()), least_cell);
    // A few large triangles among small ones span at most about 64 cells along an axis.
    cell = std::max(cell, longest_extent / 64.0);
    // At most about 2^20 cells along an axis, so that the key holds them.
    for (int a = 0; a < 3; ++a)
        cell = std::max(cell, (all.high[a] - all.low[a]) / 1e6);
    // From below the lowest box by more than the pad, so that no index rounds below 0.
    auto index = [&](double x, int a) {
        return static_cast<std::uint64_t>(
            std::floor(std::max(0.0, x - (all.low[a] - 2.0 * pad)) / cell));
    };
    std::vector<std::pair<std::uint64_t, int>> cells;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        std::uint64_t lo[3], hi[3];
        for (int a = 0; a < 3; ++a) {
            lo[a] = index(boxes[i].low[a] - pad, a);
            hi[a] = index(boxes[i].high[a] + pad, a);
        }
        for (std::uint64_t x = lo[0]; x <= hi[0]; ++x)
            for (std::uint64_t y = lo[1]; y <= hi[1]; ++y)
                for (std::uint64_t z = lo[2]; z <= hi[2]; ++z)
                    cells.push_back({(x << 42) | (y << 21) | z, static_cast<int>(i)});
    }
    std::sort(cells.begin(), cells.end());
    // A pair is taken only in the cell that holds the low corner of where the two padded boxes
    // overlap, so that a pair sharing several cells comes once.
    auto first_shared_cell = [&](Box const& a, Box const& b) {
        std::uint64_t at[3];
        for (int k = 0; k < 3; ++k)
            at[k] = index(std::max(a.low[k], b.low[k]) - pad, k);
        return (at[0] << 42) | (at[1] << 21) | at[2];
    };
    std::vector<std::pair<int, int>> pairs;
    for (std::size_t i = 0; i < cells.size();) {
        std::size_t j = i;
        while (j < cells.size() && cells[j].first == cells[i].first)
            ++j;
        for (std::size_t p = i; p < j; ++p) {
            for (std::size_t q = p + 1; q < j; ++q) {
                int const a = cells[p].second, b = cells[q].second;
                int const ta = candidates[a], tb = candidates[b];
                if (shells.shell_of_triangle[ta] == shells.shell_of_triangle[tb]) continue;
                if (!Overlap(boxes[a], boxes[b], pad)) continue;
                if (first_shared_cell(boxes[a], boxes[b]) != cells[i].first) continue;
                pairs.push_back({ta, tb});
            }
        }
        i = j;
    }
    for (auto const& p : pairs) {
        ++partners.first[p.first + 1];
        ++partners.first[p.second + 1];
    }
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t)
        partners.first[t + 1] += partners.first[t];
    partners.of.resize(2 * pairs.size());
    std::vector<int> filled(partners.first.begin(), partners.first.end() - 1);
    for (auto const& p : pairs) {
        partners.of[filled[p.first]++] = p.second;
        partners.of[filled[p.second]++] = p.first;
    }
    // Each triangle's partners in ascending order, as the cuts take them.
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t)
        std::sort(partners.of.begin() + partners.first[t],
                  partners.of.begin() + partners.first[t + 1]);
    return partners;
}

// ---- A triangle's own plane: 2-D coordinates, segments, and the cut. -----------------------

struct Point2 {
    double u = 0.0, v = 0.0;
    int corner = -1;  // 0, 1, 2 for the triangle's own corners, -1 for a new point
};

using Polygon = std::vector<Point2>;

// A piece of the line where two triangles meet, in one triangle's plane, with the points in space
// it came from (the same for both triangles, so that both cuts make the same nodes).
struct Segment2 {
    Point2 p, q;
    Vec3 p3{}, q3{};
};

struct PlaneFrame {
    Vec3 origin{}, e1{}, e2{}, normal{};

    Point2 To2(Vec3 const& p) const {
        Vec3 const d = p - origin;
        return {Dot(d, e1), Dot(d, e2), -1};
    }
    Vec3 To3(Point2 const& p) const { return origin + p.u * e1 + p.v * e2; }
};

PlaneFrame FrameOf(PartMesh const& mesh, int t) {
    auto const& c = mesh.triangles[t];
    PlaneFrame frame;
    frame.origin = mesh.nodes[c[0]];
    frame.normal = Normalised(AreaNormal(mesh, t));
    frame.e1 = Normalised(mesh.nodes[c[1]] - mesh.nodes[c[0]]);
    frame.e2 = Cross(frame.normal, frame.e1);
    return frame;
}

double Side(Point2 const& p, Point2 const& a, Point2 const& b) {
    double const du = b.u - a.u, dv = b.v - a.v;
    double const length = std::hypot(du, dv);
    return ((p.u - a.u) * dv - (p.v - a.v) * du) / -length;  // > 0 left of a -> b
}

// Where triangle `a` crosses the plane through `origin` with unit `normal`: each corner of `a`
// within `tol` of the plane, and where an edge of `a` pierces it, computed from the edge's lower
// node so that both triangles on an edge make the same point bit for bit. Returns how many corners
// lie in the plane (3: the whole triangle).
int PlaneCrossing(PartMesh const& mesh, int a, Vec3 const& origin, Vec3 const& normal, double tol,
                  std::vector<Vec3>& points) {
    auto const& c = mesh.triangles[a];
    double d[3];
    int zero = 0, above = 0;
    for (int k = 0; k < 3; ++k) {
        d[k] = Dot(mesh.nodes[c[k]] - origin, normal);
        if (std::abs(d[k]) <= tol) d[k] = 0.0;
        zero += d[k] == 0.0 ? 1 : 0;
        above += d[k] > 0.0 ? 1 : 0;
    }
    points.clear();
    if (zero == 3 || above == 3 || above + zero == 0) return zero;
    for (int k = 0; k < 3; ++k) {
        int l = (k + 1) % 3;
        if (d[k] == 0.0) points.push_back(mesh.nodes[c[k]]);
        if (!(d[k] * d[l] < 0.0)) continue;
        int i = k;
        if (c[l] < c[k]) std::swap(i, l);
        Vec3 const& x = mesh.nodes[c[i]];
        points.push_back(x + (d[i] / (d[i] - d[l])) * (mesh.nodes[c[l]] - x));
    }
    return zero;
}

// Where partner triangle `p` meets triangle `t`, in `t`'s plane `frame`: a segment, a point (a
// touch), none, or (coplanar) `p`'s three edges. The segment is the overlap of `p` across `t`'s
// plane and `t` across `p`'s, its ends the points either crossing made, so that `p`'s cut along
// `t` has the same ends. Distances under `tol` count as in the plane.
std::vector<Segment2> PartnerSegments(PartMesh const& mesh, PlaneFrame const& frame, int t, int p,
                                      double tol, bool& coplanar) {
    std::vector<Segment2> segments;
    auto segment = [&](Vec3 const& a, Vec3 const& b) {
        segments.push_back({frame.To2(a), frame.To2(b), a, b});
    };
    std::vector<Vec3> on_t, on_p;
    int const in_plane = PlaneCrossing(mesh, p, frame.origin, frame.normal, tol, on_t);
    coplanar = in_plane == 3;
    if (coplanar) {
        auto const& c = mesh.triangles[p];
        for (int k = 0; k < 3; ++k)
            segment(mesh.nodes[c[k]], mesh.nodes[c[(k + 1) % 3]]);
        return segments;
    }
    if (on_t.empty()) return segments;
    PlaneFrame const other = FrameOf(mesh, p);
    // `t` within `tol` of `p`'s plane, though `p` is not of `t`'s: `p` across `t`'s plane alone.
    if (PlaneCrossing(mesh, t, other.origin, other.normal, tol, on_p) == 3 || on_t.size() < 2) {
        segment(on_t.front(), on_t.back());
        return segments;
    }
    if (on_p.size() < 2) {
        if (!on_p.empty()) segment(on_p.front(), on_p.front());  // a touch at one point
        return segments;
    }
    Vec3 const along = Cross(frame.normal, other.normal);
    auto at = [&](Vec3 const& x) { return Dot(x, along); };
    if (at(on_t[0]) > at(on_t[1])) std::swap(on_t[0], on_t[1]);
    if (at(on_p[0]) > at(on_p[1])) std::swap(on_p[0], on_p[1]);
    Vec3 const& low = at(on_t[0]) >= at(on_p[0]) ? on_t[0] : on_p[0];
    Vec3 const& high = at(on_t[1]) <= at(on_p[1]) ? on_t[1] : on_p[1];
    if (at(high) < at(low) - tol * std::sqrt(Dot(along, along))) return segments;
    if (at(high) < at(low)) {
        segment(low, low);
        return segments;
    }
    segment(low, high);
    return segments;
}

// The segment (or point) clipped to the closed convex polygon, within `tol`: the part of it from
// parameter `t0` to `t1`; false when it misses the polygon.
bool Clip(Polygon const& polygon, Segment2 const& s, double tol, double& t0, double& t1) {
    t0 = 0.0;
    t1 = 1.0;
    double const du = s.q.u - s.p.u, dv = s.q.v - s.p.v;
    std::size_t const n = polygon.size();
    for (std::size_t i = 0; i < n; ++i) {
        Point2 const& a = polygon[i];
        Point2 const& b = polygon[(i + 1) % n];
        double const eu = b.u - a.u, ev = b.v - a.v;
        double const length = std::hypot(eu, ev);
        // Inside is left of a -> b (the polygon runs counter-clockwise).
        double const start = (eu * (s.p.v - a.v) - ev * (s.p.u - a.u)) / length + tol;
        double const rate = (eu * dv - ev * du) / length;
        if (rate == 0.0) {
            if (start < 0.0) return false;
            continue;
        }
        double const t = -start / rate;
        if (rate > 0.0) t0 = std::max(t0, t);
        if (rate < 0.0) t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    return true;
}

bool StrictlyInside(Polygon const& polygon, Point2 const& x, double tol) {
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        if (Side(x, polygon[i], polygon[(i + 1) % polygon.size()]) <= tol) return false;
    }
    return true;
}

// The triangle cut along the parts of the segments that lie in it: a constrained triangulation
// whose points are the triangle's corners, the segments' ends and their crossings and no other,
// its pieces grouped in regions between the segments, each region kept or left out whole.
struct CutTriangle {
    std::vector<PlanePoint> points;          // the triangle's corners 0, 1, 2 first
    std::vector<Vec3> where;                 // per point, where it lies in space
    std::vector<std::array<int, 3>> pieces;  // counter-clockwise, into `points`
    std::vector<int> region_of_piece;
    int regions = 1;
    bool touched = false;  // a partner meets the triangle, if only at a point or along a side
    /// Coplanar triangles of lower shells facing the same way: where they lie, that surface is
    /// theirs, so that two bodies flush with one another keep one face.
    std::vector<Polygon> covered_by;
};

// `p` put onto the triangle's corner or side that it lies near, or just outside of: a segment
// clipped within `tol` may end up to `tol` beyond a side, farther near a corner.
Point2 Snapped(Polygon const& whole, Point2 p, double tol) {
    for (Point2 const& c : whole) {
        if (std::hypot(p.u - c.u, p.v - c.v) <= 4.0 * tol) return c;
    }
    for (int k = 0; k < 3; ++k) {
        Point2 const& a = whole[k];
        Point2 const& b = whole[(k + 1) % 3];
        if (Side(p, a, b) > tol) continue;
        double const du = b.u - a.u, dv = b.v - a.v;
        double const f = ((p.u - a.u) * du + (p.v - a.v) * dv) / (du * du + dv * dv);
        if (f <= 0.0) return a;
        if (f >= 1.0) return b;
        return {a.u + f * du, a.v + f * dv, -1};
    }
    return p;
}

// Where the segments `a` and `b` cross (ends included), within `tol`.
bool Crossing(Segment2 const& a, Segment2 const& b, double tol, Point2& at) {
    double const au = a.q.u - a.p.u, av = a.q.v - a.p.v;
    double const bu = b.q.u - b.p.u, bv = b.q.v - b.p.v;
    if (std::max(a.p.u, a.q.u) < std::min(b.p.u, b.q.u) - tol ||
        std::max(b.p.u, b.q.u) < std::min(a.p.u, a.q.u) - tol ||
        std::max(a.p.v, a.q.v) < std::min(b.p.v, b.q.v) - tol ||
        std::max(b.p.v, b.q.v) < std::min(a.p.v, a.q.v) - tol)
        return false;
    double const la = std::hypot(au, av), lb = std::hypot(bu, bv);
    double const den = au * bv - av * bu;
    // Parallel: where they overlap, each one's ends on the other split it.
    if (std::abs(den) <= 1e-12 * la * lb) return false;
    double const wu = b.p.u - a.p.u, wv = b.p.v - a.p.v;
    double const s = (wu * bv - wv * bu) / den;
    double const t = (wu * av - wv * au) / den;
    if (s < -tol / la || s > 1.0 + tol / la || t < -tol / lb || t > 1.0 + tol / lb) return false;
    at = {a.p.u + s * au, a.p.v + s * av, -1};
    return true;
}

// The triangle's points that lie on segment `s` (its ends included), in order along it.
std::vector<int> PointsAlong(std::vector<PlanePoint> const& points, Segment2 const& s, double tol) {
    double const du = s.q.u - s.p.u, dv = s.q.v - s.p.v;
    double const length = std::hypot(du, dv);
    std::vector<std::pair<double, int>> along;
    for (std::size_t i = 0; i < points.size(); ++i) {
        double const pu = points[i].u - s.p.u, pv = points[i].v - s.p.v;
        double const f = (pu * du + pv * dv) / length;
        if (f < -tol || f > length + tol) continue;
        if (std::abs(du * pv - dv * pu) / length > tol) continue;
        along.push_back({f, static_cast<int>(i)});
    }
    std::sort(along.begin(), along.end());
    std::vector<int> order;
    for (auto const& x : along)
        order.push_back(x.second);
    return order;
}

CutTriangle CutAlong(PartMesh const& mesh, PlaneFrame const& frame, int t,
                     std::vector<Segment2> const& segments, double tol) {
    CutTriangle out;
    Polygon whole(3);
    for (int k = 0; k < 3; ++k) {
        whole[k] = frame.To2(mesh.nodes[mesh.triangles[t][k]]);
        whole[k].corner = k;
    }
    // Where a cut's point lies in space: a segment's end as both triangles that meet there made
    // it, unless clipping or snapping moved it along the triangle's side.
    auto end_at = [&](Point2 const& moved, Point2 const& from, Vec3 const& from3) {
        return std::hypot(moved.u - from.u, moved.v - from.v) <= 4.0 * tol ? from3
                                                                           : frame.To3(moved);
    };
    // Each segment only where it lies in the triangle: it ends where the partner ends, and a
    // touch at a single point cuts nothing.
    std::vector<Segment2> inside;
    for (Segment2 const& s : segments) {
        double t0 = 0.0, t1 = 1.0;
        if (!Clip(whole, s, tol, t0, t1)) continue;
        out.touched = true;
        // Ends where the segment crosses a side are the exact crossing, the same from the
        // triangle on either side of it; only a segment just outside (along a side) keeps the
        // ends of the clip within `tol`.
        double e0 = 0.0, e1 = 1.0;
        if (Clip(whole, s, 0.0, e0, e1)) {
            t0 = e0;
            t1 = e1;
        }
        double const du = s.q.u - s.p.u, dv = s.q.v - s.p.v;
        Point2 const p = Snapped(whole, {s.p.u + t0 * du, s.p.v + t0 * dv, -1}, tol);
        Point2 const q = Snapped(whole, {s.p.u + t1 * du, s.p.v + t1 * dv, -1}, tol);
        if (std::hypot(p.u - q.u, p.v - q.v) > tol)
            inside.push_back({p, q, end_at(p, s.p, s.p3), end_at(q, s.q, s.q3)});
    }
    for (int k = 0; k < 3; ++k)
        out.where.push_back(mesh.nodes[mesh.triangles[t][k]]);
    if (inside.empty()) {
        // Met only at points or along its sides: one piece, the triangle itself.
        for (Point2 const& c : whole)
            out.points.push_back({c.u, c.v});
        out.pieces.push_back({0, 1, 2});
        out.region_of_piece.push_back(0);
        return out;
    }
    PlaneTriangulation cut(
        {PlanePoint{whole[0].u, whole[0].v}, {whole[1].u, whole[1].v}, {whole[2].u, whole[2].v}},
        tol);
    auto insert = [&](Point2 const& p, Vec3 const& at) {
        int const index = cut.Insert({p.u, p.v});
        if (index == static_cast<int>(out.where.size())) out.where.push_back(at);
    };
    for (Segment2 const& s : inside) {
        insert(s.p, s.p3);
        insert(s.q, s.q3);
    }
    for (std::size_t i = 0; i < inside.size(); ++i)
        for (std::size_t j = i + 1; j < inside.size(); ++j) {
            Point2 at;
            if (!Crossing(inside[i], inside[j], tol, at)) continue;
            Point2 const x = Snapped(whole, at, tol);
            insert(x, frame.To3(x));
        }
    cut.MakeDelaunay();
    bool all_enforced = true;
    for (Segment2 const& s : inside) {
        std::vector<int> const order = PointsAlong(cut.points(), s, tol);
        for (std::size_t k = 0; k + 1 < order.size(); ++k)
            all_enforced = cut.Enforce(order[k], order[k + 1]) && all_enforced;
    }
    cut.MakeDelaunay();
    out.points = cut.points();
    out.pieces = cut.triangles();
    if (all_enforced) {
        out.region_of_piece = cut.Regions(out.regions);
    } else {
        // A side the flips could not bring in: each piece on its own vote.
        out.region_of_piece.resize(out.pieces.size());
        std::iota(out.region_of_piece.begin(), out.region_of_piece.end(), 0);
        out.regions = static_cast<int>(out.pieces.size());
    }
    return out;
}

// ---- Winding numbers along rays. ------------------------------------------------------------

struct WindingRay {
    RTCIntersectContext context;  // first, so that Embree's pointer is the ray's own
    PartMesh const* mesh;
    std::vector<int> const* triangles;
    Vec3 direction;
    int winding;
    std::vector<int> seen;
};

void CountCrossing(RTCFilterFunctionNArguments const* args) {
    auto* ray = reinterpret_cast<WindingRay*>(args->context);
    int const triangle = (*ray->triangles)[RTCHitN_primID(args->hit, args->N, 0)];
    args->valid[0] = 0;  // go on to the next hit
    if (std::find(ray->seen.begin(), ray->seen.end(), triangle) != ray->seen.end()) return;
    ray->seen.push_back(triangle);
    double const facing = Dot(AreaNormal(*ray->mesh, triangle), ray->direction);
    // Leaving the material along the ray adds one, entering takes one away.
    ray->winding += facing > 0.0 ? 1 : (facing < 0.0 ? -1 : 0);
}

class WindingScene {
public:
    WindingScene(PartMesh const& mesh, std::vector<int> const& triangles)
        : mesh_(mesh), triangles_(triangles) {
        device_ = rtcNewDevice("verbose=0");
        if (device_ == nullptr) throw std::runtime_error("Embree: the device cannot be made");
        centre_ = SceneCentre(mesh);
        scene_ = rtcNewScene(device_);
        rtcSetSceneFlags(scene_, RTC_SCENE_FLAG_ROBUST);
        RTCGeometry geometry = NewPartGeometry(device_, mesh, centre_, &triangles);
        rtcSetGeometryIntersectFilterFunction(geometry, CountCrossing);
        rtcCommitGeometry(geometry);
        rtcAttachGeometry(scene_, geometry);
        rtcReleaseGeometry(geometry);
        rtcCommitScene(scene_);
        if (rtcGetDeviceError(device_) != RTC_ERROR_NONE)
            throw std::runtime_error("Embree: the winding scene cannot be built");
    }
    ~WindingScene() {
        if (scene_ != nullptr) rtcReleaseScene(scene_);
        if (device_ != nullptr) rtcReleaseDevice(device_);
    }
    WindingScene(WindingScene const&) = delete;
    WindingScene& operator=(WindingScene const&) = delete;

    // The winding number at `point`: the median over three rays in directions of no special
    // relation to the axes, so that a ray through an edge, counted twice or not at all, is
    // outvoted.
    int At(Vec3 const& point) const {
        static Vec3 const kDirections[3] = {Normalised({0.5377, 0.3141, 0.7826}),
                                            Normalised({-0.6421, 0.7013, -0.2287}),
                                            Normalised({0.1893, -0.8629, 0.4684})};
        int w[3];
        for (int r = 0; r < 3; ++r)
            w[r] = Along(point, kDirections[r]);
        std::sort(w, w + 3);
        return w[1];
    }

private:
    int Along(Vec3 const& point, Vec3 const& direction) const {
        WindingRay ray{};
        rtcInitIntersectContext(&ray.context);
        ray.mesh = &mesh_;
        ray.triangles = &triangles_;
        ray.direction = direction;
        ray.winding = 0;
        RTCRayHit query{};
        query.ray.org_x = static_cast<float>(point[0] - centre_[0]);
        query.ray.org_y = static_cast<float>(point[1] - centre_[1]);
        query.ray.org_z = static_cast<float>(point[2] - centre_[2]);
        query.ray.dir_x = static_cast<float>(direction[0]);
        query.ray.dir_y = static_cast<float>(direction[1]);
        query.ray.dir_z = static_cast<float>(direction[2]);
        query.ray.tnear = 0.0f;
        query.ray.tfar = std::numeric_limits<float>::infinity();
        query.ray.mask = 0xFFFFFFFFu;
        query.hit.geomID = RTC_INVALID_GEOMETRY_ID;
        query.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
        rtcIntersect1(scene_, &ray.context, &query);
        return ray.winding;
    }

    PartMesh const& mesh_;
    std::vector<int> const& triangles_;  // per primitive of the scene its triangle
    RTCDevice device_ = nullptr;
    RTCScene scene_ = nullptr;
    Vec3 centre_{};
};

// Whether a piece of surface at `centre` with unit normal `normal` bounds the material: nothing
// on its outer side, material on its inner side.
bool Bounds(WindingScene const& winding, Vec3 const& centre, Vec3 const& normal, double step) {
    return winding.At(centre + step * normal) == 0 && winding.At(centre + (-step) * normal) > 0;
}

Vec3 Centroid(PartMesh const& mesh, int t) {
    auto const& c = mesh.triangles[t];
    return (1.0 / 3.0) * (mesh.nodes[c[0]] + mesh.nodes[c[1]] + mesh.nodes[c[2]]);
}

// Per region of the cut the centre of its largest piece (a region is a whole face between the
// cut's sides, so one point tells); `has` 0 for a region without a piece.
struct RegionCentres {
    std::vector<Point2> centre;
    std::vector<char> has;
};

RegionCentres CentresOfRegions(CutTriangle const& cut) {
    std::vector<int> largest(cut.regions, -1);
    std::vector<double> area(cut.regions, -1.0);
    for (std::size_t i = 0; i < cut.pieces.size(); ++i) {
        PlanePoint const& a = cut.points[cut.pieces[i][0]];
        PlanePoint const& b = cut.points[cut.pieces[i][1]];
        PlanePoint const& c = cut.points[cut.pieces[i][2]];
        double const twice = (b.u - a.u) * (c.v - a.v) - (b.v - a.v) * (c.u - a.u);
        int const r = cut.region_of_piece[i];
        if (twice > area[r]) {
            area[r] = twice;
            largest[r] = static_cast<int>(i);
        }
    }
    RegionCentres centres{std::vector<Point2>(cut.regions), std::vector<char>(cut.regions, 0)};
    for (int r = 0; r < cut.regions; ++r) {
        if (largest[r] < 0) continue;
        centres.has[r] = 1;
        for (int p : cut.pieces[largest[r]]) {
            centres.centre[r].u += cut.points[p].u / 3.0;
            centres.centre[r].v += cut.points[p].v / 3.0;
        }
    }
    return centres;
}

// Per region of the cut whether it bounds the material, voted at the centre of its largest piece.
std::vector<char> KeptRegions(CutTriangle const& cut, PlaneFrame const& frame,
                              WindingScene const& winding, double step, double tol) {
    RegionCentres const centres = CentresOfRegions(cut);
    std::vector<char> keep(cut.regions, 0);
    for (int r = 0; r < cut.regions; ++r) {
        if (centres.has[r] == 0) continue;
        Point2 const& centre = centres.centre[r];
        bool covered = false;
        for (Polygon const& cover : cut.covered_by)
            covered = covered || StrictlyInside(cover, centre, tol);
        keep[r] = !covered && Bounds(winding, frame.To3(centre), frame.normal, step) ? 1 : 0;
    }
    return keep;
}

// Connected regions of the untouched triangles of the taking-part shells (across manifold
// edges), each with one verdict.
std::vector<int> UntouchedRegions(PartMesh const& mesh, EdgeTable const& edges,
                                  std::vector<char> const& eligible, int& regions) {
    int const n = static_cast<int>(mesh.triangles.size());
    std::vector<int> region(n, -1);
    std::vector<int> stack;
    regions = 0;
    for (int seed = 0; seed < n; ++seed) {
        if (eligible[seed] == 0 || region[seed] >= 0) continue;
        region[seed] = regions;
        stack.push_back(seed);
        while (!stack.empty()) {
            int const t = stack.back();
            stack.pop_back();
            for (int k = 0; k < 3; ++k) {
                int const g = edges.twin[3 * t + k];
                if (g < 0) continue;
                int const u = g / 3;
                if (eligible[u] == 0 || region[u] >= 0) continue;
                region[u] = regions;
                stack.push_back(u);
            }
        }
        ++regions;
    }
    return region;
}

// New nodes joined by position: a node within `radius` of a known one is that one (the two cuts
// of a line where bodies meet make its points to rounding, and a grid's cell boundary may fall
// between them).
struct JoinedNodes {
    PartMesh& mesh;
    double radius;
    std::unordered_map<std::uint64_t, std::vector<int>> nodes_of_cell{};
    std::vector<char> known = std::vector<char>(mesh.nodes.size(), 0);

    std::uint64_t Key(Vec3 const& p, int dx = 0, int dy = 0, int dz = 0) const {
        // 21 bits a coordinate: cells that wrap round lie a whole part apart, and the distance
        // check below tells them apart.
        auto bits = [&](double x, int d) {
            return static_cast<std::uint64_t>(static_cast<long long>(std::floor(x / radius)) + d) &
                   0x1FFFFFu;
        };
        return (bits(p[0], dx) << 42) | (bits(p[1], dy) << 21) | bits(p[2], dz);
    }
    int Find(Vec3 const& p) const {
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dz = -1; dz <= 1; ++dz) {
                    auto const found = nodes_of_cell.find(Key(p, dx, dy, dz));
                    if (found == nodes_of_cell.end()) continue;
                    for (int n : found->second) {
                        Vec3 const d = mesh.nodes[n] - p;
                        if (Dot(d, d) <= radius * radius) return n;
                    }
                }
        return -1;
    }
    void Known(int node) {
        if (known[node] != 0) return;
        known[node] = 1;
        nodes_of_cell[Key(mesh.nodes[node])].push_back(node);
    }
    int At(Vec3 const& p) {
        int const found = Find(p);
        if (found >= 0) return found;
        int const node = static_cast<int>(mesh.nodes.size());
        mesh.nodes.push_back(p);
        nodes_of_cell[Key(p)].push_back(node);
        return node;
    }
};

// Nodes of the cut that lie inside an edge of another kept triangle (where a piece meets its
// uncut neighbour, and along the line where two bodies meet) become corners of that triangle
// too: such triangles are split into triangles over their corners and those edge nodes only (no
// node of their own), so that the kept surface is joined edge to edge. Only triangles with an
// edge between two `near` nodes are looked at, and only nodes within `tol` of the edge count.
void CloseTJunctions(PartMesh& mesh, std::vector<char>& near, double tol) {
    std::vector<int> looked;
    double length = 0.0;
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
        auto const& c = mesh.triangles[t];
        int inside = 0;
        for (int n : c)
            inside += near[n] != 0 ? 1 : 0;
        if (inside < 2) continue;
        looked.push_back(static_cast<int>(t));
        for (int k = 0; k < 3; ++k) {
            Vec3 const d = mesh.nodes[c[(k + 1) % 3]] - mesh.nodes[c[k]];
            length += std::sqrt(Dot(d, d));
        }
    }
    if (looked.empty()) return;
    double const cell = std::max(length / (3.0 * looked.size()), 1e3 * tol);
    using Key = std::tuple<long long, long long, long long>;
    auto key = [&](Vec3 const& p) {
        return Key{static_cast<long long>(std::floor(p[0] / cell)),
                   static_cast<long long>(std::floor(p[1] / cell)),
                   static_cast<long long>(std::floor(p[2] / cell))};
    };
    std::map<Key, std::vector<int>> nodes_of_cell;
    for (std::size_t n = 0; n < mesh.nodes.size(); ++n) {
        if (near[n] != 0) nodes_of_cell[key(mesh.nodes[n])].push_back(static_cast<int>(n));
    }
    std::vector<std::pair<double, int>> on_edge;
    std::vector<int> ring;
    bool const grouped = !mesh.triangle_group.empty();
    for (int t : looked) {
        std::array<int, 3> const c = mesh.triangles[t];
        ring.clear();
        for (int k = 0; k < 3; ++k) {
            int const a = c[k], b = c[(k + 1) % 3];
            ring.push_back(a);
            if (near[a] == 0 || near[b] == 0) continue;
            Vec3 const& pa = mesh.nodes[a];
            Vec3 const d = mesh.nodes[b] - pa;
            double const squared = Dot(d, d);
            Key const low =
                key({std::min(pa[0], pa[0] + d[0]) - tol, std::min(pa[1], pa[1] + d[1]) - tol,
                     std::min(pa[2], pa[2] + d[2]) - tol});
            Key const high =
                key({std::max(pa[0], pa[0] + d[0]) + tol, std::max(pa[1], pa[1] + d[1]) + tol,
                     std::max(pa[2], pa[2] + d[2]) + tol});
            on_edge.clear();
            for (long long x = std::get<0>(low); x <= std::get<0>(high); ++x)
                for (long long y = std::get<1>(low); y <= std::get<1>(high); ++y)
                    for (long long z = std::get<2>(low); z <= std::get<2>(high); ++z) {
                        auto const found = nodes_of_cell.find(Key{x, y, z});
                        if (found == nodes_of_cell.end()) continue;
                        for (int n : found->second) {
                            if (n == a || n == b) continue;
                            Vec3 const e = mesh.nodes[n] - pa;
                            double const f = Dot(e, d) / squared;
                            Vec3 const off = e - f * d;
                            double const along = f * std::sqrt(squared);
                            if (along <= tol || along >= std::sqrt(squared) - tol) continue;
                            if (Dot(off, off) > tol * tol) continue;
                            on_edge.push_back({f, n});
                        }
                    }
            std::sort(on_edge.begin(), on_edge.end());
            for (auto const& x : on_edge)
                ring.push_back(x.second);
        }
        if (ring.size() == 3) continue;
        // The triangle with its new side nodes, and no other: a node in its middle would split
        // the whole face into slivers that run to it.
        PlaneFrame const frame = FrameOf(mesh, t);
        std::array<PlanePoint, 3> corners{};
        for (int k = 0; k < 3; ++k) {
            Point2 const p = frame.To2(mesh.nodes[c[k]]);
            corners[k] = {p.u, p.v};
        }
        PlaneTriangulation split(corners, tol);
        std::vector<int> node_of_point{c[0], c[1], c[2]};
        for (int node : ring) {
            if (node == c[0] || node == c[1] || node == c[2]) continue;
            Point2 const p = frame.To2(mesh.nodes[node]);
            int const index = split.Insert({p.u, p.v});
            if (index >= static_cast<int>(node_of_point.size())) node_of_point.push_back(node);
        }
        split.MakeDelaunay();
        bool first = true;
        for (std::array<int, 3> const& piece : split.triangles()) {
            std::array<int, 3> const nodes{node_of_point[piece[0]], node_of_point[piece[1]],
                                           node_of_point[piece[2]]};
            if (first) {
                mesh.triangles[t] = nodes;
                first = false;
                continue;
            }
            mesh.triangles.push_back(nodes);
            if (grouped) mesh.triangle_group.push_back(mesh.triangle_group[t]);
        }
    }
}

}  // namespace

namespace {

// An edge of a coplanar partner, from node `a` to node `b`, with its shell and which way the
// partner faces against the cut triangle.
struct CoplanarEdge {
    int a, b, shell;
    bool facing;
    Segment2 segment;
    bool operator<(CoplanarEdge const& o) const {
        return std::tie(a, b, shell, facing) < std::tie(o.a, o.b, o.shell, o.facing);
    }
};

// Makes the nodes of triangle `t` and of its partners that `joins` takes known to `joined`, so
// that the cut's new points on them are those nodes.
template <class Joins>
void KnowCutNodes(PartMesh const& mesh, int t, Partners const& partners, Joins const& joins,
                  JoinedNodes& joined) {
    for (int i = partners.first[t]; i < partners.first[t + 1]; ++i) {
        if (!joins(partners.of[i])) continue;
        for (int node : mesh.triangles[partners.of[i]])
            joined.Known(node);
    }
    for (int node : mesh.triangles[t])
        joined.Known(node);
}

// Emits the pieces of triangle `t`'s cut whose region `keep` holds: the cut's corners are the
// triangle's own nodes, its new points nodes joined with those already made there.
template <class Emit>
void EmitKeptPieces(PartMesh const& mesh, int t, CutTriangle const& cut,
                    std::vector<char> const& keep, JoinedNodes& joined, Emit const& emit) {
    std::vector<int> node_of_point(cut.points.size(), -1);
    for (int k = 0; k < 3; ++k)
        node_of_point[k] = mesh.triangles[t][k];
    for (std::size_t i = 0; i < cut.pieces.size(); ++i) {
        if (keep[cut.region_of_piece[i]] == 0) continue;
        std::array<int, 3> nodes{};
        for (int k = 0; k < 3; ++k) {
            int const p = cut.pieces[i][k];
            if (node_of_point[p] < 0) node_of_point[p] = joined.At(cut.where[p]);
            nodes[k] = node_of_point[p];
        }
        emit(nodes, t);
    }
}

// Closes the T-junctions that the cut pieces in `out` leave at the nodes of `mesh`'s triangles
// marked in `cut_here` and at every node the cut made, then drops the slivers this leaves.
void SealCutPieces(PartMesh& out, PartMesh const& mesh, std::vector<char> const& cut_here,
                   double tol) {
    std::vector<char> near(out.nodes.size(), 0);
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
        if (cut_here[t] == 0) continue;
        for (int node : mesh.triangles[t])
            near[node] = 1;
    }
    for (std::size_t node = mesh.nodes.size(); node < out.nodes.size(); ++node)
        near[node] = 1;
    CloseTJunctions(out, near, 1e3 * tol);
    DropDegenerateTriangles(out);
}

}  // namespace

UnitedSolid UniteShells(PartMesh const& mesh, EdgeTable const& edges, Shells const& shells,
                        double diagonal) {
    UnitedSolid united;
    if (shells.count() < 2) return united;
    double const tol = 1e-9 * diagonal;
    double const plane_tol = 1e-7 * diagonal;
    double const step = 1e-6 * diagonal;
    int const n = static_cast<int>(mesh.triangles.size());

    std::vector<Box> shell_boxes(shells.count());
    for (int t = 0; t < n; ++t)
        shell_boxes[shells.shell_of_triangle[t]].Add(TriangleBox(mesh, t));
    std::vector<std::vector<int>> overlapping = OverlappingShells(shell_boxes, plane_tol);
    std::vector<char> wanted(shells.count(), 0);
    bool any = false;
    for (int s = 0; s < shells.count(); ++s) {
        wanted[s] = overlapping[s].empty() ? 0 : 1;
        any = any || wanted[s] != 0;
    }
    if (!any) return united;
    std::vector<char> const taking = SealedShells(mesh, shells, wanted);
    for (auto& list : overlapping)
        list.erase(std::remove_if(list.begin(), list.end(), [&](int s) { return taking[s] == 0; }),
                   list.end());

    // Triangles of taking-part shells that reach into the box of another.
    std::vector<int> candidates;
    std::vector<int> in_winding;
    for (int t = 0; t < n; ++t) {
        int const s = shells.shell_of_triangle[t];
        if (taking[s] == 0 || overlapping[s].empty()) continue;
        in_winding.push_back(t);
        Box const box = TriangleBox(mesh, t);
        for (int o : overlapping[s]) {
            if (!Overlap(box, shell_boxes[o], plane_tol)) continue;
            candidates.push_back(t);
            break;
        }
    }
    if (in_winding.empty()) return united;
    Partners const partners = CandidatePairs(mesh, shells, candidates, plane_tol, 1e3 * plane_tol);

    // Cut every triangle that another body meets.
    std::vector<char> touched(n, 0);
    std::vector<int> cut_index(n, -1);
    std::vector<CutTriangle> cuts;
    std::vector<Segment2> segments;
    std::vector<CoplanarEdge> coplanar_edges;
    for (int t : candidates) {
        if (partners.first[t] == partners.first[t + 1]) continue;
        PlaneFrame const frame = FrameOf(mesh, t);
        segments.clear();
        std::vector<Polygon> covers;
        coplanar_edges.clear();
        for (int i = partners.first[t]; i < partners.first[t + 1]; ++i) {
            int const p = partners.of[i];
            bool coplanar = false;
            std::vector<Segment2> const of =
                PartnerSegments(mesh, frame, t, p, plane_tol, coplanar);
            if (!coplanar) {
                segments.insert(segments.end(), of.begin(), of.end());
                continue;
            }
            bool const facing = Dot(AreaNormal(mesh, p), frame.normal) > 0.0;
            for (int k = 0; k < 3; ++k)
                coplanar_edges.push_back({mesh.triangles[p][k], mesh.triangles[p][(k + 1) % 3],
                                          shells.shell_of_triangle[p], facing, of[k]});
            if (facing && shells.shell_of_triangle[p] < shells.shell_of_triangle[t])
                covers.push_back({of[0].p, of[1].p, of[2].p});
        }
        // Of a patch of coplanar partners only its outline cuts: an edge two of them share
        // (the diagonals of a block's bottom lying on a plate's large top) parts nothing that
        // is kept from what goes, and a fine block on a coarse plate would cut one triangle
        // along every edge of its bottom.
        std::sort(coplanar_edges.begin(), coplanar_edges.end());
        for (CoplanarEdge const& e : coplanar_edges) {
            CoplanarEdge const back{e.b, e.a, e.shell, e.facing, {}};
            if (!std::binary_search(coplanar_edges.begin(), coplanar_edges.end(), back))
                segments.push_back(e.segment);
        }
        CutTriangle cut = CutAlong(mesh, frame, t, segments, tol);
        if (!cut.touched) continue;
        cut.covered_by = std::move(covers);
        touched[t] = 1;
        cut_index[t] = static_cast<int>(cuts.size());
        cuts.push_back(std::move(cut));
    }

    WindingScene const winding(mesh, in_winding);
    std::vector<char> eligible(n, 0);
    for (int t : in_winding)
        eligible[t] = touched[t] == 0 ? 1 : 0;
    int regions = 0;
    std::vector<int> const region = UntouchedRegions(mesh, edges, eligible, regions);
    // Up to three members of each region vote.
    std::vector<std::vector<int>> voters(regions);
    std::vector<int> size(regions, 0);
    for (int t = 0; t < n; ++t) {
        if (region[t] >= 0) ++size[region[t]];
    }
    std::vector<int> seen(regions, 0);
    for (int t = 0; t < n; ++t) {
        int const r = region[t];
        if (r < 0) continue;
        int const i = seen[r]++;
        int const wanted_voters = std::min(3, size[r]);
        if (static_cast<int>(voters[r].size()) < wanted_voters &&
            i == (size[r] * (2 * static_cast<int>(voters[r].size()) + 1)) / (2 * wanted_voters))
            voters[r].push_back(t);
    }
    std::vector<char> region_kept(regions, 0);
    for (int r = 0; r < regions; ++r) {
        int yes = 0;
        for (int t : voters[r])
            yes +=
                Bounds(winding, Centroid(mesh, t), Normalised(AreaNormal(mesh, t)), step) ? 1 : 0;
        region_kept[r] = 2 * yes > static_cast<int>(voters[r].size()) ? 1 : 0;
    }

    // The kept surface.
    PartMesh out;
    out.nodes = mesh.nodes;
    out.group_names = mesh.group_names;
    bool const grouped = !mesh.triangle_group.empty();
    JoinedNodes joined{out, 4.0 * tol};
    std::vector<char> shell_joined(shells.count(), 0);
    auto emit = [&](std::array<int, 3> const& c, int from) {
        out.triangles.push_back(c);
        if (grouped) out.triangle_group.push_back(mesh.triangle_group[from]);
    };
    for (int t = 0; t < n; ++t) {
        int const s = shells.shell_of_triangle[t];
        if (region[t] >= 0) {
            if (region_kept[region[t]] != 0) {
                emit(mesh.triangles[t], t);
            } else {
                ++united.internal_triangles;
                shell_joined[s] = 1;
            }
            continue;
        }
        if (cut_index[t] < 0) {
            emit(mesh.triangles[t], t);
            continue;
        }
        shell_joined[s] = 1;
        CutTriangle const& cut = cuts[cut_index[t]];
        PlaneFrame const frame = FrameOf(mesh, t);
        std::vector<char> const keep = KeptRegions(cut, frame, winding, step, tol);
        int const kept = static_cast<int>(std::count(keep.begin(), keep.end(), 1));
        if (kept == cut.regions) {
            emit(mesh.triangles[t], t);
            continue;
        }
        if (kept == 0) {
            ++united.internal_triangles;
            continue;
        }
        ++united.split_triangles;
        KnowCutNodes(
            mesh, t, partners, [](int) { return true; }, joined);
        EmitKeptPieces(mesh, t, cut, keep, joined, emit);
    }
    for (char j : shell_joined)
        united.joined_shells += j;
    united.changed = united.internal_triangles > 0 || united.split_triangles > 0;
    if (!united.changed) return united;
    // At the nodes of every triangle another body met, kept or not: a corner whose pieces all
    // went still ends the edge of an uncut neighbour.
    SealCutPieces(out, mesh, touched, tol);
    united.mesh = std::move(out);
    return united;
}

namespace {

// Per triangle the depth to which its chords may lie off the smooth surface it stands for (see
// `LeaveOutSurfacesOnBodies`); 0 on a flat face.
std::vector<double> FacetSagittas(PartMesh const& mesh, EdgeTable const& edges,
                                  std::vector<char> const& wanted_shell, Shells const& shells,
                                  double feature_angle_deg) {
    double const feature = feature_angle_deg * 3.14159265358979323846 / 180.0;
    // Where the corners of triangle `t` lie along `d`: the least and the most.
    auto span = [&](int t, Vec3 const& d) {
        std::array<double, 2> range{std::numeric_limits<double>::max(),
                                    -std::numeric_limits<double>::max()};
        for (int n : mesh.triangles[t]) {
            double const x = Dot(mesh.nodes[n], d);
            range[0] = std::min(range[0], x);
            range[1] = std::max(range[1], x);
        }
        return range;
    };
    std::vector<double> sagitta(mesh.triangles.size(), 0.0);
    // Triangles of one flat facet (a strip cut into a fan round a hole) share its sagitta, though
    // only some of them reach the edges where it bends.
    std::vector<int> facet(mesh.triangles.size());
    std::iota(facet.begin(), facet.end(), 0);
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
        if (wanted_shell[shells.shell_of_triangle[t]] == 0) continue;
        Vec3 const normal = AreaNormal(mesh, static_cast<int>(t));
        if (Dot(normal, normal) == 0.0) continue;
        Vec3 const unit = Normalised(normal);
        for (int k = 0; k < 3; ++k) {
            int const twin = edges.twin[3 * t + k];
            if (twin < 0) continue;
            Vec3 const other = AreaNormal(mesh, twin / 3);
            if (Dot(other, other) == 0.0) continue;
            Vec3 const change = Normalised(other) - unit;
            double const chord = std::sqrt(Dot(change, change));
            double const turn = 2.0 * std::asin(std::min(1.0, 0.5 * chord));
            if (turn < 1e-4) {
                int const a = Root(facet, static_cast<int>(t)), b = Root(facet, twin / 3);
                if (a != b) facet[std::max(a, b)] = std::min(a, b);
                continue;
            }
            if (!(turn < feature)) continue;
            // The surface bends where the normal turns: across the facets along the way the
            // normal changes, by `turn` from the middle of one to the middle of the other. The
            // arc over this facet's width that way lies that curvature's sagitta off its chord
            // (however the facets are cut into triangles: a fan's long sides do not count).
            Vec3 const across = (1.0 / chord) * change;
            std::array<double, 2> const own = span(static_cast<int>(t), across);
            std::array<double, 2> const next = span(twin / 3, across);
            double const apart = std::abs(0.5 * (next[0] + next[1]) - 0.5 * (own[0] + own[1]));
            if (!(apart > 0.0)) continue;
            // A wide flat facet beside a finely faceted curve that starts at its edge (a plate's
            // top at a tangent fillet) would read the fillet's turn as its own bend: the width
            // that bends is taken as at most five times the neighbour's (an irregular mesh of
            // one curve, as around a hole, stays well within that).
            double const width = std::min(own[1] - own[0], 5.0 * (next[1] - next[0]));
            sagitta[t] = std::max(sagitta[t], turn / apart * width * width / 8.0);
        }
    }
    std::vector<double> of_facet(mesh.triangles.size(), 0.0);
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
        int const root = Root(facet, static_cast<int>(t));
        of_facet[root] = std::max(of_facet[root], sagitta[t]);
    }
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t)
        sagitta[t] = of_facet[Root(facet, static_cast<int>(t))];
    return sagitta;
}

// The corners, the sides' middles and the centre of triangle `t`.
std::array<Vec3, 7> SamplePoints(PartMesh const& mesh, int t) {
    auto const& c = mesh.triangles[t];
    Vec3 const& a = mesh.nodes[c[0]];
    Vec3 const& b = mesh.nodes[c[1]];
    Vec3 const& d = mesh.nodes[c[2]];
    return {a, b, d, 0.5 * (a + b), 0.5 * (b + d), 0.5 * (d + a), (1.0 / 3.0) * (a + b + d)};
}

double DistanceToTriangle(PartMesh const& mesh, int t, Vec3 const& p) {
    auto const& c = mesh.triangles[t];
    Vec3 const d =
        ClosestPointOnTriangle(p, mesh.nodes[c[0]], mesh.nodes[c[1]], mesh.nodes[c[2]]) - p;
    return std::sqrt(Dot(d, d));
}

}  // namespace

SurfacesOnBodies LeaveOutSurfacesOnBodies(PartMesh const& mesh, EdgeTable const& edges,
                                          Shells const& shells, double diagonal,
                                          double feature_angle_deg) {
    SurfacesOnBodies result;
    int const count = shells.count();
    if (count < 2 ||
        std::all_of(shells.closed.begin(), shells.closed.end(), [](char c) { return c != 0; }))
        return result;
    double const tol = 1e-9 * diagonal;
    double const plane_tol = 1e-7 * diagonal;
    double const rounding = 1e-6 * diagonal;
    int const n = static_cast<int>(mesh.triangles.size());

    std::vector<Box> shell_boxes(count);
    for (int t = 0; t < n; ++t)
        shell_boxes[shells.shell_of_triangle[t]].Add(TriangleBox(mesh, t));
    // A first look with a pad of a thousandth of the part: shells whose boxes lie farther apart
    // are taken to lie apart whatever their facets' sagittas; the pad of the triangles that pass
    // follows from the sagittas.
    std::vector<std::vector<int>> overlapping = OverlappingShells(shell_boxes, 1e-3 * diagonal);
    std::vector<char> wanted(count, 0);
    for (int s = 0; s < count; ++s)
        wanted[s] = overlapping[s].empty() ? 0 : 1;
    std::vector<char> const sealed = SealedShells(mesh, shells, wanted);
    // Open shells beside a closed body and closed bodies beside an open shell.
    std::vector<char> taking(count, 0);
    bool any = false;
    for (int s = 0; s < count; ++s) {
        if (wanted[s] == 0) continue;
        for (int o : overlapping[s])
            taking[s] = taking[s] != 0 || (sealed[o] != 0) != (sealed[s] != 0) ? 1 : 0;
        any = any || (taking[s] != 0 && sealed[s] == 0);
    }
    if (!any) return result;
    std::vector<double> const sagitta =
        FacetSagittas(mesh, edges, taking, shells, feature_angle_deg);
    double const pad = 2.0 * *std::max_element(sagitta.begin(), sagitta.end()) + rounding;

    std::vector<int> candidates;
    std::vector<int> in_winding;
    for (int t = 0; t < n; ++t) {
        int const s = shells.shell_of_triangle[t];
        if (taking[s] == 0) continue;
        if (sealed[s] != 0) in_winding.push_back(t);
        Box const box = TriangleBox(mesh, t);
        for (int o : overlapping[s]) {
            if (taking[o] == 0 || (sealed[o] != 0) == (sealed[s] != 0)) continue;
            if (!Overlap(box, shell_boxes[o], pad)) continue;
            candidates.push_back(t);
            break;
        }
    }
    // Boxes grown by their own sagitta meet where the two triangles may lie within the sum.
    Partners const partners =
        CandidatePairs(mesh, shells, candidates, rounding, 1e3 * plane_tol, &sagitta);
    auto is_open = [&](int t) { return sealed[shells.shell_of_triangle[t]] == 0; };
    std::vector<char> candidate(n, 0);
    for (int t : candidates)
        candidate[t] = 1;
    // Whether `p`, on open triangle `o`, lies within the deviation of a closed partner's surface.
    auto near_body = [&](int o, Vec3 const& p) {
        for (int i = partners.first[o]; i < partners.first[o + 1]; ++i) {
            int const c = partners.of[i];
            if (is_open(c)) continue;
            if (DistanceToTriangle(mesh, c, p) <= sagitta[o] + sagitta[c] + rounding) return true;
        }
        return false;
    };

    // The closed bodies' facets that lie on an open shell, and so the outline of where it lies
    // on them.
    std::vector<char> on_open(n, 0);
    for (int c : candidates) {
        if (is_open(c)) continue;
        bool all = true;
        for (Vec3 const& p : SamplePoints(mesh, c)) {
            bool near = false;
            for (int i = partners.first[c]; i < partners.first[c + 1] && !near; ++i) {
                int const o = partners.of[i];
                near = is_open(o) &&
                       DistanceToTriangle(mesh, o, p) <= sagitta[o] + sagitta[c] + rounding;
            }
            all = all && near;
            if (!all) break;
        }
        on_open[c] = all ? 1 : 0;
    }

    std::optional<WindingScene> winding;
    PartMesh out;
    out.nodes = mesh.nodes;
    out.group_names = mesh.group_names;
    bool const grouped = !mesh.triangle_group.empty();
    JoinedNodes joined{out, 4.0 * tol};
    std::vector<char> cut_open(n, 0);
    std::vector<char> shell_touched(count, 0);
    auto emit = [&](std::array<int, 3> const& c, int from) {
        out.triangles.push_back(c);
        if (grouped) out.triangle_group.push_back(mesh.triangle_group[from]);
    };
    std::vector<Segment2> segments;
    for (int t = 0; t < n; ++t) {
        // A triangle with no closed partner may still lie wholly inside a body's material.
        if (!is_open(t) || candidate[t] == 0) {
            emit(mesh.triangles[t], t);
            continue;
        }
        if (!winding) winding.emplace(mesh, in_winding);
        PlaneFrame const frame = FrameOf(mesh, t);
        segments.clear();
        for (int i = partners.first[t]; i < partners.first[t + 1]; ++i) {
            int const c = partners.of[i];
            if (is_open(c)) continue;
            if (on_open[c] == 0) {
                bool coplanar = false;
                std::vector<Segment2> const of =
                    PartnerSegments(mesh, frame, t, c, plane_tol, coplanar);
                segments.insert(segments.end(), of.begin(), of.end());
                continue;
            }
            double const near_plane = sagitta[t] + sagitta[c] + rounding;
            for (int k = 0; k < 3; ++k) {
                int const twin = edges.twin[3 * c + k];
                if (twin >= 0 && on_open[twin / 3] != 0) continue;
                Vec3 const& a = mesh.nodes[mesh.triangles[c][k]];
                Vec3 const& b = mesh.nodes[mesh.triangles[c][(k + 1) % 3]];
                // Only the stretch of the edge that lies within the deviation of the plane: a
                // wide facet's edge leaves a narrow one's plane beyond its sides.
                double const da = Dot(a - frame.origin, frame.normal);
                double const db = Dot(b - frame.origin, frame.normal);
                double from = 0.0, to = 1.0;
                if (da != db) {
                    double const u = (near_plane - da) / (db - da);
                    double const v = (-near_plane - da) / (db - da);
                    from = std::max(0.0, std::min(u, v));
                    to = std::min(1.0, std::max(u, v));
                } else if (std::abs(da) > near_plane) {
                    continue;
                }
                if (!(from < to)) continue;
                Point2 const p = frame.To2(a + from * (b - a)), q = frame.To2(a + to * (b - a));
                segments.push_back({p, q, frame.To3(p), frame.To3(q)});
            }
        }
        CutTriangle const cut = CutAlong(mesh, frame, t, segments, tol);
        RegionCentres const centres = CentresOfRegions(cut);
        std::vector<char> keep(cut.regions, 1);
        for (int r = 0; r < cut.regions; ++r) {
            if (centres.has[r] == 0) continue;
            Vec3 const at = frame.To3(centres.centre[r]);
            keep[r] = near_body(t, at) || winding->At(at) > 0 ? 0 : 1;
        }
        int const kept = static_cast<int>(std::count(keep.begin(), keep.end(), 1));
        if (kept == cut.regions) {
            emit(mesh.triangles[t], t);
            continue;
        }
        shell_touched[shells.shell_of_triangle[t]] = 1;
        if (kept == 0) {
            ++result.left_out;
            continue;
        }
        ++result.split;
        cut_open[t] = 1;
        // Of the open shells' nodes only: a piece that took a body's node would share the body's
        // edge, which would then no longer be closed.
        KnowCutNodes(mesh, t, partners, is_open, joined);
        EmitKeptPieces(mesh, t, cut, keep, joined, emit);
    }
    for (char s : shell_touched)
        result.shells += s;
    result.changed = result.left_out > 0 || result.split > 0;
    if (!result.changed) return result;
    // The split triangles' pieces end their neighbours' edges at new nodes.
    SealCutPieces(out, mesh, cut_open, tol);
    result.mesh = std::move(out);
    return result;
}

UnsealedEdges FindUnsealedEdges(PartMesh const& mesh, EdgeTable const& edges) {
    std::vector<std::pair<std::uint64_t, std::array<Vec3, 2>>> halves;
    for (std::size_t h = 0; h < edges.twin.size(); ++h) {
        if (edges.twin[h] >= 0) continue;
        auto const& c = mesh.triangles[h / 3];
        int const a = c[h % 3], b = c[(h + 1) % 3];
        std::array<Vec3, 2> ends{mesh.nodes[a], mesh.nodes[b]};
        if (ends[1] < ends[0]) std::swap(ends[0], ends[1]);
        halves.push_back({EdgeKey(a, b), ends});
    }
    std::sort(halves.begin(), halves.end(),
              [](auto const& x, auto const& y) { return x.first < y.first; });
    UnsealedEdges unsealed;
    for (std::size_t i = 0; i < halves.size();) {
        std::size_t j = i;
        while (j < halves.size() && halves[j].first == halves[i].first)
            ++j;
        (j - i == 1 ? unsealed.open : unsealed.non_manifold).push_back(halves[i].second);
        i = j;
    }
    std::sort(unsealed.open.begin(), unsealed.open.end());
    std::sort(unsealed.non_manifold.begin(), unsealed.non_manifold.end());
    return unsealed;
}

EdgesMade UnsealedEdgesMade(UnsealedEdges const& file, UnsealedEdges const& after) {
    auto of_file = [&](std::array<Vec3, 2> const& e) {
        return std::binary_search(file.open.begin(), file.open.end(), e) ||
               std::binary_search(file.non_manifold.begin(), file.non_manifold.end(), e);
    };
    EdgesMade made;
    for (auto const& e : after.open)
        made.open += of_file(e) ? 0 : 1;
    for (auto const& e : after.non_manifold)
        made.non_manifold += of_file(e) ? 0 : 1;
    return made;
}

}  // namespace vorn_analysis
