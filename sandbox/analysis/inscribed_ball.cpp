// The inscribed balls: where each entry's balls touch its face, how far each grows, and which of
// them reach each node.
#include "inscribed_ball.h"

#include "ball_grids.h"
#include "closest_point.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

namespace vorn_analysis {
namespace {

// At the node, and three along the corner's bisector.
constexpr int kPlacedBalls = 4;
constexpr int kSlideRounds = 4;
// Twelve: the family of balls tangent to a face and two sides spans [r, 4 r], and six halvings
// left a ball in a face's corner up to 5 % short of the wall (a 4 mm side face of 3.75 mm cells
// read 3.93 to 3.97 at its corners); twelve leave it under a tenth of a percent.
constexpr int kHalvings = 12;
// Concave sides of a face's rim at a node that get balls of the face across, and balls on each.
constexpr int kConcaveSides = 2;
constexpr int kBallsPerSide = 2;
constexpr int kRimBalls = kConcaveSides * kBallsPerSide;
// The placed balls, the largest ball slid from them, that ball moved back towards the node, the
// largest moved off a facet's side, the largest slid along the stoppers' exact planes and the
// balls of the faces across the rim.
constexpr int kBallsPerEntry = kPlacedBalls + 4 + kRimBalls;
constexpr int kMostShrinkSteps = 24;
// A shrink bounded by a point found before starts this much above the bound, so that its first
// query meets the surface inside the ball and the ball ends on the point nearest its centre, as
// when it shrinks from the ray's length; started on the bound itself the ball kept the remembered
// point as its blocker, a point it only grazes, and the slide from it took other ways (a plate's
// edge under a block read 1.989 of 2).
constexpr double kAboveKnown = 1.01;
// Entries a worker takes at a time while growing the balls: a face's rim takes ten times the
// queries of its inside and its entries come one after another, so that the default chunks left
// most workers idle beside the few that took the rim.
constexpr std::size_t kEntriesTaken = 16;
// Triangle corners from which the entries' and the nodes' corners are grouped on two threads at
// once (below, a few tenths of a millisecond each, about what waking a thread takes).
constexpr std::size_t kLeastCornersBesideEachOther = std::size_t{1} << 16;
// A face corner sharper than this (sine of its half angle) gets its balls no farther out.
constexpr double kLeastHalfSine = 0.05;
// A slid ball larger than the one it slid from by less than this share has not grown.
constexpr double kGrown = 1e-6;
// A stopper's nearest point within 10 degrees of the direction to the ball's centre is its wall.
constexpr double kSameWall = 0.985;
// A stopper whose direction is within 10 degrees of right angles to an edge runs along it.
constexpr double kAlongEdge = 0.174;
// A ball whose stopper lies within 2.6 degrees of its normal is stopped straight across.
constexpr double kStraightAcross = 0.999;

double Length(Vec3 const& v) {
    return std::sqrt(Dot(v, v));
}

// Angle at `v` of the triangle corner between the sides to `p` and `q`.
double CornerAngle(Vec3 const& v, Vec3 const& p, Vec3 const& q) {
    Vec3 const a = p - v, b = q - v;
    return std::atan2(Length(Cross(a, b)), Dot(a, b));
}

// The triangle corner `corner` of triangle `t` as its node and the next two counter-clockwise.
struct Corner {
    int t;
    int v, p, q;
};

Corner CornerOf(PartMesh const& mesh, std::pair<int, int> const& c) {
    auto const& n = mesh.triangles[c.first];
    return {c.first, n[c.second], n[(c.second + 1) % 3], n[(c.second + 2) % 3]};
}

// The triangles of a fan in order round the node from the rim side that has no triangle before
// it; empty when the fan is closed or not one simple strip.
std::vector<Corner> OpenFan(std::vector<Corner> const& fan) {
    int start = -1;
    for (std::size_t i = 0; i < fan.size(); ++i) {
        bool const follows =
            std::any_of(fan.begin(), fan.end(), [&](Corner const& c) { return c.q == fan[i].p; });
        if (follows) continue;
        if (start >= 0) return {};  // two rims: not one strip
        start = static_cast<int>(i);
    }
    if (start < 0) return {};
    std::vector<Corner> ordered;
    ordered.reserve(fan.size());
    ordered.push_back(fan[start]);
    while (ordered.size() < fan.size()) {
        auto next = std::find_if(fan.begin(), fan.end(),
                                 [&](Corner const& c) { return c.p == ordered.back().q; });
        if (next == fan.end()) return {};
        ordered.push_back(*next);
    }
    return ordered;
}

// Direction at angle `phi` from the side v->p towards v->q, in the corner's plane, and the
// distance along it to the triangle's far side.
void InCorner(PartMesh const& mesh, Corner const& c, double phi, Vec3& direction, double& exit) {
    Vec3 const& v = mesh.nodes[c.v];
    Vec3 const a = mesh.nodes[c.p] - v, b = mesh.nodes[c.q] - v;
    Vec3 const u = Normalised(a);
    Vec3 const w = Normalised(b - Dot(b, u) * u);
    direction = std::cos(phi) * u + std::sin(phi) * w;
    // In the corner's own coordinates: a = (|a|, 0), b = (b.u, b.w); where v + t d meets a-b.
    double const ax = Length(a), bx = Dot(b, u), by = Dot(b, w);
    double const ex = bx - ax, ey = by;
    double const across = std::cos(phi) * ey - std::sin(phi) * ex;
    exit = across > 0.0 ? (ax * ey) / across : 0.0;
}

// Angle at the node between triangle corner `c` and the fan's triangle across its side to `side`
// (0 when no triangle of the fan lies across it: the face's rim).
double FacetAngleAcross(PartMesh const& mesh, std::vector<Corner> const& fan, Corner const& c,
                        int side) {
    for (Corner const& d : fan) {
        if (d.t == c.t || (d.p != side && d.q != side)) continue;
        double const cosine =
            Dot(Normalised(AreaNormal(mesh, c.t)), Normalised(AreaNormal(mesh, d.t)));
        return std::acos(std::max(-1.0, std::min(1.0, cosine)));
    }
    return 0.0;
}

// `phi` moved off the sides of corner `c` that it shares with the node's other facets. A ball
// tangent to a facet along the facet's own normal crosses the neighbouring facet beyond a side
// (on a convex faceted wall it tilts towards the ball by the facet angle theta) unless it touches
// at least r tan(theta / 2) from that side, and a touch point on the side itself shrinks the ball
// by half at every step. The bisector of a rim node's corner runs along such a side wherever the
// face is meshed in strips (a CAD cylinder's long triangles from rim to rim): at the foot of a
// bottle's neck every ball there shrank to a quarter of the wall and the node read 0.15 of 0.6.
// Kept at an angle of atan(2 tan(theta / 2)) from each side, the touch point a distance d from the
// node clears the neighbour for balls of radius up to about 2 d, which reach the node; in a corner
// too narrow for both, the point shares it in their proportion.
double ClearOfFacetSides(PartMesh const& mesh, std::vector<Corner> const& fan, Corner const& c,
                         double phi) {
    double const angle = CornerAngle(mesh.nodes[c.v], mesh.nodes[c.p], mesh.nodes[c.q]);
    auto clearance = [&](int side) {
        return std::atan(2.0 * std::tan(0.5 * FacetAngleAcross(mesh, fan, c, side)));
    };
    double const from_p = clearance(c.p), from_q = clearance(c.q);
    if (from_p + from_q >= angle) return angle * from_p / std::max(from_p + from_q, 1e-300);
    return std::max(from_p, std::min(angle - from_q, phi));
}

struct BallScratch {
    long long queries = 0;
    long long rays = 0;
    long long bounded = 0;  // balls that something stopped within the greatest thickness
};

// The balls an entry grew at its placed touch points, so that a placement met again takes the
// radius its ball reached instead of growing the same ball once more: moved off no facet's side
// (wherever the facets round a rim node lie in one plane, as on every flat face), the placements
// off the sides are those on the bisector, a fifth of the `sphere` method's queries on a plate.
// Only a placement equal bit for bit is taken, so the radius is the one the ball would reach.
class GrownPlacements {
public:
    void Add(Vec3 const& touch, Vec3 const& inward, double radius) {
        if (count_ < kPlacedBalls) grown_[count_++] = {touch, inward, radius};
    }
    bool Find(Vec3 const& touch, Vec3 const& inward, double& radius) const {
        for (int i = 0; i < count_; ++i) {
            if (std::memcmp(&grown_[i].touch, &touch, sizeof touch) != 0 ||
                std::memcmp(&grown_[i].inward, &inward, sizeof inward) != 0)
                continue;
            radius = grown_[i].radius;
            return true;
        }
        return false;
    }

private:
    struct Grown {
        Vec3 touch, inward;
        double radius;
    };
    std::array<Grown, kPlacedBalls> grown_{};
    int count_ = 0;
};

// The triangle corners (triangle, corner 0-2) of `corner_count` corners c = 3 t + k grouped by
// `group_of(c)` in [0, `groups`), group g's from `start[g]` to `start[g + 1]`, in triangle order.
template <class GroupOf>
EntryCorners GroupCorners(std::size_t groups, std::size_t corner_count, GroupOf const& group_of) {
    EntryCorners out;
    out.start.assign(groups + 1, 0);
    for (std::size_t c = 0; c < corner_count; ++c)
        ++out.start[group_of(c) + 1];
    for (std::size_t g = 0; g < groups; ++g)
        out.start[g + 1] += out.start[g];
    out.corners.resize(corner_count);
    std::vector<int> fill(out.start.begin(), out.start.end() - 1);
    for (std::size_t c = 0; c < corner_count; ++c)
        out.corners[fill[group_of(c)]++] = {static_cast<int>(c / 3), static_cast<int>(c % 3)};
    return out;
}

// Per node the triangle corners at it, node `n`'s from `start[n]` to `start[n + 1]`.
using NodeCorners = EntryCorners;

NodeCorners CornersOfNodes(PartMesh const& mesh) {
    return GroupCorners(mesh.nodes.size(), 3 * mesh.triangles.size(),
                        [&](std::size_t c) { return mesh.triangles[c / 3][c % 3]; });
}

// A concave side of an entry's rim at its node: its other end, and the inward normals of the
// entry's facet there and of the other face's facet across it.
struct ConcaveSide {
    Vec3 end;
    Vec3 own;
    Vec3 across;
};

// The sides of entry `e`'s rim at its node where the edge is concave (the other face turns out of
// the material, its facet's far corner on the outer side of the entry's facet); at most
// `kConcaveSides`. At such an edge a ball that touches the node with its centre anywhere in the
// wedge between the two facets' inward normals crosses neither facet, so the ball along the other
// facet's normal also touches the entry's face there.
int ConcaveSides(PartMesh const& mesh, FaceEntries const& entries, NodeCorners const& at_nodes,
                 EntryCorners const& corners, int e,
                 std::array<ConcaveSide, kConcaveSides>& sides) {
    int const node = entries.entries[e].node, face = entries.entries[e].face;
    std::vector<Corner> fan;
    for (int i = corners.start[e]; i < corners.start[e + 1]; ++i)
        fan.push_back(CornerOf(mesh, corners.corners[i]));
    int count = 0;
    for (Corner const& c : fan) {
        for (int side : {c.p, c.q}) {
            bool const inside = std::any_of(fan.begin(), fan.end(), [&](Corner const& d) {
                return d.t != c.t && (d.p == side || d.q == side);
            });
            if (inside) continue;
            Vec3 const out = Normalised(AreaNormal(mesh, c.t));
            for (int i = at_nodes.start[node]; i < at_nodes.start[node + 1]; ++i) {
                Corner const across = CornerOf(mesh, at_nodes.corners[i]);
                if (across.t == c.t || (across.p != side && across.q != side)) continue;
                std::size_t const at = 3 * static_cast<std::size_t>(across.t);
                if (entries.entries[entries.entry_of_corner[at + at_nodes.corners[i].second]]
                        .face == face)
                    continue;
                int const far = across.p == side ? across.q : across.p;
                Vec3 const to_far = Normalised(mesh.nodes[far] - mesh.nodes[node]);
                if (!(Dot(out, to_far) > 1e-9) || count == kConcaveSides) continue;
                sides[count++] = {mesh.nodes[side], -1.0 * out,
                                  Normalised(-1.0 * AreaNormal(mesh, across.t))};
            }
        }
    }
    return count;
}

}  // namespace

EntryCorners CornersOfEntries(FaceEntries const& entries) {
    return GroupCorners(entries.entries.size(), entries.entry_of_corner.size(),
                        [&](std::size_t c) { return entries.entry_of_corner[c]; });
}

BallTouch EntryBallTouch(PartMesh const& mesh, EntryCorners const& corners, int e, double distance,
                         double& spread, bool off_sides) {
    BallTouch touch;
    spread = 1.0;
    std::vector<Corner> fan;
    fan.reserve(static_cast<std::size_t>(corners.start[e + 1] - corners.start[e]));
    for (int i = corners.start[e]; i < corners.start[e + 1]; ++i)
        fan.push_back(CornerOf(mesh, corners.corners[i]));
    if (fan.empty()) return touch;
    Corner chosen = fan[0];
    double phi = 0.0;
    std::vector<Corner> const rim = OpenFan(fan);
    if (!rim.empty()) {
        std::vector<double> angles;
        angles.reserve(rim.size());
        double whole = 0.0;
        for (Corner const& c : rim) {
            angles.push_back(CornerAngle(mesh.nodes[c.v], mesh.nodes[c.p], mesh.nodes[c.q]));
            whole += angles.back();
        }
        double left = 0.5 * whole;
        std::size_t i = 0;
        while (i + 1 < rim.size() && left > angles[i]) {
            left -= angles[i];
            ++i;
        }
        chosen = rim[i];
        phi = std::min(left, angles[i]);
        spread = 1.0 / std::max(kLeastHalfSine, std::sin(0.5 * whole));
    } else {
        double widest = -1.0;
        for (Corner const& c : fan) {
            double const angle = CornerAngle(mesh.nodes[c.v], mesh.nodes[c.p], mesh.nodes[c.q]);
            if (angle > widest) {
                widest = angle;
                chosen = c;
            }
        }
        phi = 0.5 * widest;
    }
    // Moved sideways off a facet's side, not turned: the point stays as far from the rim, so
    // that a ball there still clears the rim's sides.
    double const clear = off_sides ? ClearOfFacetSides(mesh, fan, chosen, phi) : phi;
    Vec3 direction;
    double exit = 0.0;
    InCorner(mesh, chosen, clear, direction, exit);
    touch.room = 0.5 * exit;
    touch.triangle = chosen.t;
    touch.point =
        mesh.nodes[chosen.v] + std::min(distance / std::cos(clear - phi), touch.room) * direction;
    touch.inward = Normalised(-1.0 * AreaNormal(mesh, chosen.t));
    return touch;
}

namespace {

// Whether the surface holds the whole segment from the touch point to the centre of the ball, in
// one triangle: the nearest point to the centre is the centre itself and that point's triangle
// passes through the touch point (to a hundredth of the tolerance). Then every smaller ball's
// centre lies on that triangle too, and the shrinking iteration would only halve the ball, step
// after step, to under the tolerance: a touch point on the face's rim where the face across
// turns towards the ball (a slide put back onto a plate's side at its top edge), a dozen queries
// for no ball.
bool SurfaceThroughAxis(PartMesh const& mesh, PartScene::Nearest const& near, Vec3 const& touch,
                        double tolerance) {
    double const close = 0.01 * tolerance;
    if (!(near.distance <= close)) return false;
    auto const& t = mesh.triangles[near.triangle];
    Vec3 const off =
        ClosestPointOnTriangle(touch, mesh.nodes[t[0]], mesh.nodes[t[1]], mesh.nodes[t[2]]) - touch;
    return Dot(off, off) <= close * close;
}

}  // namespace

double ShrinkBall(PartScene const& scene, Vec3 const& touch, Vec3 const& inward, double max_radius,
                  double tolerance, long long& queries, Vec3* blocker, Vec3 const* known,
                  int known_count, double floor, PartMesh const* mesh, bool* clear) {
    if (clear != nullptr) *clear = false;
    // Beside a narrow face the ray crosses the part lengthwise and the iteration from its half
    // length only halves the ball at each step (six or seven queries down from 25 mm to a 3 mm
    // wall); a point that stopped a ball nearby bounds it far closer, at no query. From any start
    // at or above the largest empty ball the iteration ends on that ball to its tolerance, so the
    // radius moves only by that tolerance (more where the ball meets a wall at a grazing angle).
    double least = std::numeric_limits<double>::infinity();
    int bound_by = -1;
    for (int i = 0; i < known_count; ++i) {
        Vec3 const d = known[i] - touch;
        double const along = 2.0 * Dot(inward, d);
        if (!(along > 0.0)) continue;
        double const bound = kAboveKnown * Dot(d, d) / along;
        if (!(bound < least)) continue;
        least = bound;
        bound_by = i;
    }
    // A hit beyond twice that bound would not start the iteration, so the ray stops there (on a
    // part metres across it would otherwise cross the whole part at every shrink).
    double const reach = bound_by >= 0 && least < max_radius ? least * (1.0 + 1e-6) : max_radius;
    PartScene::Hit const first = scene.First(touch, inward, tolerance, 2.0 * reach);
    bool bounded = first.triangle >= 0;
    double radius = bounded ? std::min(max_radius, 0.5 * first.distance) : max_radius;
    if (blocker != nullptr) *blocker = touch + (2.0 * radius) * inward;
    if (bound_by >= 0 && least < radius) {
        radius = least;
        bounded = true;
        if (blocker != nullptr) *blocker = known[bound_by];
    }
    for (int step = 0; step < kMostShrinkSteps; ++step) {
        if (radius <= tolerance) return -1.0;
        Vec3 const centre = touch + radius * inward;
        ++queries;
        PartScene::Nearest const near = scene.NearestPoint(centre, radius - tolerance);
        if (near.triangle < 0) {
            if (clear != nullptr) *clear = true;
            break;
        }
        if (mesh != nullptr && SurfaceThroughAxis(*mesh, near, touch, tolerance)) return -1.0;
        Vec3 const d = near.point - touch;
        double const along = 2.0 * Dot(inward, d);
        if (!(along > 0.0)) break;
        double const next = Dot(d, d) / along;
        if (!(next < radius)) break;
        radius = next;
        bounded = true;
        if (blocker != nullptr) *blocker = near.point;
        // Every step's radius bounds the ball from above, so once it is under the floor the
        // caller's question is answered.
        if (radius < floor) return radius > tolerance ? radius : -1.0;
    }
    return bounded ? radius : -1.0;
}

namespace {

// The last few surface points that stopped an entry's balls, oldest first out.
class KnownPoints {
public:
    void Add(Vec3 const& p) {
        points_[next_] = p;
        next_ = (next_ + 1) % kKept;
        count_ = std::min(count_ + 1, kKept);
    }
    Vec3 const* points() const { return points_.data(); }
    int count() const { return count_; }

private:
    static constexpr int kKept = 4;
    std::array<Vec3, kKept> points_{};
    int next_ = 0;
    int count_ = 0;
};

// A ball touching a point of a concave edge along one of its faces' normals, and the direction
// from its centre to the point that stopped it.
struct EdgeBall {
    double radius = -1.0;
    Vec3 stopper{};
};

EdgeBall GrowEdgeBall(PartScene const& scene, Vec3 const& at, Vec3 const& inward, double max_radius,
                      double tolerance, KnownPoints const& known, BallScratch& scratch) {
    EdgeBall ball;
    Vec3 blocker;
    ++scratch.rays;
    ball.radius = ShrinkBall(scene, at, inward, max_radius, tolerance, scratch.queries, &blocker,
                             known.points(), known.count());
    if (!(ball.radius > 0.0)) return ball;
    ++scratch.bounded;
    ball.stopper = Normalised(blocker - (at + ball.radius * inward));
    return ball;
}

// Whether what stopped ball `ball`, grown along unit `inward`, lies straight across, within 10
// degrees of that normal (the wall opposite the face), not at a side (as the upper tread stops a
// riser's ball).
bool StoppedAcross(EdgeBall const& ball, Vec3 const& inward) {
    return Dot(ball.stopper, inward) > kSameWall;
}

// Whether ball `ball` at a point of a concave edge running along unit `edge` is held by a wall
// that runs along the edge, on the far side from the other face there (whose inward normal is
// `other`): its stopper at right angles to the edge within 10 degrees and not towards that face.
// A riser's own ball at its foot is held so by the upper tread, and the lower tread's ball by the
// wall opposite it or by the end of the ledge it tops; such a wall holds the same ball at every
// point of the edge, so the ball does not depend on where the mesh puts the edge's nodes. A ball
// held by a third face at the edge's end (the side of a body crossing a plate, stopped by its
// own bottom; a plate's top near its end face) is as large as its touch point is far from that
// corner, and is not.
bool HeldAlongTheEdge(EdgeBall const& ball, Vec3 const& edge, Vec3 const& other) {
    return std::abs(Dot(ball.stopper, edge)) < kAlongEdge && Dot(ball.stopper, other) <= 0.0;
}

// x of a x = b for a 4 x 4 `a` by elimination with partial pivoting; false when singular.
bool Solve4(double a[4][5], double x[4]) {
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::abs(a[r][col]) > std::abs(a[pivot][col])) pivot = r;
        if (std::abs(a[pivot][col]) < 1e-12) return false;
        for (int k = 0; k < 5; ++k)
            std::swap(a[col][k], a[pivot][k]);
        for (int r = 0; r < 4; ++r) {
            if (r == col) continue;
            double const f = a[r][col] / a[col][col];
            for (int k = col; k < 5; ++k)
                a[r][k] -= f * a[col][k];
        }
    }
    for (int r = 0; r < 4; ++r)
        x[r] = a[r][4] / a[r][r];
    return true;
}

