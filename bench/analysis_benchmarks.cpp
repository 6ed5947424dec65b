// The part analysis: its ray pass against the same rays through Embree in a plain loop, on one
// thread and on all cores; its nearest-point query against Embree's point query in a plain loop
// on the same points; the sphere method's ball grids alone; and the whole analysis (cone and
// sphere) from the triangles to the filled record.
#include <benchmark/benchmark.h>
#include <embree3/rtcore.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sched.h>
#endif

#include "analysis/ball_grids.h"
#include "analysis/closest_point.h"
#include "analysis/duplicate_triangles.h"
#include "analysis_parts.h"
#include "bench_counters.h"
#include "host/sandbox_host.h"
#include "parts/generated_parts.h"
#include "parts/multi_body_parts.h"
#include "thickness/thickness_stand_in.h"

namespace vorn_bench {

// The cores this process may run on (a run pinned with `taskset` gets no more threads than its
// cores), else every core of the machine.
int UsableCores() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
#endif
    return vorn_analysis::ThreadCount(0);
}

vorn_analysis::PartMesh const& AnalysisPlate(int triangles) {
    static std::map<int, std::unique_ptr<vorn_analysis::PartMesh>> plates;
    auto& plate = plates[triangles];
    if (!plate) {
        // Top and bottom hold nearly all triangles: 4 per square millimetre of plate.
        double const side = std::max(4.0, std::round(std::sqrt(triangles / 4.0)));
        plate = std::make_unique<vorn_analysis::PartMesh>(
            vorn_analysis::MakePlate(side, side, 3.0, 1.0));
    }
    return *plate;
}

vorn_analysis::PartAnalysis const& PreparedPlate(int triangles) {
    static std::map<int, std::unique_ptr<vorn_analysis::PartAnalysis>> prepared;
    auto& analysis = prepared[triangles];
    if (!analysis) {
        analysis = std::make_unique<vorn_analysis::PartAnalysis>(
            vorn_analysis::PrepareFaces(AnalysisPlate(triangles), 40.0));
        analysis->entries = vorn_analysis::BuildFaceEntries(analysis->mesh, analysis->faces);
    }
    return *analysis;
}

void RaySizes(benchmark::internal::Benchmark* benchmark) {
    int const all = UsableCores();
    for (int triangles : {10000, 100000, 1000000}) {
        benchmark->Args({triangles, 1});
        if (all > 1) benchmark->Args({triangles, all});
    }
    benchmark->Unit(benchmark::kMillisecond)->UseRealTime();
}

void ReportRaysPerSecond(benchmark::State& state, double rays_per_iteration, double seconds) {
    state.counters["rays_per_s"] =
        benchmark::Counter(rays_per_iteration * state.iterations() / seconds);
}

