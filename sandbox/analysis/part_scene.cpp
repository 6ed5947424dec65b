// Embree device and scene set-up, and one ray's first hit.
#include "part_scene.h"

#include "closest_point.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace vorn_analysis {
namespace {

std::string DeviceConfig(int threads) {
    if (threads <= 0) return "verbose=0";
    return "threads=" + std::to_string(threads) + ",verbose=0";
}

// Embree reports its allocations and releases here while the scene is built.
bool CountBytes(void* account, ssize_t bytes, bool) {
    static_cast<std::atomic<std::ptrdiff_t>*>(account)->fetch_add(bytes);
    return true;
}

// A nearest-point query under way: the point about the scene's centre and the best so far.
struct NearestQuery {
    std::array<float, 4> const* planes;
    SceneTriangle const* triangles;
    Vec3 point;
    double slack;  // how far a plane's distance from the point may exceed its triangle's
    PartScene::Nearest best;
};

Vec3 Corner(float const* vertices, unsigned int node) {
    return {vertices[3 * node], vertices[3 * node + 1], vertices[3 * node + 2]};
}

Vec3 Corner(SceneTriangle const& triangle, int corner) {
    float const* c = triangle.corners[corner];
    return {c[0], c[1], c[2]};
}

// Embree calls this for every triangle whose box the query's sphere reaches; shrinking the
// sphere to the best distance so far prunes the rest.
bool NearerTriangle(RTCPointQueryFunctionArguments* args) {
    auto* query = static_cast<NearestQuery*>(args->userPtr);
    // A large ball on a curved wall of long facets meets hundreds of triangles' boxes, nearly
    // all of them behind their own planes' distance; the plane alone turns those away.
    std::array<float, 4> const& plane = query->planes[args->primID];
    double const off = std::abs(plane[0] * query->point[0] + plane[1] * query->point[1] +
                                plane[2] * query->point[2] - plane[3]);
    if (off - query->slack > query->best.distance) return false;
    SceneTriangle const& triangle = query->triangles[args->primID];
    Vec3 const nearest = ClosestPointOnTriangle(query->point, Corner(triangle, 0),
                                                Corner(triangle, 1), Corner(triangle, 2));
    Vec3 const d = nearest - query->point;
    double const distance = std::sqrt(Dot(d, d));
    int const triangle_id = static_cast<int>(args->primID);
    PartScene::Nearest& best = query->best;
    // Equal distances go to the lower triangle, so that the answer does not depend on the order
    // the query meets them in (which may differ between scenes built on different threads).
    bool const nearer =
        distance < best.distance ||
        (distance == best.distance && best.triangle >= 0 && triangle_id < best.triangle);
    if (!nearer) return false;
    best.triangle = triangle_id;
    best.point = nearest;
    best.distance = distance;
    // A little wider than the best, so that a triangle at the same distance is still met.
    args->query->radius = static_cast<float>(distance) * (1.0f + 1e-6f) + 1e-6f;
    return true;
}

// Each triangle's corners in the scene's coordinates.
std::vector<SceneTriangle> SceneTriangles(float const* vertices, unsigned int const* indices,
                                          std::size_t count) {
    std::vector<SceneTriangle> triangles(count);
    for (std::size_t t = 0; t < count; ++t) {
        unsigned int const* c = indices + 3 * t;
        for (int k = 0; k < 3; ++k)
            for (int a = 0; a < 3; ++a)
                triangles[t].corners[k][a] = vertices[3 * c[k] + a];
    }
    return triangles;
}

// Each triangle's plane (unit normal, offset) in the scene's coordinates, rounded to floats. A
// triangle whose corners lie farther than a millionth of `extent` from its rounded plane (a
// sliver, whose normal the cross product gives poorly) gets all zeros, which turns nothing away.
std::vector<std::array<float, 4>> TrianglePlanes(std::vector<SceneTriangle> const& triangles,
                                                 double extent) {
    std::vector<std::array<float, 4>> planes(triangles.size(), {0.0f, 0.0f, 0.0f, 0.0f});
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        Vec3 const a = Corner(triangles[t], 0), b = Corner(triangles[t], 1),
                   d = Corner(triangles[t], 2);
        Vec3 const n = Cross(b - a, d - a);
        double const length = std::sqrt(Dot(n, n));
        if (!(length > 0.0)) continue;
        Vec3 const u = (1.0 / length) * n;
        std::array<float, 4> const plane{static_cast<float>(u[0]), static_cast<float>(u[1]),
                                         static_cast<float>(u[2]), static_cast<float>(Dot(u, a))};
        Vec3 const rounded{plane[0], plane[1], plane[2]};
        double off = 0.0;
        for (Vec3 const& v : {a, b, d})
            off = std::max(off, std::abs(Dot(rounded, v) - plane[3]));
        if (off <= 1e-6 * extent) planes[t] = plane;
    }
    return planes;
}

