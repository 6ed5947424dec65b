#!/usr/bin/env bash
# CI check of the demo's result files in the field's own readers: a small demo run, then
# thickness.msh opened in gmsh by a .geo script (element counts, one view of element-node data
# per decoration) and thickness.vtu read by VTK's XML reader (counts and arrays); both readers
# must see the same values at every element node. Exits non-zero on the first failure.
# Needs Debian's gmsh and python3-vtk9 (scripts/install-deps.sh all) and a built default preset
# (built here when missing).
set -euo pipefail
cd "$(dirname "$0")/.."

# VORN_CAE_PROGRAM may name another build's program (with its plug-in beside it).
program=${VORN_CAE_PROGRAM:-build/default/bin/vorn-cae}
if [ -z "${VORN_CAE_PROGRAM:-}" ] && { [ ! -x "$program" ] || [ ! -f build/default/bin/libvorn_cae.so ]; }; then
  cmake --preset default >/dev/null
  cmake --build --preset default --target vorn-cae vorn_cae
fi
command -v gmsh >/dev/null || { echo "check-demo: gmsh is not installed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$program" demo --out "$work" --triangles 2000 --size 480x300 >"$work/summary.txt"
echo "check-demo: demo ran; $(grep '^display elements' "$work/summary.txt")"

# gmsh reads the mesh, reports its counts and writes every view back out in its own text form.
cat >"$work/check.geo" <<GEO
Merge "$work/thickness.msh";
Printf("nodes %g", Mesh.NbNodes) > "$work/gmsh-counts.txt";
Printf("triangles %g", Mesh.NbTriangles) >> "$work/gmsh-counts.txt";
Printf("quadrangles %g", Mesh.NbQuadrangles) >> "$work/gmsh-counts.txt";
Printf("views %g", PostProcessing.NbViews) >> "$work/gmsh-counts.txt";
PostProcessing.Format = 0;
For i In {0:PostProcessing.NbViews-1}
  Save View[i] Sprintf("$work/view%g.pos", i);
EndFor
GEO
gmsh "$work/check.geo" - >"$work/gmsh.log" 2>&1 || { cat "$work/gmsh.log" >&2; exit 1; }

/usr/bin/python3 - "$work" <<'PY'
import glob, math, re, sys
import vtk

work = sys.argv[1]
failures = []

def check(ok, what):
    if not ok:
        failures.append(what)

summary = open(f"{work}/summary.txt").read()
def figure(pattern):
    match = re.search(pattern, summary, re.M)
    if not match:
        sys.exit(f"check-demo: the summary has no line matching {pattern!r}:\n{summary}")
    return match.groups()

face, rng, filler = map(int, figure(r"^display elements\s+\d+: (\d+) face triangles, (\d+) range triangles, (\d+) filler quadrilaterals"))
(nodes,) = map(int, figure(r"^display nodes\s+(\d+)"))
(shown,) = map(int, figure(r"^decorations\s+\d+, (\d+) shown"))
low, high = map(float, figure(r"^thickness\s+min (\S+) mm, max (\S+) mm"))
check(face > 0 and rng > 0 and filler > 0, f"empty meshes in the summary: {face} {rng} {filler}")

# gmsh: counts of the mesh and of every view's element-node data.
counts = dict(line.split() for line in open(f"{work}/gmsh-counts.txt"))
counts = {k: int(float(v)) for k, v in counts.items()}
check(counts["nodes"] == nodes, f"gmsh nodes {counts['nodes']}, summary {nodes}")
check(counts["triangles"] == face + rng, f"gmsh triangles {counts['triangles']}, summary {face + rng}")
check(counts["quadrangles"] == filler, f"gmsh quadrangles {counts['quadrangles']}, summary {filler}")
check(counts["views"] == shown, f"gmsh views {counts['views']}, decorations shown {shown}")

element = re.compile(r"^(ST|SQ)\((.*)\)\{(.*)\};$")
gmsh_sum = {"face": 0.0, "range": 0.0, "filler": 0.0}
gmsh_elements = {"face": 0, "range": 0, "filler": 0}
face_values = []
for path in sorted(glob.glob(f"{work}/view*.pos")):
    lines = open(path).read().splitlines()
    name = re.match(r'^View "(.*)" \{$', lines[0]).group(1)
    kind = "range" if name == "thickness range mesh" else "filler" if name == "thickness filler mesh" else "face"
    for line in lines[1:-1]:
        match = element.match(line)
        check(match is not None, f"{path}: unreadable line {line!r}")
        if not match:
            continue
        corners = 3 if match.group(1) == "ST" else 4
        values = [float(v) for v in match.group(3).split(",")]
        check(len(values) == corners, f"{path}: {len(values)} values for {corners} nodes")
        check(len(match.group(2).split(",")) == 3 * corners, f"{path}: coordinates of {line!r}")
        gmsh_sum[kind] += sum(values)
        gmsh_elements[kind] += 1
        if kind == "face":
            face_values += [v for v in values if v != 0.0]
check(gmsh_elements == {"face": face, "range": rng, "filler": filler},
      f"elements in gmsh's views {gmsh_elements}, summary {face} {rng} {filler}")
check(face_values and abs(min(face_values) - low) < 6e-4 and abs(max(face_values) - high) < 6e-4,
      f"face values in gmsh {min(face_values, default=None)}..{max(face_values, default=None)}, summary {low}..{high}")

# VTK: the grid with its points per element node and its cell data.
reader = vtk.vtkXMLUnstructuredGridReader()
reader.SetFileName(f"{work}/thickness.vtu")
reader.Update()
grid = reader.GetOutput()
cells = face + rng + filler
check(grid.GetNumberOfCells() == cells, f"VTK cells {grid.GetNumberOfCells()}, expected {cells}")
check(grid.GetNumberOfPoints() == 3 * (face + rng) + 4 * filler,
      f"VTK points {grid.GetNumberOfPoints()}, expected {3 * (face + rng) + 4 * filler}")
arrays = {}
for data, names, size in ((grid.GetPointData(), ("thickness", "node_label"), grid.GetNumberOfPoints()),
                          (grid.GetCellData(), ("element_label", "face_tag", "mesh"), grid.GetNumberOfCells())):
    for name in names:
        array = data.GetArray(name)
        check(array is not None and array.GetNumberOfTuples() == size, f"VTK array {name} missing or not {size} long")
        if array is not None:
            arrays[name] = [array.GetValue(i) for i in range(array.GetNumberOfTuples())]
if not failures:
    mesh = arrays["mesh"]
    types = [grid.GetCellType(i) for i in range(cells)]
    check([mesh.count(k) for k in (0, 1, 2)] == [face, rng, filler], "cells per mesh in VTK")
    check(types.count(5) == face + rng and types.count(9) == filler, "VTK cell types")
    check(all((f == 0) == (m == 2) for f, m in zip(arrays["face_tag"], mesh)),
          "face tags: 0 exactly on the filler")
    # Each cell's points follow one another, so a cell's kind is repeated for its points.
    corners = [int(grid.GetCell(i).GetNumberOfPoints()) for i in range(cells)]
    point_mesh = [m for m, n in zip(mesh, corners) for _ in range(n)]
    thickness = arrays["thickness"]
    check(not any(math.isnan(v) for v in thickness), "NaN values in VTK's thickness")
    for kind, code in (("face", 0), ("range", 1), ("filler", 2)):
        vtk_sum = float(sum(v for v, m in zip(thickness, point_mesh) if m == code))
        check(math.isclose(vtk_sum, gmsh_sum[kind], rel_tol=1e-12, abs_tol=1e-9),
              f"{kind} values: VTK sums {vtk_sum}, gmsh {gmsh_sum[kind]}")
    # A node whose result is missing shows each of its elements' own values: one display node,
    # several values, which only data per element node can keep.
    point_face = [f for f, n in zip(arrays["face_tag"], corners) for _ in range(n)]
    values_at = {}
    for label, face_tag, value, m in zip(arrays["node_label"], point_face, thickness, point_mesh):
        if m == 0:
            values_at.setdefault((face_tag, label), set()).add(value)
    check(any(len(v) > 1 for v in values_at.values()), "no node keeps different values per element")

if failures:
    print("check-demo: FAILED", *failures, sep="\n  ", file=sys.stderr)
    sys.exit(1)
print(f"check-demo: gmsh and VTK read {cells} elements ({face} face, {rng} range, {filler} filler) "
      f"and {counts['views']} views with the same element-node values")
PY
