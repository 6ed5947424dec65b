#!/usr/bin/env python3
"""Splits the time of each plug-in operation into plug-in, host stand-in and thickness stand-in.

Usage: stand_in_split.py BENCH_PROGRAM [SIZE]

Runs each plug-in benchmark at SIZE triangles (default 1000000) under `perf record` with DWARF
call chains, keeps the samples taken inside the operation's export (what the benchmark prepares
between iterations is left out), and gives each sample to the library whose code it was in: the
innermost frame in the benchmark program (the plug-in, linked statically), the host stand-in or
the thickness stand-in. Time in the C and C++ libraries and the kernel goes to the library that
called them. Code inlined from the host's headers into the plug-in counts as plug-in. The toolkit
peers doing the same work are split the same way, their own loop in the plug-in's column.
Needs `perf` with permission to sample (perf_event_paranoid 2 or lower is enough for one's own
processes).
"""
import collections
import os
import subprocess
import sys
import tempfile

# Each benchmark with the functions its operation is entered through (an export may end in a
# jump to the plug-in's own function, which then stands in its place in the call chain).
OPERATIONS = (
    ("BM_Setup", ("QX_setup_color_plot_data",)),
    ("BM_UpdateUnchanged", ("QX_UpdateColorPlotData", "vorn_cae::UpdateFaceColors")),
    ("BM_UpdateHalfChanged", ("QX_UpdateColorPlotData", "vorn_cae::UpdateFaceColors")),
    ("BM_RangeMesh", ("QX_create_range_mesh_driver",)),
    ("BM_Filler", ("QX_CreateFillerMeshDriver",)),
    # The toolkit peers: their own loop stands where the plug-in does.
    ("BM_VtkSetupSameWork", ("vorn_bench::(anonymous namespace)::BuildGridFromRecord",)),
    ("BM_VtkUpdateSameWork", ("vorn_bench::(anonymous namespace)::UpdateValuesFromRecord",)),
)
LIBRARIES = (
    ("libvorn_sandbox_host.so", "host stand-in"),
    ("libvorn_sandbox_thickness.so", "thickness stand-in"),
)
PLUGIN = "plug-in"


TOOLKIT = "toolkit"


def library_of(dso, program):
    base = os.path.basename(dso)
    for name, label in LIBRARIES:
        if base == name:
            return label
    if base.startswith("libvtk"):
        return TOOLKIT
    return PLUGIN if base == program else None


def samples(path):
    """Yields each sample's frames, innermost first, as (symbol, dso)."""
    script = subprocess.run(
        ["perf", "script", "-i", path, "-F", "ip,sym,dso", "--no-inline"],
        check=True, capture_output=True, text=True).stdout
    frames = []
    for line in script.splitlines():
        line = line.strip()
        if not line:
            if frames:
                yield frames
            frames = []
            continue
        parts = line.split(" ", 1)
        if len(parts) < 2 or not parts[1].endswith(")"):
            continue
        symbol, _, dso = parts[1].rpartition(" (")
        frames.append((symbol, dso[:-1]))
    if frames:
        yield frames


def split(program, benchmark, entries, size, workdir):
    data = os.path.join(workdir, f"{benchmark}.data")
    subprocess.run(
        ["perf", "record", "-q", "-o", data, "--call-graph", "dwarf,32768", "-F", "250", program,
         f"--benchmark_filter=^{benchmark}/{size}$", "--benchmark_min_time=3"],
        check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    base = os.path.basename(program)
    counts = collections.Counter()
    for frames in samples(data):
        if not any(symbol.startswith(entries) for symbol, _ in frames):
            continue
        for _, dso in frames:
            label = library_of(dso, base)
            if label is not None:
                counts[label] += 1
                break
    return counts


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    program = os.path.abspath(sys.argv[1])
    size = int(sys.argv[2]) if len(sys.argv) == 3 else 1000000
    labels = (PLUGIN,) + tuple(label for _, label in LIBRARIES) + (TOOLKIT,)
    print("| Benchmark | Samples | " + " | ".join(labels) + " |")
    print("|---|---:|" + "---:|" * len(labels))
    with tempfile.TemporaryDirectory() as workdir:
        for benchmark, entries in OPERATIONS:
            counts = split(program, benchmark, entries, size, workdir)
            total = sum(counts.values())
            shares = " | ".join(
                f"{100.0 * counts[label] / total:.0f}%" if total else "–" for label in labels)
            print(f"| `{benchmark}/{size}` | {total} | {shares} |")


if __name__ == "__main__":
    main()
