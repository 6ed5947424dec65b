// The machine's memory from the platform.
#include "plot/system_memory.h"

#include <fstream>
#include <sstream>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace vorn_plot {

// Asks the platform for the physical memory, and the text of /proc/meminfo for what is available
// now, with 0 as the answer when either fails.
double PhysicalMemoryBytes() {
#if defined(_WIN32)
    MEMORYSTATUSEX status;
    // The call fails unless dwLength holds the structure's size beforehand.
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) return 0;
    return static_cast<double>(status.ullTotalPhys);
#else
    long const pages = sysconf(_SC_PHYS_PAGES);
    long const page_size = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || page_size <= 0) return 0;
    return static_cast<double>(pages) * static_cast<double>(page_size);
#endif
}

std::size_t AvailableMemory() {
    std::ifstream meminfo("/proc/meminfo");
    std::string line;
    while (std::getline(meminfo, line)) {
        std::istringstream fields(line);
        std::string name;
        std::size_t kib = 0;
        // A line "MemAvailable: 2048 kB" gives 2048 * 1024 = 2097152 bytes.
        if (fields >> name >> kib && name == "MemAvailable:") return kib * 1024;
    }
    return 0;
}

}  // namespace vorn_plot
