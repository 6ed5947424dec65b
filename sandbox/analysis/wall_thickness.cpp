// Node face entries, cone directions and the ray methods' pass.
#include "wall_thickness.h"

#include "inscribed_ball.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <thread>
#include <utility>

namespace vorn_analysis {
namespace {

// Measures wall thickness at each node of each face by casting rays into the solid and taking the
// median of the distances to the opposite wall. BuildFaceEntries comes first: it splits mesh nodes
// into one entry per face they touch and gives each an inward direction. TraceThickness then hands
// the entries to the inscribed ball method or to TraceRays, where workers share one read-only
// RayPass and keep counts and buffers of their own, which are summed at the end. InsideOutShells
// stands apart and uses the same scene to find, by crossing parity, shells whose triangles are
// wound the wrong way round.
constexpr double kPi = 3.14159265358979323846;

// A right-handed frame round unit `n` (Duff et al., "Building an orthonormal basis, revisited").
void FrameAround(Vec3 const& n, Vec3& u, Vec3& v) {
    // The frame flips with the sign of n[2]. A face square to the z plane has n[2] zero or a
    // rounding's worth from it, of a sign its triangles' order decides (-0.0 or 1e-17): taking
    // that sign would turn the cone's rays over for the same face triangulated another way,
    // and at a node whose rays see two walls (a concave edge) the median with them.
    double const sign = n[2] < -1e-9 ? -1.0 : 1.0;
    // With sign matching n[2] down to -1e-9, the divisor stays at about 1 or more in size, so n =
    // (0,0,-1) gives -1/(-2) = 0.5 and not a division by zero.
    double const a = -1.0 / (sign + n[2]);
    double const b = n[0] * n[1] * a;
    u = {1.0 + sign * n[0] * n[0] * a, sign * b, -sign * n[0]};
    v = {b, sign + n[1] * n[1] * a, -n[1]};
}

// Reorders `values` and needs at least one; Trace ensures that by asking for one sample or more
// before it calls.
double Median(std::vector<double>& values) {
    std::size_t const half = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + half, values.end());
    double const upper = values[half];
    if (values.size() % 2 == 1) return upper;
    // nth_element leaves the smaller half in front but unsorted, so the lower middle value is its
    // maximum: {4,1,3,2} has upper 3, lower 2 and median 2.5.
    double const lower = *std::max_element(values.begin(), values.begin() + half);
    return 0.5 * (lower + upper);
}

// What one worker needs for every entry it takes.
struct RayPass {
    // The references are not owned: scene, mesh, entries and directions must outlive the pass.
    // Nothing here changes while tracing, so workers can share one pass.
    PartScene const& scene;
    PartMesh const& mesh;
    FaceEntries const& entries;
    std::vector<Vec3> const& cone;  // directions about +z
    double start_offset;
    double least_distance;
    double max_thickness;
    double least_valid_share;
    double least_facing;  // cosine; -2 takes any back face

    // Counts of one worker and its scratch space.
    struct Scratch {
        // Kept from entry to entry so that the buffers' storage is reused; Trace refills both
        // before reading them.
        std::vector<EntryRay> rays;
        std::vector<double> values;
        RayCounts counts;
    };

