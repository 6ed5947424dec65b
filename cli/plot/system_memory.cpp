// The machine's memory from the platform, the demo's needs from measured runs.
#include "plot/system_memory.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace vorn_plot {

double EstimatedPeakBytes(long long triangles) {
    // Peak resident size grows linearly with the part: the host's display objects, the record,
    // the read-back meshes and the file writers' buffers.
    constexpr double kBytesPerTriangle = 1000.0;  // 860 measured at a million triangles
    constexpr double kFixedBytes = 200e6;  // the pictures' buffers at the largest size, the rest
    return kFixedBytes + kBytesPerTriangle * static_cast<double>(triangles);
}

double PhysicalMemoryBytes() {
#if defined(_WIN32)
    MEMORYSTATUSEX status;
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

}  // namespace vorn_plot