// A plane through `at` with unit normal `normal` pointing into the ball; a `guide` plane holds
// the ball's centre instead of touching the ball.
struct Plane {
    Vec3 at;
    Vec3 normal;
    bool guide = false;
};

// The centre of the ball of radius `radius` tangent to the three planes; false for none.
bool CentreAt(std::array<Plane, 3> const& planes, double radius, Vec3& centre) {
    double a[4][5];
    for (int r = 0; r < 3; ++r) {
        Plane const& p = planes[r];
        for (int k = 0; k < 3; ++k)
            a[r][k] = p.normal[k];
        a[r][3] = p.guide ? 0.0 : -1.0;
        a[r][4] = Dot(p.at, p.normal);
    }
    a[3][0] = a[3][1] = a[3][2] = 0.0;
    a[3][3] = 1.0;
    a[3][4] = radius;
    double x[4];
    if (!Solve4(a, x)) return false;
    centre = {x[0], x[1], x[2]};
    return true;
}

// The centre and radius of the ball tangent to every plane of `planes` that is no guide and
// centred on the guides; false when there is none.
bool TangentToPlanes(std::array<Plane, 4> const& planes, Vec3& centre, double& radius) {
    double a[4][5];
    for (int r = 0; r < 4; ++r) {
        Plane const& p = planes[r];
        for (int k = 0; k < 3; ++k)
            a[r][k] = p.normal[k];
        a[r][3] = p.guide ? 0.0 : -1.0;
        a[r][4] = Dot(p.at, p.normal);
    }
    double x[4];
    if (!Solve4(a, x) || !(x[3] > 0.0)) return false;
    centre = {x[0], x[1], x[2]};
    radius = x[3];
    return true;
}

