// Wall thickness at every node of every face: the node face entries with their inward normals,
// the thickness methods (rays, a cone of rays, inscribed balls) and the ray method's rays.
#pragma once

#include <functional>
#include <vector>

#include "entry_loop.h"
#include "part_faces.h"
#include "part_scene.h"
#include "parts/part_mesh.h"

namespace vorn_analysis {

/// One node on one face. A node on an edge between faces has one entry per face.
struct NodeFaceEntry {
    int node = 0;
    int face = 0;
    Vec3 inward{};  ///< unit; minus the area-weighted normal of the face's triangles at the node
};

struct FaceEntries {
    std::vector<NodeFaceEntry> entries;  ///< by face, then in order of first use
    std::vector<int> entry_of_corner;    ///< per triangle corner (3 t + k) its entry
    /// Per node, unit: minus the area-weighted normal of all its triangles, the way into the solid
    /// at an edge.
    std::vector<Vec3> node_inward;
};

/// The entries of every node of every face. `mesh` must be oriented outward.
FaceEntries BuildFaceEntries(PartMesh const& mesh, PartFaces const& faces);

/// How an entry's wall is measured; each method is its own idea over the one loop
/// `ForEachEntry`.
enum class ThicknessMethod {
    Ray,   ///< one ray along the entry's inward normal
    Cone,  ///< rays in a cone round it; the median of their hits projected onto the normal
    /// The diameter of the largest ball inside the material that touches the entry's face within
    /// its own diameter of the node (`InscribedBallThickness`).
    Sphere
};

struct ThicknessOptions {
    ThicknessMethod method = ThicknessMethod::Sphere;
    int rays = 25;                  ///< of a cone, the normal's own ray among them
    double cone_half_angle = 20.0;  ///< degrees
    double max_thickness = 0.0;     ///< mm; 0: the bounding box's diagonal
    int threads = 0;                ///< 0: all cores
    /// A cone gives a result when at least this share of its rays has a valid hit.
    double least_valid_share = 0.25;
};

struct EntryThickness {
    bool valid = false;
    int samples = 0;         ///< rays that contributed
    double thickness = 0.0;  ///< mm, when valid
};

struct RayCounts {
    long long cast = 0;
    long long valid = 0;
    long long escaped = 0;   ///< nothing hit within the greatest thickness
    long long rejected = 0;  ///< hit a front face, a face at the start node, or too near
    /// Nearest-point queries of the inscribed balls (none for the ray methods).
    long long point_queries = 0;
};

struct ThicknessResults {
    std::vector<EntryThickness> entries;  ///< parallel to `FaceEntries::entries`
    RayCounts rays;
};

/// Degrees: the most a cone ray's hit triangle may turn from facing the entry.
constexpr double kFacingWallAngle = 75.0;

/// The distance along the ray from a node at which it starts, into the solid along the node's
/// inward normal over all its faces, and the least distance of a valid hit beyond that start.
/// Both scale with the part.
double StartOffset(double diagonal);
double LeastHitDistance(double diagonal);

/// The unit directions of a cone of `rays` rays round +z with half angle `half_angle_deg`: the
/// axis first, then on a spiral out to the rim, evenly over the cone's solid angle.
std::vector<Vec3> ConeDirections(int rays, double half_angle_deg);

/// One ray of an entry: from the node, moved `StartOffset` into the solid along the node's inward
/// normal over all its faces, in a direction of the cone round the entry's own inward normal.
struct EntryRay {
    Vec3 origin{};
    Vec3 direction{};
    double cos_angle = 1.0;  ///< between the direction and the entry's normal
};

/// The rays of entry `e` for the cone `cone` (directions about +z, from `ConeDirections`), into
/// `rays` (cleared first); none for an entry without a normal.
void EntryRays(PartMesh const& mesh, FaceEntries const& entries, int e,
               std::vector<Vec3> const& cone, double start_offset, std::vector<EntryRay>& rays);

/// The thickness of every entry by `options.method`. For the ray methods a ray counts when its
/// first hit is a back face (the far wall seen from inside), on no triangle at the ray's own node
/// and beyond `LeastHitDistance`, and for a cone also only when the hit triangle faces back
/// towards the entry (its outward normal within `kFacingWallAngle` of the entry's inward normal:
/// a ray tilted out of the wall that meets the side face beside a convex edge from inside
/// measures no wall); its value is the hit's distance from the node projected onto the entry's
/// normal, which for parallel walls is the thickness whatever the ray's angle. An entry whose
/// rays give too few values stays without result. Each entry is worked out on its own, so the
/// results are the same bit for bit for any number of threads. `progress` (may be empty) is told
/// the share done now and then, from one thread.
ThicknessResults TraceThickness(PartScene const& scene, PartMesh const& mesh,
                                FaceEntries const& entries, ThicknessOptions const& options,
                                std::function<void(double)> const& progress);

/// Per shell whether it faces into the material: a ray from a triangle along its normal that
/// faces out of the material crosses the part's surface an even number of times before it
/// escapes. Only the crossings of shells whose bounding box holds the voting shell's count: a
/// shell can lie inside the material only of shells round it, while a body that touches or
/// crosses another (whose faces lie against that body's, so that the ray starts inside it) is one
/// solid with it for `UniteShells` to join, not a cavity in it. A few triangles of each shell,
/// spread over it, vote; a shell turns when most of them find an odd number. This holds for
/// closed shells, shells round cavities (which face into the cavity) and shells left open by
/// small cracks; a lone open sheet keeps its orientation.
std::vector<char> InsideOutShells(PartScene const& scene, PartMesh const& mesh,
                                  Shells const& shells);

}  // namespace vorn_analysis
