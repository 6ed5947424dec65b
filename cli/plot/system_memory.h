// How much memory the machine has, in all and free now.
#pragma once

#include <cstddef>

namespace vorn_plot {

/// The machine's physical memory in bytes; 0 when it cannot be told.
double PhysicalMemoryBytes();

/// The memory the machine has free now, in bytes; 0 when it cannot be told.
std::size_t AvailableMemory();

}  // namespace vorn_plot