namespace {

int Triangles(benchmark::State const& state) {
    return static_cast<int>(state.range(0));
}

int Threads(benchmark::State const& state) {
    return static_cast<int>(state.range(1));
}

// The part's triangles counted as the analysis counts them.
int PartTriangles(vorn_analysis::PartMesh const& mesh) {
    return static_cast<int>(mesh.triangles.size());
}

// Fails the benchmark unless nearly all of the plate's top and bottom came out at 3 mm.
bool PlateMeasured(benchmark::State& state, vorn_analysis::PartAnalysis const& analysis,
                   vorn_analysis::ThicknessResults const& results) {
    std::size_t top_and_bottom = 0, right = 0;
    for (std::size_t e = 0; e < results.entries.size(); ++e) {
        if (std::abs(analysis.entries.entries[e].inward[2]) < 0.99) continue;
        ++top_and_bottom;
        bool const three = std::abs(results.entries[e].thickness - 3.0) < 0.03;
        right += results.entries[e].valid && three ? 1 : 0;
    }
    if (top_and_bottom > 0 && right >= top_and_bottom * 9 / 10) return true;
    state.SkipWithError("the plate's thickness is not 3 mm at most nodes");
    return false;
}

void BM_AnalyseRays(benchmark::State& state) {
    vorn_analysis::PartAnalysis const& plate = PreparedPlate(Triangles(state));
    vorn_analysis::PartScene const scene(plate.mesh, Threads(state));
    vorn_analysis::ThicknessOptions options;
    options.threads = Threads(state);
    options.max_thickness = plate.diagonal;
    vorn_analysis::ThicknessResults results;
    TriangleTimer timer(state, PartTriangles(plate.mesh));
    double seconds = 0.0;
    for (auto _ : state) {
        auto const start = std::chrono::steady_clock::now();
        timer.Time([&] {
            results = vorn_analysis::TraceThickness(scene, plate.mesh, plate.entries, options, {});
        });
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    if (!PlateMeasured(state, plate, results)) return;
    timer.Report();
    ReportRaysPerSecond(state, static_cast<double>(results.rays.cast), seconds);
}
BENCHMARK(BM_AnalyseRays)->Apply(RaySizes);

// The same rays, made once, through rtcIntersect1 in a plain loop over a robust scene of the same
// triangles: what tracing them costs without any bookkeeping.
struct PlainEmbree {
    RTCDevice device = nullptr;
    RTCScene scene = nullptr;
    std::vector<RTCRayHit> rays;

    PlainEmbree(vorn_analysis::PartAnalysis const& plate, int threads) {
        std::string const config = "threads=" + std::to_string(threads);
        device = rtcNewDevice(config.c_str());
        scene = rtcNewScene(device);
        rtcSetSceneFlags(scene, RTC_SCENE_FLAG_ROBUST);
        rtcSetSceneBuildQuality(scene, RTC_BUILD_QUALITY_HIGH);
        RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
        auto* v = static_cast<float*>(rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0,
                                                              RTC_FORMAT_FLOAT3, 3 * sizeof(float),
                                                              plate.mesh.nodes.size()));
        auto* t = static_cast<unsigned int*>(
            rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                    3 * sizeof(unsigned int), plate.mesh.triangles.size()));
        for (std::size_t i = 0; i < plate.mesh.nodes.size(); ++i)
            for (int a = 0; a < 3; ++a)
                v[3 * i + a] = static_cast<float>(plate.mesh.nodes[i][a]);
        for (std::size_t i = 0; i < plate.mesh.triangles.size(); ++i)
            for (int a = 0; a < 3; ++a)
                t[3 * i + a] = static_cast<unsigned int>(plate.mesh.triangles[i][a]);
        rtcCommitGeometry(geometry);
        rtcAttachGeometry(scene, geometry);
        rtcReleaseGeometry(geometry);
        rtcCommitScene(scene);

        vorn_analysis::ThicknessOptions const options;
        std::vector<vorn_analysis::Vec3> const cone =
            vorn_analysis::ConeDirections(options.rays, options.cone_half_angle);
        double const offset = vorn_analysis::StartOffset(plate.diagonal);
        std::vector<vorn_analysis::EntryRay> entry_rays;
        for (std::size_t e = 0; e < plate.entries.entries.size(); ++e) {
            vorn_analysis::EntryRays(plate.mesh, plate.entries, static_cast<int>(e), cone, offset,
                                     entry_rays);
            for (vorn_analysis::EntryRay const& r : entry_rays) {
                RTCRayHit query{};
                query.ray.org_x = static_cast<float>(r.origin[0]);
                query.ray.org_y = static_cast<float>(r.origin[1]);
                query.ray.org_z = static_cast<float>(r.origin[2]);
                query.ray.dir_x = static_cast<float>(r.direction[0]);
                query.ray.dir_y = static_cast<float>(r.direction[1]);
                query.ray.dir_z = static_cast<float>(r.direction[2]);
                query.ray.tfar = static_cast<float>(plate.diagonal / r.cos_angle + offset);
                query.ray.mask = 0xFFFFFFFFu;
                query.hit.geomID = RTC_INVALID_GEOMETRY_ID;
                rays.push_back(query);
            }
        }
    }
    ~PlainEmbree() {
        rtcReleaseScene(scene);
        rtcReleaseDevice(device);
    }

