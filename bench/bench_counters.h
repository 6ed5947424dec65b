// The counters every benchmark reports, so that runs can be compared per triangle whatever the
// part's size.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>

namespace vorn_bench {

/// Times the measured operation of each iteration with the wall clock and reports `ns_per_tri`
/// (or the counter named), the time per iteration divided by the part's triangles. What a benchmark
/// prepares between iterations is left out of both this figure and Google Benchmark's own time:
/// `Prepare` runs it with the benchmark's timers paused.
class TriangleTimer {
public:
    TriangleTimer(benchmark::State& state, int triangles, char const* counter = "ns_per_tri")
        : m_state(state), m_triangles(triangles), m_counter(counter) {}

    template <class Operation>
    void Time(Operation&& operation) {
        auto const start = Clock::now();
        operation();
        m_seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }

    template <class Work>
    void Prepare(Work&& work) {
        m_state.PauseTiming();
        work();
        m_state.ResumeTiming();
    }

    void Report() {
        m_state.counters[m_counter] = benchmark::Counter(
            m_seconds * 1e9 / static_cast<double>(m_triangles), benchmark::Counter::kAvgIterations);
    }

private:
    using Clock = std::chrono::steady_clock;
    benchmark::State& m_state;
    int m_triangles;
    char const* m_counter;
    double m_seconds = 0.0;
};

/// Reports `bytes_per_tri`: memory one run of the operation added, per triangle.
inline void ReportBytesPerTriangle(benchmark::State& state, std::size_t bytes, int triangles) {
    state.counters["bytes_per_tri"] = static_cast<double>(bytes) / static_cast<double>(triangles);
}

/// The benchmark sizes: triangles of the part.
inline void PartSizes(benchmark::internal::Benchmark* benchmark) {
    benchmark->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
}

}  // namespace vorn_bench