// The plane that stopped a ball at `blocker`, its normal into the ball. The direction from the
// blocker to the ball's centre is only as good as the shrinking's tolerance: a ball stops once no
// point is nearer than its radius less the tolerance, so the blocker may lie off the tangent point
// by about sqrt(2 tolerance / r) radians, 5 degrees for a ball of 0.06 mm in a part 73 mm across.
// Such a small ball is what the slide meets when it moves across a narrow face, and a wall tilted
// that much set the ball tangent to both sides of a 2 mm face 4 % short: the corner of a plate's
// side face read 1.935 wherever its triangles (a side face in slivers, a node on its edge) left
// the first ball in the corner rather than across the face. The point of the blocker's facet
// nearest the ball's centre is where the ball touches that facet, exactly: on a flat wall the
// foot of the perpendicular, on a curved wall of small facets a point on the facet's rim (the
// facet's plane itself, taken there, read a hundred nodes of a 0.6 mm bottle wall 0.51).
Vec3 StopperNormal(PartScene const& scene, PartMesh const& mesh, Vec3 const& blocker,
                   Vec3 const& centre, double tolerance, long long& queries) {
    Vec3 const towards = Normalised(centre - blocker);
    ++queries;
    PartScene::Nearest const near = scene.NearestPoint(blocker, tolerance);
    if (near.triangle < 0) return towards;
    auto const& c = mesh.triangles[near.triangle];
    Vec3 const foot =
        ClosestPointOnTriangle(centre, mesh.nodes[c[0]], mesh.nodes[c[1]], mesh.nodes[c[2]]);
    Vec3 const d = centre - foot;
    if (!(Dot(d, d) > 0.0)) return towards;
    Vec3 const touching = Normalised(d);
    return Dot(touching, towards) > kSameWall ? touching : towards;
}

