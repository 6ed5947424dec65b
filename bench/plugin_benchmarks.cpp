// The plug-in's operations on the benchmark part, through its exports in the sandbox with tracing
// off: colour plot set-up, the update after no change and after half the results changed, the
// range mesh and the filler mesh.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "bench_counters.h"
#include "host/sandbox_host.h"
#include "plugin_checks.h"
#include "plugin_scene.h"
#include "qx_thickness_cae.h"

namespace vorn_bench {
namespace {

int Triangles(benchmark::State const& state) {
    return static_cast<int>(state.range(0));
}

bool Fail(benchmark::State& state, std::string const& error) {
    if (error.empty()) return false;
    state.SkipWithError(error.c_str());
    return true;
}

void BM_Setup(benchmark::State& state) {
    Scene& scene = Scene::For(Triangles(state));
    QX_THICKNESS_data_s* record = scene.FreshRecord();
    std::size_t const before = HostBytes();
    std::uint64_t const calls = CountHostCalls([&] { QX_setup_color_plot_data(record); });
    std::size_t const added = HostBytes() - before;
    if (Fail(state, CheckSetUp(scene, record))) return;

    TriangleTimer timer(state, scene.Triangles());
    for (auto _ : state) {
        timer.Prepare([&] { record = scene.FreshRecord(); });
        timer.Time([&] { QX_setup_color_plot_data(record); });
    }
    scene.MarkChanged();
    timer.Report();
    ReportBytesPerTriangle(state, added, scene.Triangles());
    ReportHostCalls(state, calls, scene.Triangles());
}
BENCHMARK(BM_Setup)->Apply(PartSizes);

void BM_UpdateUnchanged(benchmark::State& state) {
    Scene& scene = Scene::For(Triangles(state));
    QX_THICKNESS_data_s* record = scene.SetUpRecord();

    // Moved by less than the tolerance, nothing may be written.
    scene.SetEntryOffsets({kUnchangedOffset, kUnchangedOffset});
    std::size_t const before = HostBytes();
    std::uint64_t const calls = CountHostCalls([&] { QX_UpdateColorPlotData(record); });
    std::size_t const added = HostBytes() - before;
    std::size_t written = 0;
    if (Fail(state, CheckFaceValues(scene, record, EntryOffsets{}, written))) return;
    scene.SetEntryOffsets({});

    TriangleTimer timer(state, scene.Triangles());
    for (auto _ : state)
        timer.Time([&] { QX_UpdateColorPlotData(record); });
    timer.Report();
    ReportBytesPerTriangle(state, added, scene.Triangles());
    ReportHostCalls(state, calls, scene.Triangles());
}
BENCHMARK(BM_UpdateUnchanged)->Apply(PartSizes);

void BM_UpdateHalfChanged(benchmark::State& state) {
    Scene& scene = Scene::For(Triangles(state));
    QX_THICKNESS_data_s* record = scene.SetUpRecord();

    // The decorations hold the base values; the changed half moves back and forth by more than the
    // tolerance, the other half by less, and never further than that from what is held.
    EntryOffsets const moved{kChangedOffset, kUnchangedOffset};
    EntryOffsets const back{};
    scene.SetEntryOffsets(moved);
    std::size_t const before = HostBytes();
    std::uint64_t const calls = CountHostCalls([&] { QX_UpdateColorPlotData(record); });
    std::size_t const added = HostBytes() - before;
    std::size_t written = 0;
    if (Fail(state, CheckFaceValues(scene, record, {kChangedOffset, 0.0}, written))) return;
    if (written != ChangedElementNodes(scene) || written == 0) {
        Fail(state, "the update wrote " + std::to_string(written) + " values, expected " +
                        std::to_string(ChangedElementNodes(scene)));
        return;
    }

    TriangleTimer timer(state, scene.Triangles());
    bool forth = false;
    for (auto _ : state) {
        timer.Prepare([&] { scene.SetEntryOffsets(forth ? moved : back); });
        forth = !forth;
        timer.Time([&] { QX_UpdateColorPlotData(record); });
    }
    // Back to the set-up's values, in the record and in the decorations.
    scene.SetEntryOffsets(back);
    QX_UpdateColorPlotData(record);
    timer.Report();
    ReportBytesPerTriangle(state, added, scene.Triangles());
    ReportHostCalls(state, calls, scene.Triangles());
    state.counters["written_per_tri"] =
        static_cast<double>(written) / static_cast<double>(scene.Triangles());
}
BENCHMARK(BM_UpdateHalfChanged)->Apply(PartSizes);

void BM_RangeMesh(benchmark::State& state) {
    Scene& scene = Scene::For(Triangles(state));
    QX_THICKNESS_data_s* record = scene.FreshRecord();
    RangeQuery query(scene.Tags());

    // The first run allocates the range lists and the colour data; the repeated runs that follow
    // reuse them. Between runs the sandbox is emptied, which takes the earlier range mesh with its
    // nodes, elements and decoration: the driver never deletes it itself.
    query.Run(record);
    scene.ResetHost();
    ObjectCounts const counts = CountObjects();
    std::size_t const before = HostBytes();
    std::uint64_t const calls = CountHostCalls([&] { query.Run(record); });
    std::size_t const added = HostBytes() - before;
    if (Fail(state, CheckRangeMesh(scene, record, counts))) return;

    std::size_t repeated_allocations = vorn_sandbox::Memory().allocations;
    std::size_t repeated_runs = 1;
    TriangleTimer timer(state, scene.Triangles());
    for (auto _ : state) {
        timer.Prepare([&] {
            scene.ResetHost();  // the account starts again at 0
        });
        timer.Time([&] { query.Run(record); });
        repeated_allocations += vorn_sandbox::Memory().allocations;
        ++repeated_runs;
    }
    timer.Report();
    ReportBytesPerTriangle(state, added, scene.Triangles());
    ReportHostCalls(state, calls, scene.Triangles());
    state.counters["sm_calloc_per_run"] =
        static_cast<double>(repeated_allocations) / static_cast<double>(repeated_runs);
}
BENCHMARK(BM_RangeMesh)->Apply(PartSizes);

void BM_Filler(benchmark::State& state) {
    Scene& scene = Scene::For(Triangles(state));
    QX_THICKNESS_data_s* record = scene.FreshFillerRecord();
    std::size_t const before = HostBytes();
    std::uint64_t const calls = CountHostCalls([&] { QX_CreateFillerMeshDriver(record); });
    std::size_t const added = HostBytes() - before;
    if (Fail(state, CheckFiller(scene, record))) return;

    TriangleTimer timer(state, scene.Triangles());
    for (auto _ : state) {
        timer.Prepare([&] { scene.RefreshFiller(); });
        timer.Time([&] { QX_CreateFillerMeshDriver(record); });
    }
    scene.MarkChanged();
    timer.Report();
    ReportBytesPerTriangle(state, added, scene.Triangles());
    ReportHostCalls(state, calls, scene.Triangles());
}
BENCHMARK(BM_Filler)->Apply(PartSizes);

}  // namespace
}  // namespace vorn_bench