    // The projected distance of one ray's first hit, or a negative value for none: -2 for a hit
    // on a surface that does not face the entry (a side face met from inside).
    double Judge(NodeFaceEntry const& entry, EntryRay const& ray, PartScene::Hit const& hit,
                 RayCounts& counts) const {
        // A cast ray ends in exactly one of escaped, rejected or valid, so those three add up to
        // cast.
        ++counts.cast;
        if (hit.triangle < 0) {
            ++counts.escaped;
            return -1.0;
        }
        auto const& c = mesh.triangles[hit.triangle];
        // Triangles that touch the entry's node meet the ray's start region and say nothing of the
        // opposite wall.
        bool const own_node = c[0] == entry.node || c[1] == entry.node || c[2] == entry.node;
        Vec3 const& d = ray.direction;
        double const facing = hit.normal[0] * d[0] + hit.normal[1] * d[1] + hit.normal[2] * d[2];
        bool const against = PartScene::WoundAgainstScene(c);
        // A ray leaving the solid runs along the outward normal, so facing is positive there. For
        // a triangle wound against the scene the hit normal points the other way, and the test is
        // inverted.
        bool const back_face = (facing > 0.0) != against;
        if (own_node || !back_face || hit.distance < least_distance) {
            ++counts.rejected;
            return -1.0;
        }
        // This test comes after the others because its -2 takes the ray out of the vote in Trace,
        // while the -1 of a plain rejection leaves it in as a ray that found no wall.
        if (!FacesEntry(entry, hit, against)) {
            ++counts.rejected;
            return -2.0;
        }
        ++counts.valid;
        Vec3 const at = ray.origin + hit.distance * d;
        // Measuring from the node and not from the shifted origin keeps the start offset out of
        // the result. In a flat wall of 10, a ray at 60 degrees travels about 20 but still
        // projects to 10.
        return Dot(at - mesh.nodes[entry.node], entry.inward);
    }

    // Whether the hit triangle's outward normal turns from the entry's inward one by no more than
    // the cone's limit.
    bool FacesEntry(NodeFaceEntry const& entry, PartScene::Hit const& hit, bool against) const {
        // A cosine cannot be below -1, so the -2 set for a single straight ray switches the test
        // off.
        if (least_facing < -1.0) return true;
        double const sign = against ? -1.0 : 1.0;
        Vec3 const outward{sign * hit.normal[0], sign * hit.normal[1], sign * hit.normal[2]};
        // The hit normal need not have unit length; scaling the limit by its length avoids
        // dividing by it.
        return Dot(outward, entry.inward) >= least_facing * std::sqrt(Dot(outward, outward));
    }

    EntryThickness Trace(int e, Scratch& scratch) const {
        RayCounts& counts = scratch.counts;
        EntryThickness result;
        EntryRays(mesh, entries, e, cone, start_offset, scratch.rays);
        if (scratch.rays.empty()) return result;
        scratch.values.clear();
        int aside = 0;
        for (EntryRay const& ray : scratch.rays) {
            // A slanted ray must travel further for the same projected depth: with a limit of 10
            // and a cosine of 0.5 it is followed for 20, plus the offset.
            double const far = max_thickness / ray.cos_angle + start_offset;
            PartScene::Hit const hit = scene.First(ray.origin, ray.direction, 0.0, far);
            double const value = Judge(entries.entries[e], ray, hit, counts);
            aside += value == -2.0 ? 1 : 0;
            // The reach above is slightly generous because of the offset, so the limit is applied
            // again to the projected value. Such a ray is still counted as valid in the totals.
            if (value > 0.0 && value <= max_thickness) scratch.values.push_back(value);
        }
        // Rays that left the wall through a side face have no say in whether there is one.
        int const voting = static_cast<int>(scratch.rays.size()) - aside;
        // The 1e-9 stops rounding from asking for one ray too many: 0.07 * 100 comes out just
        // above 7 and would round up to 8. The minimum of 1 covers a zero share and the case where
        // all rays were set aside.
        int const least =
            std::max(1, static_cast<int>(std::ceil(least_valid_share * voting - 1e-9)));
        if (static_cast<int>(scratch.values.size()) < least) return result;
        result.valid = true;
        result.samples = static_cast<int>(scratch.values.size());
        result.thickness = Median(scratch.values);
        return result;
    }
};

}  // namespace