// Whether `ball`, clear of the surface to the tolerance and stopped at its blocker straight
// across, would be found so with its stopper's plane taken through its facet's nearest point too
// (`StopperNormal`), without asking for that point. The blocker is a point of the surface (a ray's
// hit or a query's nearest point, to far under a millionth of the part's diagonal, a quarter of
// the tolerance), on the ball, and the facet's nearest point to the centre is no nearer than the
// radius less the tolerance: so that point lies within sqrt((r + tol / 4)^2 - (r - tol)^2) of the
// blocker's foot on the facet, and its direction from the centre within the angle of that, and
// of the quarter tolerance, of the blocker's. Where the blocker's direction is that much inside
// the straight-across cone, the facet's is inside it too.
bool StraightAcrossEither(TouchingBall const& ball, double tolerance) {
    double const r = ball.radius, off_facet = 0.25 * tolerance;
    if (!(r > 2.0 * tolerance)) return false;
    Vec3 const centre = ball.touch + r * ball.inward;
    double const cosine = std::abs(Dot(ball.inward, Normalised(centre - ball.blocker)));
    double const off = std::acos(std::min(1.0, cosine));
    double const far = r + off_facet, near = r - tolerance;
    double const slack = std::asin(std::min(1.0, std::sqrt(far * far - near * near) / near)) +
                         std::asin(std::min(1.0, off_facet / near));
    return off + slack + 1e-6 < std::acos(kStraightAcross);
}

}  // namespace