    // Traces every ray once on `threads` threads; returns how many hit something.
    std::size_t Trace(int threads) {
        std::vector<std::size_t> hits(threads, 0);
        auto slice = [&](int w) {
            RTCIntersectContext context;
            rtcInitIntersectContext(&context);
            std::size_t const first = rays.size() * w / threads;
            std::size_t const last = rays.size() * (w + 1) / threads;
            // Counted locally: the threads' counters share a cache line.
            std::size_t found = 0;
            for (std::size_t i = first; i < last; ++i) {
                RTCRayHit query = rays[i];
                rtcIntersect1(scene, &context, &query);
                found += query.hit.geomID != RTC_INVALID_GEOMETRY_ID ? 1 : 0;
            }
            hits[static_cast<std::size_t>(w)] = found;
        };
        std::vector<std::thread> workers;
        for (int w = 1; w < threads; ++w)
            workers.emplace_back(slice, w);
        slice(0);
        for (std::thread& w : workers)
            w.join();
        std::size_t total = 0;
        for (std::size_t h : hits)
            total += h;
        return total;
    }
};

void BM_EmbreeRaysLimit(benchmark::State& state) {
    vorn_analysis::PartAnalysis const& plate = PreparedPlate(Triangles(state));
    PlainEmbree embree(plate, Threads(state));
    TriangleTimer timer(state, PartTriangles(plate.mesh));
    std::size_t hits = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        auto const start = std::chrono::steady_clock::now();
        timer.Time([&] { hits = embree.Trace(Threads(state)); });
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    if (hits < embree.rays.size() * 9 / 10) {
        state.SkipWithError("most rays through the plate should hit its far side");
        return;
    }
    timer.Report();
    ReportRaysPerSecond(state, static_cast<double>(embree.rays.size()), seconds);
}
BENCHMARK(BM_EmbreeRaysLimit)->Apply(RaySizes);

std::size_t HeapInUse() {
#if defined(__GLIBC__)
    struct mallinfo2 const info = mallinfo2();
    return info.uordblks + info.hblkhd;
#else
    return 0;
#endif
}

// Arguments: triangles, threads, method (1 cone, 2 sphere).
void AnalysisSizes(benchmark::internal::Benchmark* benchmark) {
    int const all = UsableCores();
    for (int triangles : {10000, 100000, 1000000}) {
        for (int method : {1, 2}) {
            benchmark->Args({triangles, 1, method});
            if (all > 1) benchmark->Args({triangles, all, method});
        }
    }
    benchmark->Unit(benchmark::kMillisecond)->UseRealTime();
}

vorn_analysis::ThicknessMethod MethodOf(benchmark::State const& state) {
    return state.range(2) == 2 ? vorn_analysis::ThicknessMethod::Sphere
                               : vorn_analysis::ThicknessMethod::Cone;
}

void BM_AnalysePart(benchmark::State& state) {
    vorn_analysis::PartMesh const& plate = AnalysisPlate(Triangles(state));
    vorn_analysis::AnalysisOptions options;
    options.thickness.threads = Threads(state);
    options.thickness.method = MethodOf(state);
    state.SetLabel(state.range(2) == 2 ? "sphere" : "cone");
    vorn_sandbox::Reset();
    vorn_analysis::PartAnalysis analysis;
    QX_THICKNESS_data_s* record = nullptr;
    std::size_t held = 0;
    double seconds = 0.0;
    TriangleTimer timer(state, PartTriangles(plate));
    for (auto _ : state) {
        vorn_analysis::PartMesh mesh;
        timer.Prepare([&] {
            vorn_sandbox::ReleaseRecord(record);
            analysis = vorn_analysis::PartAnalysis{};
            mesh = plate;
        });
        std::size_t const before = HeapInUse() - plate.triangles.size() * 12 -
                                   plate.nodes.size() * sizeof(vorn_analysis::Vec3);
        auto const start = std::chrono::steady_clock::now();
        timer.Time([&] {
            analysis = vorn_analysis::AnalysePart(std::move(mesh), options);
            record = vorn_sandbox::BuildRecord(vorn_analysis::DescribeRecord(analysis, 3, 11));
        });
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        held = HeapInUse() - before + analysis.scene_bytes;
    }
    bool const measured = PlateMeasured(state, analysis, analysis.results);
    vorn_sandbox::ReleaseRecord(record);
    if (!measured) return;
    timer.Report();
    ReportBytesPerTriangle(state, held, PartTriangles(plate));
    double const entries = static_cast<double>(analysis.results.entries.size());
    state.counters["samples"] = entries;
    state.counters["ns_per_entry"] =
        benchmark::Counter(seconds * 1e9 / entries, benchmark::Counter::kAvgIterations);
    state.counters["rays"] = static_cast<double>(analysis.results.rays.cast);
    state.counters["point_queries"] = static_cast<double>(analysis.results.rays.point_queries);
}
BENCHMARK(BM_AnalysePart)->Apply(AnalysisSizes);

