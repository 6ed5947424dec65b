#!/usr/bin/env python3
"""Turns a vorn_cae_bench JSON file into the tables of docs/performance.md.

Usage: performance_table.py RESULTS.json

Reads the median of every benchmark (the run needs --benchmark_repetitions=3 or more) and prints
the figures per triangle and the goal ratios, each ratio taken from this one run.
"""
import json
import sys

SIZES = (10000, 100000, 1000000)
ROWS = (
    ("BM_Setup", "colour plot set-up on a fresh record"),
    ("BM_UpdateUnchanged", "update, nothing changed"),
    ("BM_UpdateHalfChanged", "update, half the values changed"),
    ("BM_RangeMesh", "range mesh, about half the elements, repeated"),
    ("BM_Filler", "filler mesh, N/2 quadrilaterals"),
    ("BM_BaselineBuild", "plain loop: copy 3 indices and 3 values"),
    ("BM_BaselineUpdate", "plain loop: compare and write 3 values"),
    ("BM_BaselineRangeWalk", "tightest loop: range mesh work in its order, prefetching"),
    ("BM_BaselineRangeWalkPlain", "the same as a plain loop"),
    ("BM_VtkBuildItem", "VTK: InsertNextPoint/InsertNextCell/InsertNextTuple3"),
    ("BM_VtkUpdate", "VTK: GetComponent/SetComponent"),
    ("BM_VtkSetupSameWork", "VTK: per-item build, values by lookups and rule"),
    ("BM_VtkUpdateSameWork", "VTK: values by lookups and rule, changed ones written"),
)
PLUGIN = ("BM_Setup", "BM_UpdateUnchanged", "BM_UpdateHalfChanged", "BM_RangeMesh", "BM_Filler")


def medians(path):
    with open(path) as handle:
        data = json.load(handle)
    found = {}
    for run in data["benchmarks"]:
        if run.get("aggregate_name") != "median":
            continue
        name, size = run["run_name"].split("/")
        found[(name, int(size))] = run
    return data.get("context", {}), found


def figure(found, name, size, counter="ns_per_tri"):
    run = found.get((name, size))
    return None if run is None or counter not in run else float(run[counter])


def cell(value, digits=1):
    return "–" if value is None else f"{value:.{digits}f}"


def ratio_row(label, numerator, denominator, limit):
    if numerator is None or denominator is None:
        return f"| {label} | – | ≤ {limit:g} | not measured |"
    ratio = numerator / denominator
    verdict = "met" if ratio <= limit else "not met"
    return f"| {label} | {ratio:.2f} | ≤ {limit:g} | {verdict} |"


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    context, found = medians(sys.argv[1])
    print("| Benchmark | What it does | " + " | ".join(f"{n:,}" for n in SIZES) + " |")
    print("|---|---|" + "---:|" * len(SIZES))
    for name, what in ROWS:
        cells = " | ".join(cell(figure(found, name, n)) for n in SIZES)
        print(f"| `{name}` | {what} | {cells} |")
    print()
    print("| Benchmark | Calls into the stand-ins per triangle | " +
          " | ".join(f"{n:,}" for n in SIZES) + " |")
    print("|---|---|" + "---:|" * len(SIZES))
    for name in PLUGIN:
        cells = " | ".join(cell(figure(found, name, n, "host_calls_per_tri"), 2) for n in SIZES)
        print(f"| `{name}` | `host_calls_per_tri` | {cells} |")
    print()
    print("| Goal (at 1,000,000 triangles unless said) | Ratio | Limit | |")
    print("|---|---:|---:|---|")
    big, small = SIZES[-1], SIZES[0]
    print(ratio_row("`BM_Setup` / `BM_VtkBuildItem`", figure(found, "BM_Setup", big),
                    figure(found, "BM_VtkBuildItem", big), 3))
    for name in ("BM_UpdateUnchanged", "BM_UpdateHalfChanged"):
        print(ratio_row(f"`{name}` / `BM_VtkUpdate`", figure(found, name, big),
                        figure(found, "BM_VtkUpdate", big), 3))
    print(ratio_row("`BM_Setup` / `BM_VtkSetupSameWork`", figure(found, "BM_Setup", big),
                    figure(found, "BM_VtkSetupSameWork", big), 1.0))
    print(ratio_row("`BM_UpdateHalfChanged` / `BM_VtkUpdateSameWork`",
                    figure(found, "BM_UpdateHalfChanged", big),
                    figure(found, "BM_VtkUpdateSameWork", big), 1.0))
    print(ratio_row("`BM_RangeMesh` / `BM_BaselineRangeWalk`", figure(found, "BM_RangeMesh", big),
                    figure(found, "BM_BaselineRangeWalk", big), 1.3))
    for name in PLUGIN:
        print(ratio_row(f"`{name}` per triangle, 1,000,000 / 10,000", figure(found, name, big),
                        figure(found, name, small), 1.5))
    bytes_per_tri = figure(found, "BM_Setup", big, "bytes_per_tri")
    verdict = "–" if bytes_per_tri is None else ("met" if bytes_per_tri <= 300 else "not met")
    print(f"| `BM_Setup` bytes per triangle | {cell(bytes_per_tri, 0)} | ≤ 300 | {verdict} |")
    callocs = [figure(found, "BM_RangeMesh", n, "sm_calloc_per_run") for n in SIZES]
    if all(c is not None for c in callocs):
        verdict = "met" if all(c == 0 for c in callocs) else "not met"
        print(f"| `BM_RangeMesh` SM_calloc per repeated run | {max(callocs):g} | 0 | {verdict} |")
    print()
    print(f"Run: {context.get('date', '?')}, {context.get('num_cpus', '?')} CPUs at "
          f"{context.get('mhz_per_cpu', '?')} MHz, load average "
          f"{', '.join(f'{x:.2f}' for x in context.get('load_avg', []))}.")


if __name__ == "__main__":
    main()