TouchingBall SlideBall(PartScene const& scene, PartMesh const& mesh, FaceEntries const& entries,
                       int face, TouchingBall const& from, double max_radius, double tolerance,
                       long long& queries, bool exact_stoppers) {
    TouchingBall best;
    auto stopper = [&](Vec3 const& blocker, Vec3 const& centre) {
        return exact_stoppers ? StopperNormal(scene, mesh, blocker, centre, tolerance, queries)
                              : Normalised(centre - blocker);
    };
    Vec3 const centre = from.touch + from.radius * from.inward;
    // A blocker straight across that the exact plane would leave straight across: nothing to ask.
    if (exact_stoppers && from.clear && from.radius < max_radius &&
        StraightAcrossEither(from, tolerance))
        return best;
    Vec3 const m1 = stopper(from.blocker, centre);
    double const cosine = Dot(from.inward, m1);
    // Blocked straight across (a parallel wall): no room to grow by moving along the face.
    if (cosine < -kStraightAcross || cosine > kStraightAcross) return best;
    auto onto_face = [&](Vec3 const& point, Vec3& on, Vec3& normal) {
        ++queries;
        PartScene::Nearest const near = scene.NearestPoint(point, 0.25 * from.radius);
        if (near.triangle < 0) return false;
        int const entry = entries.entry_of_corner[3 * static_cast<std::size_t>(near.triangle)];
        if (entries.entries[entry].face != face) return false;
        on = near.point;
        normal = Normalised(-1.0 * AreaNormal(mesh, near.triangle));
        return true;
    };
    // What stopped the balls of this slide so far, the latest ones, to start each shrink from.
    KnownPoints known;
    known.Add(from.blocker);
    // `decides`: the radius below which the caller does not care how small the ball is.
    auto grow = [&](Vec3 const& at, Vec3 const& inward, double decides = 0.0) {
        TouchingBall ball{at, inward, {}, -1.0};
        double const floor =
            decides > 0.0 ? std::min(decides, std::max(best.radius, from.radius * (1.0 + kGrown)))
                          : 0.0;
        ball.radius = ShrinkBall(scene, at, inward, max_radius, tolerance, queries, &ball.blocker,
                                 known.points(), known.count(), floor, &mesh, &ball.clear);
        if (ball.radius > 0.0) known.Add(ball.blocker);
        // A ball that moved farther than its own diameter would reach other nodes, not these.
        Vec3 const moved = at - from.touch;
        bool const near = Dot(moved, moved) <= 4.0 * ball.radius * ball.radius;
        // Only a ball that grew counts: one as large as `from` to rounding (the ball moved along
        // a side that still holds it, as in the corner of a block's side where the top holds it
        // too) would end the slide before the balls between the stoppers are tried.
        if (near && ball.radius > best.radius && ball.radius > from.radius * (1.0 + kGrown))
            best = ball;
        return ball;
    };
    // Along the bisector of the face's plane and the blocker's, the ball grows as it moves away.
    Vec3 const slide = (1.0 / (1.0 + cosine)) * (from.inward + m1);
    double const farther = std::min(max_radius, 2.0 * from.radius);
    Vec3 const moved = centre + (farther - from.radius) * slide - farther * from.inward;
    Vec3 q2, n2;
    if (!onto_face(moved, q2, n2)) return best;
    TouchingBall const second = grow(q2, n2);
    if (second.radius <= 0.0) return best;
    // Between the two, the ball that touches the face and both blockers.
    Vec3 const m2 = stopper(second.blocker, second.touch + second.radius * second.inward);
    if (Dot(m1, m2) > 0.999) return best;
    Vec3 const across = Normalised(Cross(from.inward, m1));
    Plane const face_plane{from.touch, from.inward}, first{from.blocker, m1},
        then{second.blocker, m2};
    auto try_planes = [&](Plane const& last) {
        Vec3 c;
        double r = 0.0;
        Vec3 q, n;
        if (!(TangentToPlanes({face_plane, first, then, last}, c, r) && r <= max_radius &&
              onto_face(c - r * from.inward, q, n)))
            return;
        TouchingBall const ball = grow(q, n);
        // Stopped short by a third side (in a face's corner, where the slide went away from one
        // side and the ball tangent to the face and both stoppers still meets the other): the
        // ball tangent to that side instead of the guide.
        if (!last.guide || !(ball.radius > 0.0) || ball.radius >= r * (1.0 - 1e-3)) return;
        Vec3 const stop = stopper(ball.blocker, ball.touch + ball.radius * ball.inward);
        if (TangentToPlanes({face_plane, first, then, Plane{ball.blocker, stop, false}}, c, r) &&
            r <= max_radius && onto_face(c - r * from.inward, q, n))
            grow(q, n, max_radius);
    };
    // Its centre kept in the plane the ball slid in (across a narrow face) ...
    if (Dot(across, across) > 0.0) try_planes({centre, across, true});
    // ... or against the wall across from the face as well (in a corner of three faces).
    PartScene::Hit const opposite =
        scene.First(from.touch, from.inward, tolerance, 2.0 * max_radius);
    if (opposite.triangle >= 0) {
        Vec3 const at = from.touch + opposite.distance * from.inward;
        Vec3 facing = Normalised({static_cast<double>(opposite.normal[0]),
                                  static_cast<double>(opposite.normal[1]),
                                  static_cast<double>(opposite.normal[2])});
        if (Dot(facing, from.inward) > 0.0) facing = -1.0 * facing;
        try_planes({at, facing, false});
    }
    if (best.radius > 0.0) return best;
    // The balls tangent to the face and both stoppers' planes, the largest of them that stays
    // empty, halving the interval (stopped by a point such as a concave corner beyond).
    double lo = from.radius, hi = std::min(max_radius, 4.0 * from.radius);
    for (int halving = 0; halving < kHalvings && hi > lo * (1.0 + 1e-4); ++halving) {
        double const rho = 0.5 * (lo + hi);
        Vec3 c, q, n;
        if (!CentreAt({face_plane, first, then}, rho, c)) break;
        if (!onto_face(c - rho * from.inward, q, n)) {
            hi = rho;
            continue;
        }
        TouchingBall const ball = grow(q, n, rho * (1.0 - 1e-3));
        (ball.radius >= rho * (1.0 - 1e-3) ? lo : hi) = rho;
    }
    if (best.radius > 0.0) return best;
    // Shorter steps uphill from the first stopper alone.
    for (double step : {0.5, 0.25, 0.125}) {
        double const r = std::min(max_radius, (1.0 + step) * from.radius);
        Vec3 q, n;
        if (!onto_face(centre + (r - from.radius) * slide - r * from.inward, q, n)) continue;
        grow(q, n, max_radius);
        if (best.radius > 0.0) break;
    }
    return best;
}