void ThrowOnError(RTCDevice device, char const* what) {
    RTCError const error = rtcGetDeviceError(device);
    if (error != RTC_ERROR_NONE) throw std::runtime_error(std::string("Embree: ") + what);
}

}  // namespace

Vec3 SceneCentre(PartMesh const& mesh) {
    Vec3 low = mesh.nodes.empty() ? Vec3{0, 0, 0} : mesh.nodes[0];
    Vec3 high = low;
    for (Vec3 const& p : mesh.nodes) {
        for (int a = 0; a < 3; ++a) {
            low[a] = std::min(low[a], p[a]);
            high[a] = std::max(high[a], p[a]);
        }
    }
    return 0.5 * (low + high);
}

RTCGeometry NewPartGeometry(RTCDevice device, PartMesh const& mesh, Vec3 const& centre,
                            std::vector<int> const* triangles) {
    std::size_t const count = triangles ? triangles->size() : mesh.triangles.size();
    RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    auto* vertices = static_cast<float*>(
        rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                3 * sizeof(float), mesh.nodes.size()));
    auto* indices = static_cast<unsigned int*>(rtcSetNewGeometryBuffer(
        geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned int), count));
    if (vertices == nullptr || indices == nullptr) {
        if (geometry != nullptr) rtcReleaseGeometry(geometry);
        throw std::runtime_error("Embree: the part's buffers cannot be made");
    }
    for (std::size_t v = 0; v < mesh.nodes.size(); ++v) {
        for (int a = 0; a < 3; ++a)
            vertices[3 * v + a] = static_cast<float>(mesh.nodes[v][a] - centre[a]);
    }
    for (std::size_t i = 0; i < count; ++i) {
        std::array<int, 3> corners =
            mesh.triangles[triangles ? static_cast<std::size_t>((*triangles)[i]) : i];
        std::sort(corners.begin(), corners.end());
        for (int a = 0; a < 3; ++a)
            indices[3 * i + a] = static_cast<unsigned int>(corners[a]);
    }
    return geometry;
}

PartScene::PartScene(PartMesh const& mesh, int threads) {
    device_ = rtcNewDevice(DeviceConfig(threads).c_str());
    if (device_ == nullptr) throw std::runtime_error("Embree: the device cannot be made");
    std::atomic<std::ptrdiff_t> account{0};
    rtcSetDeviceMemoryMonitorFunction(device_, CountBytes, &account);

    centre_ = SceneCentre(mesh);
    scene_ = rtcNewScene(device_);
    // Robust: no ray slips between two triangles that share an edge or a vertex.
    rtcSetSceneFlags(scene_, RTC_SCENE_FLAG_ROBUST);
    rtcSetSceneBuildQuality(scene_, RTC_BUILD_QUALITY_HIGH);
    RTCGeometry geometry = NewPartGeometry(device_, mesh, centre_);
    auto const* vertices =
        static_cast<float const*>(rtcGetGeometryBufferData(geometry, RTC_BUFFER_TYPE_VERTEX, 0));
    auto const* indices = static_cast<unsigned int const*>(
        rtcGetGeometryBufferData(geometry, RTC_BUFFER_TYPE_INDEX, 0));
    for (std::size_t v = 0; v < mesh.nodes.size(); ++v) {
        Vec3 const c = Corner(vertices, static_cast<unsigned int>(v));
        extent_ = std::max(extent_, std::abs(c[0]) + std::abs(c[1]) + std::abs(c[2]));
    }
    triangles_ = SceneTriangles(vertices, indices, mesh.triangles.size());
    planes_ = TrianglePlanes(triangles_, extent_);
    rtcCommitGeometry(geometry);
    rtcAttachGeometry(scene_, geometry);
    rtcReleaseGeometry(geometry);
    rtcCommitScene(scene_);
    ThrowOnError(device_, "the scene cannot be built");
    rtcSetDeviceMemoryMonitorFunction(device_, nullptr, nullptr);
    bytes_ = static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, account.load())) +
             planes_.size() * sizeof(planes_[0]) + triangles_.size() * sizeof(SceneTriangle);
}