void EntryRays(PartMesh const& mesh, FaceEntries const& entries, int e,
               std::vector<Vec3> const& cone, double start_offset, std::vector<EntryRay>& rays) {
    rays.clear();
    NodeFaceEntry const& entry = entries.entries[e];
    // An entry whose area normals cancelled or had no area has no direction to measure along; it
    // gets no rays, and Trace returns its result without setting it valid.
    if (Dot(entry.inward, entry.inward) == 0.0) return;
    // Into the solid at an edge, where the face's own normal may run along the neighbour face.
    Vec3 inside = entries.node_inward[entry.node];
    // Where the node's average over all its faces points out of this face or along it, the start
    // would not move inward, so the face's own direction is used.
    if (Dot(inside, entry.inward) <= 0.0) inside = entry.inward;
    Vec3 const origin = mesh.nodes[entry.node] + start_offset * inside;
    Vec3 u, v;
    FrameAround(entry.inward, u, v);
    // The frame is orthonormal and its third axis is the inward direction, so d[2] is the cosine
    // between the ray and that direction.
    for (Vec3 const& d : cone)
        rays.push_back({origin, d[0] * u + d[1] * v + d[2] * entry.inward, d[2]});
}

// Entries come out grouped by face in face order. A node shared by several faces gets one entry
// for each, so a cube with 8 nodes and 6 faces has 24 entries.
FaceEntries BuildFaceEntries(PartMesh const& mesh, PartFaces const& faces) {
    int const n = static_cast<int>(mesh.triangles.size());
    FaceEntries out;
    out.entry_of_corner.assign(3 * static_cast<std::size_t>(n), -1);
    out.node_inward.assign(mesh.nodes.size(), Vec3{0, 0, 0});

    // Triangles by face, in triangle order within each face.
    std::vector<int> start(faces.count() + 1, 0);
    // Counting sort: sizes go one slot to the right so that the running sum turns them into start
    // positions. Triangles of faces 1,0,1 give start 0,1,3 and order 1,0,2.
    for (int t = 0; t < n; ++t)
        ++start[faces.face_of_triangle[t] + 1];
    for (int f = 0; f < faces.count(); ++f)
        start[f + 1] += start[f];
    std::vector<int> order(n);
    std::vector<int> fill(start.begin(), start.end() - 1);
    for (int t = 0; t < n; ++t)
        order[fill[faces.face_of_triangle[t]]++] = t;

    // Holds the entry of a node for the face in hand only; `sum` grows in step with out.entries
    // and shares its indices.
    std::vector<int> entry_of_node(mesh.nodes.size(), -1);
    std::vector<Vec3> sum;
    for (int f = 0; f < faces.count(); ++f) {
        std::size_t const first = out.entries.size();
        for (int i = start[f]; i < start[f + 1]; ++i) {
            int const t = order[i];
            Vec3 const area_normal = AreaNormal(mesh, t);
            for (int k = 0; k < 3; ++k) {
                int const node = mesh.triangles[t][k];
                if (entry_of_node[node] < 0) {
                    entry_of_node[node] = static_cast<int>(out.entries.size());
                    out.entries.push_back({node, f, Vec3{0, 0, 0}});
                    sum.push_back(Vec3{0, 0, 0});
                }
                int const e = entry_of_node[node];
                out.entry_of_corner[3 * t + k] = e;
                // Summing area normals before normalising lets large triangles weigh more than
                // slivers in the direction.
                sum[e] = sum[e] + area_normal;
                out.node_inward[node] = out.node_inward[node] + area_normal;
            }
        }
        for (std::size_t e = first; e < out.entries.size(); ++e) {
            out.entries[e].inward = Normalised(-1.0 * sum[e]);
            // Clearing just the nodes this face touched makes the next face open new entries for
            // shared nodes, without a sweep over the whole mesh.
            entry_of_node[out.entries[e].node] = -1;
        }
    }
    for (Vec3& v : out.node_inward)
        v = Normalised(-1.0 * v);
    return out;
}

// Proportional to the part's size, so the result does not depend on units: a diagonal of 100 gives
// 0.0001.
double StartOffset(double diagonal) {
    return 1e-6 * diagonal;
}