using vorn_analysis::operator+;
using vorn_analysis::operator-;
using vorn_analysis::operator*;

// The points the sphere method asks about first: for every entry the centre of a ball of the
// plate's half wall along its normal, searched within that radius less the method's tolerance.
struct NearestPoints {
    std::vector<vorn_analysis::Vec3> points;
    double radius = 0.0;

    explicit NearestPoints(vorn_analysis::PartAnalysis const& plate) {
        radius = 1.5 - vorn_analysis::LeastHitDistance(plate.diagonal);
        for (auto const& entry : plate.entries.entries)
            points.push_back(plate.mesh.nodes[entry.node] + 1.5 * entry.inward);
    }
};

void PointSizes(benchmark::internal::Benchmark* benchmark) {
    for (int triangles : {10000, 100000, 1000000})
        benchmark->Args({triangles, 1});
    benchmark->Unit(benchmark::kMillisecond)->UseRealTime();
}

// The scene's nearest-point query, one point after another on one thread.
void BM_NearestPoints(benchmark::State& state) {
    vorn_analysis::PartAnalysis const& plate = PreparedPlate(Triangles(state));
    vorn_analysis::PartScene const scene(plate.mesh, 1);
    NearestPoints const work(plate);
    std::size_t found = 0;
    TriangleTimer timer(state, static_cast<int>(work.points.size()), "ns_per_point");
    for (auto _ : state) {
        timer.Time([&] {
            found = 0;
            for (vorn_analysis::Vec3 const& p : work.points)
                found += scene.NearestPoint(p, work.radius).triangle >= 0 ? 1 : 0;
        });
    }
    // Only points beside the plate's rim, where the half-wall ball leaves the plate, find one.
    if (found >= work.points.size() / 2) {
        state.SkipWithError("most half-wall balls of a plate should be empty");
        return;
    }
    timer.Report();
    state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_NearestPoints)->Apply(PointSizes);

// The same points through rtcPointQuery over a plain scene of the same triangles, the callback
// doing no more than the nearest point of each triangle and shrinking the query.
struct PlainPointScene {
    RTCDevice device = nullptr;
    RTCScene scene = nullptr;
    std::vector<float> vertices;
    std::vector<unsigned int> indices;

