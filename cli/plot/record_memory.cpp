// A whole run's memory from measured runs; the memory free now from the platform.
#include "plot/record_memory.h"

#include <fstream>
#include <sstream>
#include <string>

namespace vorn_plot {

std::size_t BytesNeeded(std::size_t nodes, std::size_t triangles) {
    // Measured on parts of 10,000 to 2,000,000 triangles (peak resident memory of a whole run,
    // less the program's own), with room to spare.
    constexpr std::size_t kPerTriangle = 1400;
    constexpr std::size_t kPerNode = 200;
    return kPerTriangle * triangles + kPerNode * nodes;
}

std::size_t AvailableMemory() {
    std::ifstream meminfo("/proc/meminfo");
    std::string line;
    while (std::getline(meminfo, line)) {
        std::istringstream fields(line);
        std::string name;
        std::size_t kib = 0;
        if (fields >> name >> kib && name == "MemAvailable:") return kib * 1024;
    }
    return 0;
}

}  // namespace vorn_plot
