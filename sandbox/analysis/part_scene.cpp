// Embree device and scene set-up, and one ray's first hit.
#include "part_scene.h"

#include <algorithm>
#include <atomic>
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

void ThrowOnError(RTCDevice device, char const* what) {
    RTCError const error = rtcGetDeviceError(device);
    if (error != RTC_ERROR_NONE) throw std::runtime_error(std::string("Embree: ") + what);
}

}  // namespace

PartScene::PartScene(PartMesh const& mesh, int threads) {
    device_ = rtcNewDevice(DeviceConfig(threads).c_str());
    if (device_ == nullptr) throw std::runtime_error("Embree: the device cannot be made");
    std::atomic<std::ptrdiff_t> account{0};
    rtcSetDeviceMemoryMonitorFunction(device_, CountBytes, &account);

    Vec3 low = mesh.nodes.empty() ? Vec3{0, 0, 0} : mesh.nodes[0];
    Vec3 high = low;
    for (Vec3 const& p : mesh.nodes) {
        for (int a = 0; a < 3; ++a) {
            low[a] = std::min(low[a], p[a]);
            high[a] = std::max(high[a], p[a]);
        }
    }
    centre_ = 0.5 * (low + high);

    scene_ = rtcNewScene(device_);
    // Robust: no ray slips between two triangles that share an edge or a vertex.
    rtcSetSceneFlags(scene_, RTC_SCENE_FLAG_ROBUST);
    rtcSetSceneBuildQuality(scene_, RTC_BUILD_QUALITY_HIGH);
    RTCGeometry geometry = rtcNewGeometry(device_, RTC_GEOMETRY_TYPE_TRIANGLE);
    auto* vertices = static_cast<float*>(
        rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                3 * sizeof(float), mesh.nodes.size()));
    auto* indices = static_cast<unsigned int*>(
        rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                3 * sizeof(unsigned int), mesh.triangles.size()));
    ThrowOnError(device_, "the part's buffers cannot be made");
    for (std::size_t v = 0; v < mesh.nodes.size(); ++v) {
        for (int a = 0; a < 3; ++a)
            vertices[3 * v + a] = static_cast<float>(mesh.nodes[v][a] - centre_[a]);
    }
    // Corners in ascending order, so that the scene, and every hit distance, is the same however
    // the triangles are wound.
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
        std::array<int, 3> corners = mesh.triangles[t];
        std::sort(corners.begin(), corners.end());
        for (int a = 0; a < 3; ++a)
            indices[3 * t + a] = static_cast<unsigned int>(corners[a]);
    }
    rtcCommitGeometry(geometry);
    rtcAttachGeometry(scene_, geometry);
    rtcReleaseGeometry(geometry);
    rtcCommitScene(scene_);
    ThrowOnError(device_, "the scene cannot be built");
    rtcSetDeviceMemoryMonitorFunction(device_, nullptr, nullptr);
    bytes_ = static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, account.load()));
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

bool PartScene::WoundAgainstScene(std::array<int, 3> const& c) {
    // An ascending triple turned by a rotation keeps its winding; the others are reflections.
    bool const rotation = (c[0] < c[1] && c[1] < c[2]) || (c[1] < c[2] && c[2] < c[0]) ||
                          (c[2] < c[0] && c[0] < c[1]);
    return !rotation;
}

}  // namespace vorn_analysis