    explicit PlainPointScene(vorn_analysis::PartMesh const& mesh) {
        device = rtcNewDevice("threads=1");
        scene = rtcNewScene(device);
        rtcSetSceneBuildQuality(scene, RTC_BUILD_QUALITY_HIGH);
        RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
        auto* v = static_cast<float*>(rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0,
                                                              RTC_FORMAT_FLOAT3, 3 * sizeof(float),
                                                              mesh.nodes.size()));
        auto* t = static_cast<unsigned int*>(
            rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                    3 * sizeof(unsigned int), mesh.triangles.size()));
        for (std::size_t i = 0; i < mesh.nodes.size(); ++i)
            for (int a = 0; a < 3; ++a)
                v[3 * i + a] = static_cast<float>(mesh.nodes[i][a]);
        for (std::size_t i = 0; i < mesh.triangles.size(); ++i)
            for (int a = 0; a < 3; ++a)
                t[3 * i + a] = static_cast<unsigned int>(mesh.triangles[i][a]);
        vertices.assign(v, v + 3 * mesh.nodes.size());
        indices.assign(t, t + 3 * mesh.triangles.size());
        rtcCommitGeometry(geometry);
        rtcAttachGeometry(scene, geometry);
        rtcReleaseGeometry(geometry);
        rtcCommitScene(scene);
    }
    ~PlainPointScene() {
        rtcReleaseScene(scene);
        rtcReleaseDevice(device);
    }

    struct Query {
        PlainPointScene const* scene;
        vorn_analysis::Vec3 point;
        double best;
        bool found;
    };

    vorn_analysis::Vec3 Node(unsigned int n) const {
        return {vertices[3 * n], vertices[3 * n + 1], vertices[3 * n + 2]};
    }

    static bool Nearer(RTCPointQueryFunctionArguments* args) {
        auto* query = static_cast<Query*>(args->userPtr);
        unsigned int const* c = query->scene->indices.data() + 3 * std::size_t{args->primID};
        vorn_analysis::Vec3 const d = vorn_analysis::ClosestPointOnTriangle(
                                          query->point, query->scene->Node(c[0]),
                                          query->scene->Node(c[1]), query->scene->Node(c[2])) -
                                      query->point;
        double const distance = std::sqrt(vorn_analysis::Dot(d, d));
        if (distance >= query->best) return false;
        query->best = distance;
        query->found = true;
        args->query->radius = static_cast<float>(distance);
        return true;
    }

    bool Nearest(vorn_analysis::Vec3 const& p, double radius) const {
        Query query{this, p, radius, false};
        RTCPointQuery sphere;
        sphere.x = static_cast<float>(p[0]);
        sphere.y = static_cast<float>(p[1]);
        sphere.z = static_cast<float>(p[2]);
        sphere.time = 0.0f;
        sphere.radius = static_cast<float>(radius);
        RTCPointQueryContext context;
        rtcInitPointQueryContext(&context);
        rtcPointQuery(scene, &sphere, &context, Nearer, &query);
        return query.found;
    }
};

void BM_EmbreeNearestLimit(benchmark::State& state) {
    vorn_analysis::PartAnalysis const& plate = PreparedPlate(Triangles(state));
    PlainPointScene const plain(plate.mesh);
    NearestPoints const work(plate);
    std::size_t found = 0;
    TriangleTimer timer(state, static_cast<int>(work.points.size()), "ns_per_point");
    for (auto _ : state) {
        timer.Time([&] {
            found = 0;
            for (vorn_analysis::Vec3 const& p : work.points)
                found += plain.Nearest(p, work.radius) ? 1 : 0;
        });
    }
    if (found >= work.points.size() / 2) {
        state.SkipWithError("most half-wall balls of a plate should be empty");
        return;
    }
    timer.Report();
    state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_EmbreeNearestLimit)->Apply(PointSizes);

