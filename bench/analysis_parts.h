// The part the analysis benchmarks share: a plate of about the asked number of triangles, made
// once per size, and its mesh as the analysis prepares it before any ray is cast.
#pragma once

#include <benchmark/benchmark.h>

#include "analysis/part_analysis.h"

namespace vorn_bench {

/// A 3 mm plate of square cells of 1 mm with about `triangles` triangles, made on first use.
vorn_analysis::PartMesh const& AnalysisPlate(int triangles);

/// The plate's faces and entries, made on first use (the rays' input).
vorn_analysis::PartAnalysis const& PreparedPlate(int triangles);

/// The sizes and thread counts of the ray benchmarks: 10k, 100k and 1M triangles, each on one
/// thread and on all cores.
void RaySizes(benchmark::internal::Benchmark* benchmark);

/// `rays_per_s` from the rays one iteration casts and the seconds it took.
void ReportRaysPerSecond(benchmark::State& state, double rays_per_iteration, double seconds);

}  // namespace vorn_bench