// Must stay above the start offset, so that surfaces met right at the start are not taken for a
// wall.
double LeastHitDistance(double diagonal) {
    return 4.0 * StartOffset(diagonal);
}

// The first direction is the axis itself. With one ray the loop is skipped, which also avoids
// dividing by rays - 1 = 0.
std::vector<Vec3> ConeDirections(int rays, double half_angle_deg) {
    std::vector<Vec3> directions;
    directions.push_back({0.0, 0.0, 1.0});
    double const rim = std::cos(half_angle_deg * kPi / 180.0);
    double const golden = kPi * (3.0 - std::sqrt(5.0));
    for (int i = 1; i < rays; ++i) {
        // Equal steps in z cut a spherical cap into bands of equal area, so the rays are spread
        // evenly. For 5 rays and 60 degrees z runs 0.875, 0.75, 0.625, 0.5, the last on the rim.
        double const z = 1.0 - (1.0 - rim) * static_cast<double>(i) / (rays - 1);
        double const r = std::sqrt(std::max(0.0, 1.0 - z * z));
        // Turning by the golden angle each time keeps successive rays from lining up in spokes.
        double const phi = golden * i;
        directions.push_back({r * std::cos(phi), r * std::sin(phi), z});
    }
    return directions;
}

int ThreadCount(int threads) {
    if (threads > 0) return threads;
    // The standard library returns 0 when the number of cores is unknown.
    unsigned int const cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : static_cast<int>(cores);
}

namespace {

ThicknessResults TraceRays(PartScene const& scene, PartMesh const& mesh, FaceEntries const& entries,
                           ThicknessOptions const& options,
                           std::function<void(double)> const& progress) {
    double const diagonal = BoundingDiagonal(mesh);
    bool const cone = options.method == ThicknessMethod::Cone && options.rays > 1;
    std::vector<Vec3> const directions =
        cone ? ConeDirections(options.rays, options.cone_half_angle) : std::vector<Vec3>{{0, 0, 1}};
    // With no positive limit set the bounding diagonal serves, since no two points of the part lie
    // further apart.
    RayPass const pass{scene,
                       mesh,
                       entries,
                       directions,
                       StartOffset(diagonal),
                       LeastHitDistance(diagonal),
                       options.max_thickness > 0.0 ? options.max_thickness : diagonal,
                       options.least_valid_share,
                       cone ? std::cos(kFacingWallAngle * kPi / 180.0) : -2.0};

    ThicknessResults results;
    // Sized before the workers start: each call writes its own slot, so no lock is needed and the
    // order of entries does not depend on the threads.
    results.entries.resize(entries.entries.size());
    std::vector<RayPass::Scratch> const workers = ForEachEntry<RayPass::Scratch>(
        entries.entries.size(), options.threads, progress,
        [&](std::size_t e, RayPass::Scratch& scratch) {
            results.entries[e] = pass.Trace(static_cast<int>(e), scratch);
        });
    for (RayPass::Scratch const& w : workers) {
        results.rays.cast += w.counts.cast;
        results.rays.valid += w.counts.valid;
        results.rays.escaped += w.counts.escaped;
        results.rays.rejected += w.counts.rejected;
    }
    return results;
}

// Per shell the corners of its bounding box.
std::vector<std::array<Vec3, 2>> ShellBoxes(PartMesh const& mesh, Shells const& shells) {
    double const inf = std::numeric_limits<double>::infinity();
    // Inverted infinite boxes let the first node set both corners.
    std::vector<std::array<Vec3, 2>> boxes(shells.count(),
                                           {Vec3{inf, inf, inf}, Vec3{-inf, -inf, -inf}});
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
        std::array<Vec3, 2>& box = boxes[shells.shell_of_triangle[t]];
        for (int node : mesh.triangles[t])
            for (int a = 0; a < 3; ++a) {
                box[0][a] = std::min(box[0][a], mesh.nodes[node][a]);
                box[1][a] = std::max(box[1][a], mesh.nodes[node][a]);
            }
    }
    return boxes;
}