// The sphere method's ball grids alone: filed from one ball per node face entry of the plate, at
// its node half the wall across (as inside a wall; the entry's other slots empty, as the method
// leaves them where the face is flat), then searched at every entry's node. `build_ms` is the
// filing, `ns_per_entry` the search.
void BM_BallGrids(benchmark::State& state) {
    constexpr std::size_t kSlots = 8;
    vorn_analysis::PartAnalysis const& plate = PreparedPlate(Triangles(state));
    auto const& entries = plate.entries.entries;
    std::vector<vorn_analysis::StoredBall> balls(kSlots * entries.size(),
                                                 vorn_analysis::StoredBall{{0, 0, 0}, -1.0, 0});
    for (std::size_t e = 0; e < entries.size(); ++e)
        balls[kSlots * e] = {plate.mesh.nodes[entries[e].node], 1.5, entries[e].face};
    struct NoCounts {};
    double build = 0.0;
    std::atomic<bool> all_reached{true};
    TriangleTimer timer(state, static_cast<int>(entries.size()), "ns_per_entry");
    for (auto _ : state) {
        auto const start = std::chrono::steady_clock::now();
        vorn_analysis::BallGrids const grids(balls.data(), balls.size(), Threads(state));
        build += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        timer.Time([&] {
            vorn_analysis::ForEachEntry<NoCounts>(
                entries.size(), Threads(state), {}, [&](std::size_t e, NoCounts&) {
                    int reached = 0;
                    double const widest =
                        grids.Widest(plate.mesh.nodes[entries[e].node], entries[e].face, reached);
                    if (widest != 3.0 || reached < 1) all_reached = false;
                });
        });
    }
    if (!all_reached) {
        state.SkipWithError("every entry's node lies at its own ball's touch point");
        return;
    }
    timer.Report();
    state.counters["build_ms"] =
        benchmark::Counter(build * 1e3, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BallGrids)->Apply(RaySizes);

// Nearest points to `centres` within `radius` on `mesh`, asked of the analysis's scene or, with
// `plain_loop`, of the plain loop of `BM_EmbreeNearestLimit`; skipped with `unmet` unless most of
// them find a point.
void TimeFoundPoints(benchmark::State& state, vorn_analysis::PartMesh const& mesh,
                     std::vector<vorn_analysis::Vec3> const& centres, double radius,
                     bool plain_loop, char const* unmet) {
    vorn_analysis::PartScene const scene(mesh, 1);
    PlainPointScene const plain(mesh);
    std::size_t found = 0;
    TriangleTimer timer(state, static_cast<int>(centres.size()), "ns_per_point");
    for (auto _ : state) {
        timer.Time([&] {
            found = 0;
            for (vorn_analysis::Vec3 const& p : centres)
                found += (plain_loop ? plain.Nearest(p, radius)
                                     : scene.NearestPoint(p, radius).triangle >= 0)
                             ? 1
                             : 0;
        });
    }
    if (found < centres.size() / 2) {
        state.SkipWithError(unmet);
        return;
    }
    timer.Report();
    state.counters["found"] = static_cast<double>(found);
}

// Large balls on a curved wall of long facets, as on the thick mass of a CAD part metres across:
// a solid ring of section radius 900 mm in facets of about 110 mm, one ball in each facet,
// tangent at its centroid along its own normal with 0.9 of the section's radius, and the query a
// shrink asks at that size (the facets round it curve into the ball, so each finds one). Each
// query's sphere meets the boxes of many of the ring's triangles; argument 0 asks the analysis's
// scene (whose triangles' planes turn most of them away), 1 the plain loop of
// `BM_EmbreeNearestLimit`.
void BM_NearestPointsLargeBalls(benchmark::State& state) {
    using vorn_analysis::operator*;
    using vorn_analysis::operator+;
    static vorn_analysis::PartMesh const ring = vorn_analysis::MakeTorus(2000, 900, 160, 48);
    double const radius = 0.9 * 900;
    std::vector<vorn_analysis::Vec3> centres;
    for (std::size_t t = 0; t < ring.triangles.size(); ++t) {
        auto const& c = ring.triangles[t];
        vorn_analysis::Vec3 const centroid =
            (1.0 / 3.0) * (ring.nodes[c[0]] + ring.nodes[c[1]] + ring.nodes[c[2]]);
        vorn_analysis::Vec3 const inward =
            vorn_analysis::Normalised(-1.0 * vorn_analysis::AreaNormal(ring, static_cast<int>(t)));
        centres.push_back(centroid + radius * inward);
    }
    TimeFoundPoints(state, ring, centres, radius, state.range(0) == 1,
                    "most balls of 0.9 of the section should meet the ring");
}
BENCHMARK(BM_NearestPointsLargeBalls)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Two bodies of about `triangles` triangles together: a box 60 x 40 x 8 and a bar 40 x 20 x 12
// that enters it through its side and its top, on grids that do not meet.
vorn_analysis::PartMesh const& CrossingBodies(int triangles) {
    static std::map<int, std::unique_ptr<vorn_analysis::PartMesh>> parts;
    auto& part = parts[triangles];
    if (!part) {
        constexpr double kArea =
            2.0 * (60 * 40 + 60 * 8 + 40 * 8) + 2.0 * (40 * 20 + 40 * 12 + 20 * 12);
        double const step = std::sqrt(2.0 * kArea / triangles);
        part = std::make_unique<vorn_analysis::PartMesh>(vorn_analysis::SeparateBoxes(
            {{{0, 0, 0}, {60, 40, 8}}, {{40.3, 10.2, 2.1}, {80.3, 30.2, 14.1}}}, step));
    }
    return *part;
}

// A plate 60 x 40 x 2 of two triangles a side, as a CAD export gives a box, with a block
// 20 x 20 x 10 of about `triangles` triangles standing on it: the plate's top meets every
// triangle of the block's bottom.
vorn_analysis::PartMesh const& BlockOnCoarsePlate(int triangles) {
    static std::map<int, std::unique_ptr<vorn_analysis::PartMesh>> parts;
    auto& part = parts[triangles];
    if (!part) {
        constexpr double kArea = 2.0 * (20 * 20 + 20 * 10 + 20 * 10);
        double const step = std::sqrt(2.0 * kArea / triangles);
        vorn_analysis::PartMesh mesh =
            vorn_analysis::SeparateBoxes({{{0, 0, 0}, {60, 40, 2}}}, 100);
        vorn_analysis::PartMesh const block =
            vorn_analysis::SeparateBoxes({{{20.3, 10.2, 2}, {40.3, 30.2, 12}}}, step);
        int const offset = static_cast<int>(mesh.nodes.size());
        mesh.nodes.insert(mesh.nodes.end(), block.nodes.begin(), block.nodes.end());
        for (auto const& c : block.triangles)
            mesh.triangles.push_back({c[0] + offset, c[1] + offset, c[2] + offset});
        part = std::make_unique<vorn_analysis::PartMesh>(std::move(mesh));
    }
    return *part;
}

// A tube of about `triangles` triangles with cells about as long as wide, in an open half tube
// of a quarter of its strips, from 5 mm below the tube to 5 mm beyond it.
vorn_analysis::PartMesh const& TubeInSleeve(int triangles) {
    static std::map<int, std::unique_ptr<vorn_analysis::PartMesh>> parts;
    auto& part = parts[triangles];
    if (!part) {
        int const segments = 4 * static_cast<int>(std::lround(std::sqrt(triangles / 0.64) / 4));
        part = std::make_unique<vorn_analysis::PartMesh>(
            vorn_analysis::TubeInOpenSleeve(20.0, -5.0, 35.0, segments, segments / 8));
    }
    return *part;
}

void JoinSizes(benchmark::internal::Benchmark* benchmark) {
    for (int triangles : {100000, 1000000})
        for (int bodies : {1, 2})
            benchmark->Args({triangles, bodies});
    for (int triangles : {10000, 100000})
        benchmark->Args({triangles, 3});
    for (int triangles : {100000, 1000000})
        benchmark->Args({triangles, 4});
    // A fixed count: the step on one shell takes next to no time against its paused set-up.
    benchmark->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
}

// The step that makes one solid of the bodies, after the orientation: on a plate of one shell
// (which it leaves at once, bodies 1), on two crossing bodies (cut, classified, the T-junctions
// closed, bodies 2), on a fine block standing on a plate of two triangles a side (bodies 3) and
// on a tube in an open half tube lying on its wall and running past its ends (bodies 4: the half
// tube cut along the tube's ends and left out where it lies on the wall).
// `whole_ms` is the analysis up to that step on the same part, for scale.
void BM_JoinBodies(benchmark::State& state) {
    bool const crossing = state.range(1) == 2 || state.range(1) == 3;
    bool const sleeve = state.range(1) == 4;
    vorn_analysis::PartMesh const& part = state.range(1) == 3 ? BlockOnCoarsePlate(Triangles(state))
                                          : crossing          ? CrossingBodies(Triangles(state))
                                          : sleeve            ? TubeInSleeve(Triangles(state))
                                                              : AnalysisPlate(Triangles(state));
    TriangleTimer timer(state, PartTriangles(part));
    double before_seconds = 0.0;
    vorn_analysis::PartAnalysis analysis;
    for (auto _ : state) {
        timer.Prepare([&] {
            auto const start = std::chrono::steady_clock::now();
            analysis = vorn_analysis::PrepareFaces(part, 40.0);
            vorn_analysis::PartScene const scene(analysis.mesh, 0);
            vorn_analysis::OrientShellsOutward(analysis, scene);
            before_seconds +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        });
        timer.Time([&] { benchmark::DoNotOptimize(vorn_analysis::JoinBodies(analysis, 40.0)); });
    }
    if (crossing && analysis.defects.split_triangles == 0) {
        state.SkipWithError("the bodies were not cut where they cross");
        return;
    }
    if (sleeve && analysis.defects.on_body_split_triangles == 0) {
        state.SkipWithError("the half tube was not cut where the tube ends");
        return;
    }
    timer.Report();
    state.counters["whole_ms"] = 1e3 * before_seconds / static_cast<double>(state.iterations());
    state.counters["split"] = analysis.defects.split_triangles;
    state.counters["internal"] = analysis.defects.internal_triangles;
    if (sleeve) {
        state.counters["open_left_out"] = analysis.defects.on_body_triangles;
        state.counters["open_split"] = analysis.defects.on_body_split_triangles;
    }
}
BENCHMARK(BM_JoinBodies)->Apply(JoinSizes);

// Leaving out triangles given twice, on a plate that has none: the cost every part pays.
void BM_DropDuplicateTriangles(benchmark::State& state) {
    vorn_analysis::PartMesh const& plate = AnalysisPlate(Triangles(state));
    TriangleTimer timer(state, PartTriangles(plate));
    for (auto _ : state) {
        vorn_analysis::PartMesh mesh;
        timer.Prepare([&] { mesh = plate; });
        timer.Time([&] { benchmark::DoNotOptimize(vorn_analysis::DropDuplicateTriangles(mesh)); });
    }
    timer.Report();
}
BENCHMARK(BM_DropDuplicateTriangles)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The parallel loop's own cost, as the sphere method pays it up to ten times an analysis (its two
// passes and the grids' build): 4,096 entries of a few nanoseconds' work each, 16 at a time, on
// `state.range(0)` threads, so that the time is the threads' wake-up and the wait for them.
void BM_EntryLoop(benchmark::State& state) {
    struct Sum {
        std::size_t sum = 0;
    };
    constexpr std::size_t kEntries = 4096;
    std::size_t total = 0;
    for (auto _ : state) {
        std::vector<Sum> const sums = vorn_analysis::ForEachEntry<Sum>(
            kEntries, static_cast<int>(state.range(0)), {},
            [](std::size_t e, Sum& own) { own.sum += e; }, 16);
        total = 0;
        for (Sum const& s : sums)
            total += s.sum;
    }
    if (total != kEntries * (kEntries - 1) / 2) state.SkipWithError("an entry was left out");
}
BENCHMARK(BM_EntryLoop)->Arg(1)->Arg(UsableCores())->Unit(benchmark::kMicrosecond)->UseRealTime();

// Nearest points that are found, as in the shrink's steps before its last: for every entry of the
// plate a ball of 0.6 of the wall along its normal, which reaches 0.2 of the wall into the far
// face, searched within its radius. Beside `BM_NearestPoints`, whose half-wall balls mostly find
// nothing and meet under one triangle each, these meet about fifteen (the analysis's queries on
// the plates about eight). Argument 1: 0 the analysis's scene, 1 the plain loop of
// `BM_EmbreeNearestLimit`.
void BM_NearestPointsReaching(benchmark::State& state) {
    vorn_analysis::PartAnalysis const& plate = PreparedPlate(Triangles(state));
    double const radius = 1.8;
    std::vector<vorn_analysis::Vec3> centres;
    for (auto const& entry : plate.entries.entries)
        centres.push_back(plate.mesh.nodes[entry.node] + radius * entry.inward);
    TimeFoundPoints(state, plate.mesh, centres, radius, state.range(1) == 1,
                    "most balls of 0.6 of the wall should reach the far face");
}
BENCHMARK(BM_NearestPointsReaching)
    ->ArgsProduct({{10000, 100000, 1000000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace vorn_bench
