// The benchmark program's entry: the C library's heap set to keep what it is given back, then
// Google Benchmark's usual command line.
#include <benchmark/benchmark.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// Benchmarks that release what an iteration built and build it again (a fresh sandbox, a new
// toolkit grid) would otherwise get fresh pages from the kernel for large blocks every time, and
// measure the kernel zeroing them rather than their own work: glibc hands blocks above its mmap
// threshold straight back to the kernel and trims the heap's top. A host that has run for a
// while has its heap warm; so does this program, for the plug-in and the toolkit alike.
void KeepHeapWarm() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 32 << 20);  // the largest glibc accepts
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
}

}  // namespace

int main(int argc, char** argv) {
    KeepHeapWarm();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
