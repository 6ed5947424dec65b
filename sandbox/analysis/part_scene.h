// The part's triangles in an Embree scene, built once and traced from any number of threads.
#pragma once

#include <embree3/rtcore.h>

#include <array>
#include <string>
#include <vector>

#include "parts/part_mesh.h"

namespace vorn_analysis {

/// One Embree device and robust scene over the part's triangles, in coordinates taken about the
/// centre of the bounding box so that single precision keeps its digits far from the origin.
/// Rays and nearest-point queries are safe from several threads at once; the triangles' winding
/// plays no part in them.
/// The middle of the box around `mesh`'s nodes: scenes hold their coordinates about it, so that
/// the floats Embree keeps lose as little as they can.
Vec3 SceneCentre(PartMesh const& mesh);

/// An Embree triangle geometry of `device` holding every node of `mesh` about `centre` and the
/// triangles `triangles` of it (every triangle where it is null), each with its corners in
/// ascending order, so that the scene, and every hit distance, is the same however the triangles
/// are wound. Not committed, so that a caller may set its filters first. Throws
/// std::runtime_error when Embree cannot make the buffers.
RTCGeometry NewPartGeometry(RTCDevice device, PartMesh const& mesh, Vec3 const& centre,
                            std::vector<int> const* triangles = nullptr);

/// One triangle's corners as a nearest-point query reads them, side by side instead of through
/// the corners' indices: about the scene's centre, in ascending order of their nodes.
struct SceneTriangle {
    float corners[3][3];
};

class PartScene {
public:
    /// Builds the scene on `threads` threads (0: all cores). Throws std::runtime_error with
    /// Embree's message when the device or scene cannot be made.
    PartScene(PartMesh const& mesh, int threads);
    ~PartScene();
    PartScene(PartScene const&) = delete;
    PartScene& operator=(PartScene const&) = delete;

    struct Hit {
        int triangle = -1;  ///< -1: nothing hit between `near` and `far`
        double distance = 0.0;
        /// The hit triangle's normal, not of unit length, for its corners in ascending order of
        /// their node numbers (which is how the scene holds every triangle).
        float normal[3] = {0, 0, 0};
    };

    /// Whether triangle `corners` is wound against the ascending order of its corners, so that
    /// its own normal is the opposite of `Hit::normal`.
    static bool WoundAgainstScene(std::array<int, 3> const& corners);

    /// The first triangle along the ray from `origin` in unit direction `direction`, between the
    /// distances `near` and `far`.
    Hit First(Vec3 const& origin, Vec3 const& direction, double near, double far) const;

    struct Nearest {
        int triangle = -1;  ///< -1: no triangle nearer than the query's radius
        Vec3 point{};       ///< the nearest point of the part's surface, in the part's coordinates
        double distance = 0.0;
    };

    /// The point of the part's surface nearest to `point` among those nearer than `radius`
    /// (Embree's point query, each triangle's own nearest point from `ClosestPointOnTriangle`).
    /// Ties go to the lower triangle, so the answer is the same whatever order the query meets
    /// the triangles in.
    Nearest NearestPoint(Vec3 const& point, double radius) const;

    /// The centre the scene's coordinates are taken about.
    Vec3 const& centre() const { return centre_; }

    /// Bytes Embree holds for the scene (its own memory account) and the triangles' records for
    /// the nearest-point queries, for the summary.
    std::size_t bytes() const { return bytes_; }

private:
    RTCDevice device_ = nullptr;
    RTCScene scene_ = nullptr;
    Vec3 centre_{};
    std::vector<std::array<float, 4>> planes_;  // each triangle's unit normal and offset
    std::vector<SceneTriangle> triangles_;
    double extent_ = 0.0;  // the largest sum of a vertex's coordinates' magnitudes
    std::size_t bytes_ = 0;
};

}  // namespace vorn_analysis