bool FlatInsideFace(PartMesh const& mesh, EntryCorners const& corners, int e) {
    std::vector<Corner> fan;
    fan.reserve(static_cast<std::size_t>(corners.start[e + 1] - corners.start[e]));
    for (int i = corners.start[e]; i < corners.start[e + 1]; ++i)
        fan.push_back(CornerOf(mesh, corners.corners[i]));
    if (fan.size() < 3 || !OpenFan(fan).empty()) return false;
    for (Corner const& c : fan) {
        if (std::none_of(fan.begin(), fan.end(), [&](Corner const& d) { return d.q == c.p; }))
            return false;  // not closed round the node
    }
    Vec3 const first = Normalised(AreaNormal(mesh, fan[0].t));
    for (Corner const& c : fan) {
        if (Dot(Normalised(AreaNormal(mesh, c.t)), first) < 1.0 - 1e-9) return false;
    }
    return true;
}

namespace {

// A slid ball that no longer reaches its own node: the slide moves a ball along the face as long
// as it grows, and once it is stopped on two sides (across a narrow face) it may have gone past
// the first spot where it had its full size, along the one direction left free, out of the
// node's reach (a 4 mm side face of 3.75 mm cells read 3.75 at its corners, the ball of 4 mm
// lying 4.26 from them). Moved back along that free direction towards the node, by halving, as
// far as it keeps its size (to a thousandth); `ball` itself when it reaches the node already.
TouchingBall PulledBack(PartScene const& scene, PartMesh const& mesh, FaceEntries const& entries,
                        int face, TouchingBall const& ball, Vec3 const& node, double max_radius,
                        double tolerance, long long& queries) {
    Vec3 const to_node = node - ball.touch;
    if (Dot(to_node, to_node) <= 4.0 * ball.radius * ball.radius) return ball;
    Vec3 const& n = ball.inward;
    auto in_face = [&](Vec3 const& v) { return v - Dot(v, n) * n; };
    Vec3 const stopped = in_face(ball.touch + ball.radius * n - ball.blocker);
    Vec3 free = in_face(to_node);
    if (Dot(stopped, stopped) > 1e-12 * ball.radius * ball.radius) {
        Vec3 const s = Normalised(stopped);
        free = free - Dot(free, s) * s;
    }
    if (Dot(free, free) <= tolerance * tolerance) return ball;
    TouchingBall best = ball;
    double lo = 0.0, hi = 1.0;
    for (int halving = 0; halving < kHalvings; ++halving) {
        double const t = 0.5 * (lo + hi);
        ++queries;
        PartScene::Nearest const near =
            scene.NearestPoint(ball.touch + t * free - 0.25 * ball.radius * n, 0.5 * ball.radius);
        if (near.triangle < 0 ||
            entries.entries[entries.entry_of_corner[3 * static_cast<std::size_t>(near.triangle)]]
                    .face != face) {
            hi = t;
            continue;
        }
        TouchingBall moved{
            near.point, Normalised(-1.0 * AreaNormal(mesh, near.triangle)), {}, -1.0};
        Vec3 const known[2] = {ball.blocker, best.blocker};
        moved.radius =
            ShrinkBall(scene, moved.touch, moved.inward, max_radius, tolerance, queries,
                       &moved.blocker, known, 2, ball.radius * (1.0 - 1e-3), &mesh, &moved.clear);
        if (moved.radius >= ball.radius * (1.0 - 1e-3)) {
            lo = t;
            best = moved;
        } else {
            hi = t;
        }
    }
    return best;
}

}  // namespace

