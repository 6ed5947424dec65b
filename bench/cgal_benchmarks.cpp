// CGAL's shape diameter function on the same plate as BM_AnalysePart: 25 rays per face in its
// default cone, raw values, on one thread (it has no parallel option).
#include <CGAL/Simple_cartesian.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/mesh_segmentation.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "analysis_parts.h"
#include "bench_counters.h"

namespace vorn_bench {
namespace {

using Kernel = CGAL::Simple_cartesian<double>;
using Mesh = CGAL::Surface_mesh<Kernel::Point_3>;

Mesh ToSurfaceMesh(vorn_analysis::PartMesh const& part) {
    Mesh mesh;
    std::vector<Mesh::Vertex_index> vertex;
    for (auto const& p : part.nodes)
        vertex.push_back(mesh.add_vertex({p[0], p[1], p[2]}));
    for (auto const& c : part.triangles)
        mesh.add_face(vertex[c[0]], vertex[c[1]], vertex[c[2]]);
    return mesh;
}

void BM_CgalSdf(benchmark::State& state) {
    int const triangles = static_cast<int>(state.range(0));
    Mesh mesh = ToSurfaceMesh(AnalysisPlate(triangles));
    auto sdf = mesh.add_property_map<Mesh::Face_index, double>("f:sdf", 0.0).first;
    TriangleTimer timer(state, static_cast<int>(mesh.number_of_faces()));
    double seconds = 0.0;
    for (auto _ : state) {
        auto const start = std::chrono::steady_clock::now();
        timer.Time([&] { CGAL::sdf_values(mesh, sdf, 2.0 / 3.0 * CGAL_PI, 25, false); });
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    std::vector<double> values;
    for (auto f : mesh.faces())
        values.push_back(sdf[f]);
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    double const median = values[values.size() / 2];
    // The plate is 3 mm thick; the function reads it somewhat thicker.
    if (!(median > 2.9 && median < 4.5)) {
        state.SkipWithError("CGAL's median of the plate is not about 3 mm");
        return;
    }
    timer.Report();
    ReportRaysPerSecond(state, 25.0 * static_cast<double>(mesh.number_of_faces()), seconds);
    state.counters["samples"] = static_cast<double>(mesh.number_of_faces());
    state.counters["median_mm"] = median;
}
// A million faces would take minutes per iteration.
BENCHMARK(BM_CgalSdf)
    ->Args({10000, 1})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
}  // namespace vorn_bench