PartScene::~PartScene() {
    if (scene_ != nullptr) rtcReleaseScene(scene_);
    if (device_ != nullptr) rtcReleaseDevice(device_);
}

PartScene::Hit PartScene::First(Vec3 const& origin, Vec3 const& direction, double near,
                                double far) const {
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    RTCRayHit query;
    query.ray.org_x = static_cast<float>(origin[0] - centre_[0]);
    query.ray.org_y = static_cast<float>(origin[1] - centre_[1]);
    query.ray.org_z = static_cast<float>(origin[2] - centre_[2]);
    query.ray.dir_x = static_cast<float>(direction[0]);
    query.ray.dir_y = static_cast<float>(direction[1]);
    query.ray.dir_z = static_cast<float>(direction[2]);
    query.ray.tnear = static_cast<float>(near);
    query.ray.tfar = far < std::numeric_limits<float>::max() ? static_cast<float>(far)
                                                             : std::numeric_limits<float>::max();
    query.ray.time = 0.0f;
    query.ray.mask = 0xFFFFFFFFu;
    query.ray.id = 0;
    query.ray.flags = 0;
    query.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    query.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
    rtcIntersect1(scene_, &context, &query);
    Hit hit;
    if (query.hit.geomID == RTC_INVALID_GEOMETRY_ID) return hit;
    hit.triangle = static_cast<int>(query.hit.primID);
    hit.distance = query.ray.tfar;
    hit.normal[0] = query.hit.Ng_x;
    hit.normal[1] = query.hit.Ng_y;
    hit.normal[2] = query.hit.Ng_z;
    return hit;
}

PartScene::Nearest PartScene::NearestPoint(Vec3 const& point, double radius) const {
    Vec3 const about = point - centre_;
    // A triangle lies within a millionth of the extent of its rounded plane, and the rounded
    // normal's length is one to a few ten-millionths: the plane's distance from the point exceeds
    // the triangle's by less than this.
    double const slack =
        1e-5 * (std::abs(about[0]) + std::abs(about[1]) + std::abs(about[2]) + extent_) + 1e-9;
    NearestQuery query{planes_.data(), triangles_.data(), about, slack, {}};
    query.best.distance = radius;
    RTCPointQuery sphere;
    sphere.x = static_cast<float>(query.point[0]);
    sphere.y = static_cast<float>(query.point[1]);
    sphere.z = static_cast<float>(query.point[2]);
    sphere.time = 0.0f;
    // Widened by a float's rounding, so that no triangle nearer than `radius` is pruned.
    sphere.radius = static_cast<float>(radius) * (1.0f + 1e-6f) + 1e-6f;
    RTCPointQueryContext context;
    rtcInitPointQueryContext(&context);
    rtcPointQuery(scene_, &sphere, &context, NearerTriangle, &query);
    if (query.best.triangle >= 0) query.best.point = query.best.point + centre_;
    return query.best;
}

bool PartScene::WoundAgainstScene(std::array<int, 3> const& c) {
    // An ascending triple turned by a rotation keeps its winding; the others are reflections.
    bool const rotation = (c[0] < c[1] && c[1] < c[2]) || (c[1] < c[2] && c[2] < c[0]) ||
                          (c[2] < c[0] && c[0] < c[1]);
    return !rotation;
}

}  // namespace vorn_analysis