// Whether box `outer` holds box `inner`, `pad` to spare.
bool Holds(std::array<Vec3, 2> const& outer, std::array<Vec3, 2> const& inner, double pad) {
    // A box holds itself, so in InsideOutShells a shell's own triangles count as crossings too.
    for (int a = 0; a < 3; ++a) {
        if (inner[0][a] < outer[0][a] - pad || inner[1][a] > outer[1][a] + pad) return false;
    }
    return true;
}

}  // namespace

ThicknessResults TraceThickness(PartScene const& scene, PartMesh const& mesh,
                                FaceEntries const& entries, ThicknessOptions const& options,
                                std::function<void(double)> const& progress) {
    if (options.method == ThicknessMethod::Sphere)
        return InscribedBallThickness(scene, mesh, entries, options, progress);
    return TraceRays(scene, mesh, entries, options, progress);
}

// A ray leaving along a triangle's winding normal crosses an even number of surfaces if that
// normal points out of the solid, and an odd number if it points in. A well-wound cavity in a
// block also gives even: its far side, then the block's outer wall.
std::vector<char> InsideOutShells(PartScene const& scene, PartMesh const& mesh,
                                  Shells const& shells) {
    constexpr int kVoters = 15;
    std::vector<std::vector<int>> members(shells.count());
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t)
        members[shells.shell_of_triangle[t]].push_back(static_cast<int>(t));
    double const step = 1e-7 * BoundingDiagonal(mesh);
    std::vector<std::array<Vec3, 2>> const boxes = ShellBoxes(mesh, shells);
    std::vector<char> inside_out(shells.count(), 0);
    for (int s = 0; s < shells.count(); ++s) {
        std::vector<int> const& of_shell = members[s];
        int const voters = std::min<int>(kVoters, static_cast<int>(of_shell.size()));
        int odd = 0;
        for (int v = 0; v < voters; ++v) {
            // Takes the middle of equal stretches of the shell's list: 30 triangles give 1, 3, 5
            // up to 29. With 15 triangles or fewer, each one votes once.
            int const t = of_shell[(of_shell.size() * (2 * v + 1)) / (2 * voters)];
            auto const& c = mesh.triangles[t];
            Vec3 const origin =
                (1.0 / 3.0) * (mesh.nodes[c[0]] + mesh.nodes[c[1]] + mesh.nodes[c[2]]);
            Vec3 const direction = Normalised(AreaNormal(mesh, t));
            int crossings = 0;
            double near = step;
            // A straight ray meets a triangle at one distance at most, so one pass per triangle
            // and a final miss are enough; the bound ends the loop if rounding stalls the advance.
            for (std::size_t guard = 0; guard <= mesh.triangles.size(); ++guard) {
                PartScene::Hit const hit =
                    scene.First(origin, direction, near, std::numeric_limits<double>::infinity());
                if (hit.triangle < 0) break;
                // Shells whose box does not hold this one, such as a separate body further along
                // the ray, cannot enclose it and would only disturb the parity.
                crossings +=
                    hit.triangle != t &&
                            Holds(boxes[shells.shell_of_triangle[hit.triangle]], boxes[s], step)
                        ? 1
                        : 0;
                // Stepping past the hit lets a ray through an edge shared by two triangles count
                // one crossing and not two.
                near = hit.distance + step;
            }
            odd += crossings % 2;
        }
        // Needs a strict majority, 8 of 15, so a few rays that graze an edge do not decide. A tie
        // or a shell without triangles leaves the flag at 0.
        inside_out[s] = 2 * odd > voters ? 1 : 0;
    }
    return inside_out;
}

}  // namespace vorn_analysis
