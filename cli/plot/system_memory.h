// How much memory the demo needs for a part of a given size, and how much the machine has.
#pragma once

namespace vorn_plot {

/// The demo's peak memory for a sample part of about `triangles` triangles, in bytes, as
/// measured on 64-bit Linux with a margin.
double EstimatedPeakBytes(long long triangles);

/// The machine's physical memory in bytes; 0 when it cannot be told.
double PhysicalMemoryBytes();

}  // namespace vorn_plot