ThicknessResults InscribedBallThickness(PartScene const& scene, PartMesh const& mesh,
                                        FaceEntries const& entries, ThicknessOptions const& options,
                                        std::function<void(double)> const& progress) {
    double const diagonal = BoundingDiagonal(mesh);
    double const max_radius =
        0.5 * (options.max_thickness > 0.0 ? options.max_thickness : diagonal);
    double const tolerance = LeastHitDistance(diagonal);
    std::size_t const total = entries.entries.size();
    EntryCorners corners;
    NodeCorners at_nodes;
    // Each grouping is one thread's pass over all corners, independent of the other: side by side
    // where they outweigh waking a thread.
    ForEachEntry<BallScratch>(
        2, entries.entry_of_corner.size() >= kLeastCornersBesideEachOther ? options.threads : 1, {},
        [&](std::size_t k, BallScratch&) {
            if (k == 0) corners = CornersOfEntries(entries);
            if (k == 1) at_nodes = CornersOfNodes(mesh);
        },
        1);
    auto half = [&](double offset) -> std::function<void(double)> {
        if (!progress) return {};
        return [&progress, offset](double share) { progress(offset + 0.5 * share); };
    };

    // Each entry's balls: at the node where the face is flat round it, else half way across its
    // triangle, then where a ball of that radius clears the rim, then once more from the second's
    // radius; and the largest ball slid along the face from any of them.
    std::unique_ptr<StoredBall[]> const balls(new StoredBall[kBallsPerEntry * total]);
    std::vector<BallScratch> const grown = ForEachEntry<BallScratch>(
        total, options.threads, half(0.0),
        [&](std::size_t e, BallScratch& scratch) {
            NodeFaceEntry const& entry = entries.entries[e];
            Vec3 const& node = mesh.nodes[entry.node];
            StoredBall* own = &balls[kBallsPerEntry * e];
            for (int k = 0; k < kBallsPerEntry; ++k)
                own[k] = {{0.0, 0.0, 0.0}, -1.0, entry.face};
            // The largest placed ball, from which the ball slides.
            TouchingBall start;
            GrownPlacements placed;
            KnownPoints known;
            auto add = [&](int slot, Vec3 const& at, Vec3 const& inward) {
                ++scratch.rays;
                TouchingBall ball{at, inward, {}, -1.0};
                ball.radius = ShrinkBall(scene, at, inward, max_radius, tolerance, scratch.queries,
                                         &ball.blocker, known.points(), known.count(), 0.0, &mesh,
                                         &ball.clear);
                placed.Add(at, inward, ball.radius);
                if (ball.radius <= 0.0) return -1.0;
                known.Add(ball.blocker);
                ++scratch.bounded;
                own[slot] = {at - scene.centre(), ball.radius, entry.face};
                if (ball.radius > start.radius) start = ball;
                return ball.radius;
            };
            // Inside a flat stretch of the face the ball at the node is the node's own; the
            // balls beside it would only sample the same wall again.
            bool const at_node = FlatInsideFace(mesh, corners, static_cast<int>(e)) &&
                                 add(0, node, entry.inward) > 0.0;
            double spread = 1.0;
            double distance = std::numeric_limits<double>::infinity();
            double last = -1.0;
            for (int k = 1; k < kPlacedBalls && !at_node; ++k) {
                BallTouch const touch =
                    EntryBallTouch(mesh, corners, static_cast<int>(e), distance, spread);
                if (touch.triangle < 0) break;
                double const at = Length(touch.point - node);
                if (k > 1 && std::abs(at - last) <= 1e-3 * last) break;
                double const radius = add(k, touch.point, touch.inward);
                if (radius <= 0.0) break;
                last = at;
                distance = spread * radius;
            }
            // The same placements again, moved off the sides the touch point's triangle shares
            // with the node's other facets, each from the last one's radius; the largest that
            // reaches the node is kept beside the others (not in their place, nor slid from: on
            // a flat rim corner the point on the bisector fits best, and the slide starts there).
            if (!at_node) {
                double moved_distance = std::numeric_limits<double>::infinity();
                double off_sides = -1.0;
                for (int k = 1; k < kPlacedBalls; ++k) {
                    double moved_spread = 1.0;
                    BallTouch const touch = EntryBallTouch(mesh, corners, static_cast<int>(e),
                                                           moved_distance, moved_spread, true);
                    if (touch.triangle < 0) break;
                    double radius = -1.0;
                    if (!placed.Find(touch.point, touch.inward, radius)) {
                        ++scratch.rays;
                        radius = ShrinkBall(scene, touch.point, touch.inward, max_radius, tolerance,
                                            scratch.queries, nullptr, known.points(), known.count(),
                                            0.0, &mesh);
                        scratch.bounded += radius > 0.0 ? 1 : 0;
                    }
                    if (radius <= 0.0) break;
                    if (radius > off_sides && Length(touch.point - node) <= 2.0 * radius) {
                        off_sides = radius;
                        own[kPlacedBalls + 2] = {touch.point - scene.centre(), radius, entry.face};
                    }
                    moved_distance = moved_spread * radius;
                }
            }
            auto slide = [&](TouchingBall slid, bool exact_stoppers) {
                for (int round = 0; round < kSlideRounds && slid.radius > 0.0; ++round) {
                    TouchingBall const next =
                        SlideBall(scene, mesh, entries, entry.face, slid, max_radius, tolerance,
                                  scratch.queries, exact_stoppers);
                    if (!(next.radius > slid.radius * (1.0 + 1e-9))) break;
                    slid = next;
                }
                return slid;
            };
            TouchingBall const slid = slide(start, false);
            if (slid.radius > start.radius) {
                own[kPlacedBalls] = {slid.touch - scene.centre(), slid.radius, entry.face};
                TouchingBall const back = PulledBack(scene, mesh, entries, entry.face, slid, node,
                                                     max_radius, tolerance, scratch.queries);
                own[kPlacedBalls + 1] = {back.touch - scene.centre(), back.radius, entry.face};
            }
            // Where that slide stopped, on along each stopper's plane through the point of its
            // facet nearest the ball, kept beside the others where it grew: it finds the ball
            // across a narrow face that a small ball's tilted wall misses, while on curved walls
            // of small facets the sampled planes found balls these do not (sliding along these
            // alone read some nodes of Debian's sh2 and propeller less than before).
            TouchingBall const exact = slide(slid, true);
            if (exact.radius > slid.radius)
                own[kPlacedBalls + 3] = {exact.touch - scene.centre(), exact.radius, entry.face};
            // At a concave edge of the face's rim where the face is narrow against the wall
            // behind it (a low step's riser, whose own ball there is stopped by the upper tread,
            // not straight across) and the face across has a larger ball there: that ball,
            // touching the edge along its own normal, lies in the wedge between the two faces and
            // touches this one at its rim, so it counts for this face where it measures a wall:
            // stopped straight across, or, where the riser's own ball is held by the upper tread
            // along the edge, held by a wall along the edge beyond the lower tread (the end of a
            // ledge, the side of the mass a low step stands on). Touching at the node and half
            // way along the side: at a corner of the edge the ball at the node meets the third
            // face and stays small, and a node in the middle of the edge is there only on some
            // meshes.
            std::array<ConcaveSide, kConcaveSides> sides{};
            int const concave = at_node ? 0
                                        : ConcaveSides(mesh, entries, at_nodes, corners,
                                                       static_cast<int>(e), sides);
            for (int k = 0; k < concave; ++k) {
                Vec3 const edge = Normalised(sides[k].end - node);
                for (int j = 0; j < kBallsPerSide; ++j) {
                    Vec3 const at = node + (0.5 * j) * (sides[k].end - node);
                    EdgeBall const narrow = GrowEdgeBall(scene, at, sides[k].own, max_radius,
                                                         tolerance, known, scratch);
                    if (!(narrow.radius > 0.0) || StoppedAcross(narrow, sides[k].own)) continue;
                    EdgeBall const wall = GrowEdgeBall(scene, at, sides[k].across, max_radius,
                                                       tolerance, known, scratch);
                    if (!(wall.radius > narrow.radius)) continue;
                    bool const riser = HeldAlongTheEdge(narrow, edge, sides[k].across) &&
                                       HeldAlongTheEdge(wall, edge, sides[k].own);
                    if (!StoppedAcross(wall, sides[k].across) && !riser) continue;
                    own[kPlacedBalls + 4 + kBallsPerSide * k + j] = {at - scene.centre(),
                                                                     wall.radius, entry.face};
                }
            }
        },
        kEntriesTaken);

    BallGrids const reach(balls.get(), kBallsPerEntry * total, options.threads);
    ThicknessResults results;
    results.entries.resize(total);
    ForEachEntry<BallScratch>(total, options.threads, half(0.5), [&](std::size_t e, BallScratch&) {
        NodeFaceEntry const& entry = entries.entries[e];
        int reached = 0;
        double const diameter =
            reach.Widest(mesh.nodes[entry.node] - scene.centre(), entry.face, reached);
        if (diameter <= 0.0) return;
        results.entries[e] = {true, reached, diameter};
    });
    for (BallScratch const& w : grown) {
        results.rays.cast += w.rays;
        results.rays.valid += w.bounded;
        results.rays.escaped += w.rays - w.bounded;
        results.rays.point_queries += w.queries;
    }
    return results;
}

}  // namespace vorn_analysis
