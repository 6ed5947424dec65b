// The memory-bound limit of the plug-in's essential work, as the tightest plain loops over flat
// vectors: building element-node data (3 node indices and 3 values per triangle copied) and
// updating it (each value compared, those that differ by more than 1e-10 written).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <vector>

#include "bench_counters.h"
#include "structured_part.h"

namespace vorn_bench {
namespace {

constexpr double kTolerance = 1e-10;

void CopyElementNodeData(std::vector<int> const& nodes, std::vector<double> const& values,
                         int* node_out, double* value_out) {
    std::size_t const count = nodes.size();
    for (std::size_t i = 0; i < count; ++i) {
        node_out[i] = nodes[i];
        value_out[i] = values[i];
    }
}

// A select instead of a branch: the changed values are a random half, which a branch would
// mispredict half the time, and storing a value back unchanged costs no more than skipping it.
void WriteChanged(double const* fresh, double* held, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        double const old = held[i];
        held[i] = std::fabs(fresh[i] - old) <= kTolerance ? old : fresh[i];
    }
}

void BM_BaselineBuild(benchmark::State& state) {
    StructuredPart const& part = CachedPart(static_cast<int>(state.range(0)));
    std::vector<int> nodes(part.tri_nodes.size());
    std::vector<double> values(part.tri_values.size());
    CopyElementNodeData(part.tri_nodes, part.tri_values, nodes.data(), values.data());
    if (nodes != part.tri_nodes || values != part.tri_values) {
        state.SkipWithError("element-node data not copied");
        return;
    }
    TriangleTimer timer(state, part.Triangles());
    for (auto _ : state) {
        timer.Time([&] {
            CopyElementNodeData(part.tri_nodes, part.tri_values, nodes.data(), values.data());
            benchmark::DoNotOptimize(nodes.data());
            benchmark::DoNotOptimize(values.data());
            benchmark::ClobberMemory();
        });
    }
    timer.Report();
}
BENCHMARK(BM_BaselineBuild)->Apply(PartSizes);

void BM_BaselineUpdate(benchmark::State& state) {
    StructuredPart const& part = CachedPart(static_cast<int>(state.range(0)));
    std::size_t const count = part.tri_values.size();
    // The element-node values of the entries the plug-in's update benchmark changes.
    std::vector<double> moved(count);
    std::vector<double> expected(count);
    for (std::size_t i = 0; i < count; ++i) {
        bool const changed = EntryInChangedHalf(part.tri_entries[i]);
        moved[i] = part.tri_values[i] + (changed ? kChangedOffset : kUnchangedOffset);
        expected[i] = changed ? moved[i] : part.tri_values[i];
    }
    std::vector<double> held = part.tri_values;
    WriteChanged(moved.data(), held.data(), count);
    if (held != expected) {
        state.SkipWithError("the update wrote the wrong values");
        return;
    }

    TriangleTimer timer(state, part.Triangles());
    bool forth = false;
    for (auto _ : state) {
        double const* fresh = forth ? moved.data() : part.tri_values.data();
        forth = !forth;
        timer.Time([&] {
            WriteChanged(fresh, held.data(), count);
            benchmark::DoNotOptimize(held.data());
            benchmark::ClobberMemory();
        });
    }
    timer.Report();
}
BENCHMARK(BM_BaselineUpdate)->Apply(PartSizes);

}  // namespace
}  // namespace vorn_bench
