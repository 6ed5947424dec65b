// A whole run's memory from measured runs.
#include "plot/record_memory.h"

namespace vorn_plot {

std::size_t BytesNeeded(std::size_t nodes, std::size_t triangles) {
    // Measured on parts of 10,000 to 2,000,000 triangles (peak resident memory of a whole run,
    // less the program's own), with room to spare.
    constexpr std::size_t kPerTriangle = 1400;
    constexpr std::size_t kPerNode = 200;
    return kPerTriangle * triangles + kPerNode * nodes;
}

}  // namespace vorn_plot
