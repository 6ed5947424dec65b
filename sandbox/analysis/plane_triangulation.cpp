// A constrained triangulation of one triangle: points inserted by splitting the triangle or the
// side they lie on, enforced sides brought in by flipping the edges that cross them, the other
// edges flipped towards Delaunay.
#include "plane_triangulation.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>

namespace vorn_analysis {

// Triangles are kept counter-clockwise from here on: the signs of SideOf and the directed edges
// both rest on it. The first one registers 0->1, 1->2 and 2->0 but none of their reverses, which
// is how a rim side is recognised.
PlaneTriangulation::PlaneTriangulation(std::array<PlanePoint, 3> const& corners, double tol)
    : tol_(tol), points_(corners.begin(), corners.end()) {
    Add({0, 1, 2});
}

// The same key for both directions: (1, 2) and (2, 1) both give 1 in the upper half and 2 in the
// lower. Indices must not be negative.
std::uint64_t PlaneTriangulation::Key(int a, int b) {
    auto const low = static_cast<std::uint64_t>(std::min(a, b));
    auto const high = static_cast<std::uint64_t>(std::max(a, b));
    return (low << 32) | high;
}

// The cross product divided by the side's length is a signed distance, so it compares directly
// with `tol_`. For a = (0, 0), b = (2, 0), p = (1, 3) it is 6 / 2 = 3.
double PlaneTriangulation::SideOf(PlanePoint const& p, int a, int b) const {
    PlanePoint const& x = points_[a];
    PlanePoint const& y = points_[b];
    double const du = y.u - x.u, dv = y.v - x.v;
    double const length = std::hypot(du, dv);
    if (length == 0.0) return 0.0;
    return (du * (p.v - x.v) - dv * (p.u - x.u)) / length;
}

// Both tests are needed: with a = (0, 0), b = (2, 0), the edge from (3, 1) to (3, -1) has its ends
// on opposite sides of the line a-b, yet passes beyond b. Edges that share an end or only touch
// within `tol_` do not cross.
bool PlaneTriangulation::Crosses(int c, int d, int a, int b) const {
    if (c == a || c == b || d == a || d == b) return false;
    double const sc = SideOf(points_[c], a, b), sd = SideOf(points_[d], a, b);
    double const sa = SideOf(points_[a], c, d), sb = SideOf(points_[b], c, d);
    bool const apart = (sc > tol_ && sd < -tol_) || (sc < -tol_ && sd > tol_);
    bool const across = (sa > tol_ && sb < -tol_) || (sa < -tol_ && sb > tol_);
    return apart && across;
}

void PlaneTriangulation::Set(int t, std::array<int, 3> const& corners) {
    for (int k = 0; k < 3; ++k) {
        auto const found = triangle_of_edge_.find({triangles_[t][k], triangles_[t][(k + 1) % 3]});
        // Only entries that still name `t` go, so an edge that another triangle has taken over
        // keeps its owner.
        if (found != triangle_of_edge_.end() && found->second == t) triangle_of_edge_.erase(found);
    }
    triangles_[t] = corners;
    for (int k = 0; k < 3; ++k)
        triangle_of_edge_[{corners[k], corners[(k + 1) % 3]}] = t;
}

int PlaneTriangulation::Add(std::array<int, 3> const& corners) {
    int const t = static_cast<int>(triangles_.size());
    triangles_.push_back(corners);
    for (int k = 0; k < 3; ++k)
        triangle_of_edge_[{corners[k], corners[(k + 1) % 3]}] = t;
    return t;
}

// Neighbours run their common edge in opposite directions, so the reversed edge finds the other
// triangle; on the rim there is none.
int PlaneTriangulation::Across(int a, int b) const {
    auto const found = triangle_of_edge_.find({b, a});
    return found == triangle_of_edge_.end() ? -1 : found->second;
}

namespace {

int ThirdOf(std::array<int, 3> const& t, int a, int b) {
    for (int n : t) {
        if (n != a && n != b) return n;
    }
    return -1;
}

}  // namespace

int PlaneTriangulation::Insert(PlanePoint const& p) {
    for (std::size_t i = 0; i < points_.size(); ++i) {
        // Returning the known index keeps `points_` unchanged, and CutAlong relies on that: it
        // records a place in space only when the index is new.
        if (std::hypot(points_[i].u - p.u, points_[i].v - p.v) <= tol_) return static_cast<int>(i);
    }
    int best = -1;
    double best_least = -std::numeric_limits<double>::max();
    for (std::size_t t = 0; t < triangles_.size(); ++t) {
        auto const& c = triangles_[t];
        // The least of the three signed distances is negative outside a triangle, so the greatest
        // such value picks the triangle that holds `p`, or the one it misses by least.
        double const least =
            std::min({SideOf(p, c[0], c[1]), SideOf(p, c[1], c[2]), SideOf(p, c[2], c[0])});
        if (least > best_least) {
            best_least = least;
            best = static_cast<int>(t);
        }
    }
    if (best < 0 || best_least < -tol_) return -1;
    int const index = static_cast<int>(points_.size());
    points_.push_back(p);
    // A copy, because Set overwrites this triangle and Add may move the whole vector.
    std::array<int, 3> const c = triangles_[best];
    int side = 0;
    double nearest = std::numeric_limits<double>::max();
    for (int k = 0; k < 3; ++k) {
        double const d = SideOf(p, c[k], c[(k + 1) % 3]);
        if (d < nearest) {
            nearest = d;
            side = k;
        }
    }
    if (nearest > tol_) {
        Set(best, {c[0], c[1], index});
        Add({c[1], c[2], index});
        Add({c[2], c[0], index});
        return index;
    }
    // On a side: that side's two triangles (one on the triangle's rim) are split in two each.
    int const a = c[side], b = c[(side + 1) % 3], x = c[(side + 2) % 3];
    int const other = Across(a, b);
    Set(best, {a, index, x});
    Add({index, b, x});
    if (other >= 0) {
        int const y = ThirdOf(triangles_[other], a, b);
        Set(other, {b, index, y});
        Add({index, a, y});
    }
    // An enforced side that is split hands its enforcement to both halves; otherwise Regions would
    // leak through it.
    if (enforced_.erase(Key(a, b)) != 0) {
        enforced_.insert(Key(a, index));
        enforced_.insert(Key(index, b));
    }
    return index;
}

bool PlaneTriangulation::Flip(int c, int d, int& x, int& y) {
    auto found = triangle_of_edge_.find({c, d});
    if (found == triangle_of_edge_.end()) return false;
    int const t1 = found->second;
    int const t2 = Across(c, d);
    if (t2 < 0) return false;
    x = ThirdOf(triangles_[t1], c, d);
    y = ThirdOf(triangles_[t2], c, d);
    // The quad c, y, d, x must be strictly convex for its other diagonal to lie inside it.
    double const sc = SideOf(points_[c], x, y), sd = SideOf(points_[d], x, y);
    // With c = (0, 0), d = (2, 0), x = (1, 1), y = (1, -1) the distances are -1 and 1, and the
    // edge flips. With d = (0.5, 0) they are -1 and -0.5: the quad is dented at d, and nothing
    // changes.
    if (!((sc > tol_ && sd < -tol_) || (sc < -tol_ && sd > tol_))) return false;
    // All six old entries go before any new one is written: d->x passes from t1 to t2 and c->y
    // from t2 to t1, so erasing and writing in one loop could delete a fresh entry.
    for (int t : {t1, t2}) {
        for (int k = 0; k < 3; ++k)
            triangle_of_edge_.erase({triangles_[t][k], triangles_[t][(k + 1) % 3]});
    }
    triangles_[t1] = {x, c, y};
    triangles_[t2] = {y, d, x};
    for (int t : {t1, t2}) {
        for (int k = 0; k < 3; ++k)
            triangle_of_edge_[{triangles_[t][k], triangles_[t][(k + 1) % 3]}] = t;
    }
    return true;
}

// These flips do not consult `enforced_`, which is why the caller must first split sides where
// they cross.
bool PlaneTriangulation::Enforce(int a, int b) {
    if (a == b || a < 0 || b < 0) return false;
    if (triangle_of_edge_.count({a, b}) != 0 || triangle_of_edge_.count({b, a}) != 0) {
        enforced_.insert(Key(a, b));
        return true;
    }
    std::deque<std::pair<int, int>> crossing;
    for (auto const& [edge, t] : triangle_of_edge_) {
        // An inner edge is in the map in both directions; taking the ascending one queues it once.
        if (edge.first < edge.second && Crosses(edge.first, edge.second, a, b))
            crossing.push_back(edge);
    }
    // Each flip that keeps an edge crossing sends it to the back: with no point on the side,
    // some edge always has a convex quad, and the crossings run out (Sloan's recovery).
    std::size_t guard = 0;
    // Three crossings give 64 * 4 * 4 = 1024, so a side that cannot be brought in ends the loop
    // instead of cycling its edges for ever.
    std::size_t const limit = 64 * (crossing.size() + 1) * (crossing.size() + 1);
    while (!crossing.empty() && ++guard < limit) {
        auto const [c, d] = crossing.front();
        crossing.pop_front();
        int x = -1, y = -1;
        if (!Flip(c, d, x, y) && !Flip(d, c, x, y)) {
            crossing.push_back({c, d});
            continue;
        }
        if (Crosses(x, y, a, b)) crossing.push_back({x, y});
    }
    bool const made = triangle_of_edge_.count({a, b}) != 0 || triangle_of_edge_.count({b, a}) != 0;
    if (made) enforced_.insert(Key(a, b));
    return made;
}

void PlaneTriangulation::MakeDelaunay() {
    // Whether `d` lies inside the circle through the counter-clockwise a, b, c, by more than
    // rounding.
    auto inside = [&](int a, int b, int c, int d) {
        double m[3][3];
        double scale = 0.0;
        int const abc[3] = {a, b, c};
        for (int r = 0; r < 3; ++r) {
            double const du = points_[abc[r]].u - points_[d].u;
            double const dv = points_[abc[r]].v - points_[d].v;
            m[r][0] = du;
            m[r][1] = dv;
            m[r][2] = du * du + dv * dv;
            scale = std::max(scale, m[r][2]);
        }
        double const det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
        // Both sides grow with the fourth power of length, so the test does not depend on the
        // part's size. Four corners of a square give 0 and stay as they are, rather than flipping
        // back and forth.
        return det > 1e-9 * scale * scale;
    };
    std::size_t const passes = 4 * triangles_.size() + 8;
    for (std::size_t pass = 0; pass < passes; ++pass) {
        bool flipped = false;
        for (std::size_t t = 0; t < triangles_.size(); ++t) {
            for (int k = 0; k < 3; ++k) {
                std::array<int, 3> const c = triangles_[t];
                int const a = c[k], b = c[(k + 1) % 3], x = c[(k + 2) % 3];
                // Each inner edge is tested once per pass, from the triangle that runs it upwards.
                if (a > b || Enforced(a, b)) continue;
                int const other = Across(a, b);
                if (other < 0) continue;
                int const y = ThirdOf(triangles_[other], a, b);
                int p = -1, q = -1;
                if (inside(a, b, x, y) && Flip(a, b, p, q)) {
                    flipped = true;
                    // Triangle `t` has new corners now; its new edges wait for the next pass.
                    break;
                }
            }
        }
        if (!flipped) break;
    }
}

// A flood fill stopped by enforced edges. One that ends inside the triangle separates nothing, as
// the fill goes round its end. The result follows the order of `triangles_`, so a later Insert or
// flip makes it stale.
std::vector<int> PlaneTriangulation::Regions(int& count) const {
    std::vector<int> region(triangles_.size(), -1);
    std::vector<int> stack;
    count = 0;
    for (std::size_t seed = 0; seed < triangles_.size(); ++seed) {
        if (region[seed] >= 0) continue;
        region[seed] = count;
        stack.push_back(static_cast<int>(seed));
        while (!stack.empty()) {
            int const t = stack.back();
            stack.pop_back();
            for (int k = 0; k < 3; ++k) {
                int const a = triangles_[t][k], b = triangles_[t][(k + 1) % 3];
                if (Enforced(a, b)) continue;
                int const u = Across(a, b);
                if (u < 0 || region[u] >= 0) continue;
                // Marked when pushed, so that no triangle enters the stack twice.
                region[u] = count;
                stack.push_back(u);
            }
        }
        ++count;
    }
    return region;
}

}  // namespace vorn_analysis
