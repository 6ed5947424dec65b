#!/usr/bin/env bash
# CI check of `vorn-cae analyse` end to end on closed CAD parts made by others: two sample STL
# parts of Debian's occt-misc package (installed with gmsh; scripts/install-deps.sh all) and, where
# the build reads CAD files, a STEP and a BREP part of it, whose faces are the model's. Each is
# analysed on two threads; the summary must show one closed shell with walls found nearly
# everywhere, and the files must agree with it: VTK's reader sees as many triangles in
# thickness.vtu as the face meshes hold, faces.csv lists every face and thickness.csv holds the
# summary's thinnest and thickest wall; OpenCASCADE prints nothing of its own. A bad part (and a
# bad CAD file) must be refused with exit status 2 and nothing
# written. Needs python3-vtk9 and a built default preset (built here when missing).
set -euo pipefail
cd "$(dirname "$0")/.."

program=${VORN_CAE_PROGRAM:-build/default/bin/vorn-cae}
if [ -z "${VORN_CAE_PROGRAM:-}" ] && { [ ! -x "$program" ] || [ ! -f build/default/bin/libvorn_cae.so ]; }; then
  cmake --preset default >/dev/null
  cmake --build --preset default --target vorn-cae vorn_cae
fi
if ! "$program" analyse --help >/dev/null 2>&1; then
  echo "check-analyse: this build has no analyse command (Embree or assimp missing)" >&2
  exit 1
fi
data=/usr/share/opencascade/data
parts=("$data/stl/sh2.stl" "$data/stl/propeller.stl")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A build without OpenCASCADE refuses CAD files, saying so.
cad=no
printf 'ISO-10303-21;\nnot a model\n' >"$work/bad.step"
if "$program" analyse "$work/bad.step" --out "$work/bad-step-out" 2>&1 | grep -q "not read by this build"; then
  echo "check-analyse: this build reads no CAD files; only the STL parts are checked"
else
  cad=yes
  parts+=("$data/step/screw.step" "$data/occ/bottle.brep")
fi
for path in "${parts[@]}"; do
  [ -f "$path" ] || { echo "check-analyse: $path missing (occt-misc)" >&2; exit 1; }
done

for path in "${parts[@]}"; do
  part=$(basename "$path")
  out="$work/$part"
  "$program" analyse "$path" --out "$out" --threads 2 --size 480x300 >"$work/$part.txt"
  /usr/bin/python3 - "$out" "$work/$part.txt" "$part" <<'PY'
import csv, re, sys
import vtk

out, summary_file, part = sys.argv[1:]
summary = open(summary_file).read()
def figure(pattern):
    match = re.search(pattern, summary, re.M)
    if not match:
        sys.exit(f"check-analyse: {part}: the summary has no line matching {pattern!r}:\n{summary}")
    return match.groups()

failures = []
def check(ok, what):
    if not ok:
        failures.append(what)

check(summary.startswith("vorn-cae analyse: "), "the summary does not come first on standard output")
(faces,) = map(int, figure(r"^faces\s+(\d+) (?:split at edges|B-rep faces of the model)"))
shells, closed = map(int, figure(r"^part\s+(\d+) shells?, (\d+) closed"))
low, high, valid, entries = figure(r"^thickness\s+min (\S+) mm, max (\S+) mm at (\d+) of (\d+) node face entries")
low, high, valid, entries = float(low), float(high), int(valid), int(entries)
check(shells == 1 and closed == 1, f"{shells} shells, {closed} closed")
check(valid >= 0.95 * entries, f"only {valid} of {entries} entries have a result")

reader = vtk.vtkXMLUnstructuredGridReader()
reader.SetFileName(f"{out}/thickness.vtu")
reader.Update()
grid = reader.GetOutput()
mesh_kind = grid.GetCellData().GetArray("mesh")
face_cells = sum(1 for i in range(grid.GetNumberOfCells()) if mesh_kind.GetValue(i) == 0)
rows = list(csv.DictReader(open(f"{out}/faces.csv")))
check(len(rows) == faces, f"faces.csv has {len(rows)} faces, the summary {faces}")
check(face_cells == sum(int(r["elements"]) for r in rows),
      f"thickness.vtu has {face_cells} face cells, faces.csv {sum(int(r['elements']) for r in rows)}")
values = [float(r["thickness"]) for r in csv.DictReader(open(f"{out}/thickness.csv")) if r["thickness"]]
check(abs(min(values) - low) < 1e-3 and abs(max(values) - high) < 1e-3,
      f"thickness.csv ranges {min(values)} to {max(values)}, the summary {low} to {high}")
if failures:
    sys.exit(f"check-analyse: {part}: " + "; ".join(failures))
print(f"check-analyse: {part}: {faces} faces, {face_cells} triangles, walls {low} to {high} mm, "
      f"{entries - valid} of {entries} entries without result")
PY
done

# A part that is no mesh: one line, exit status 2, no out folder.
printf 'not a mesh\n' >"$work/bad.obj"
set +e
"$program" analyse "$work/bad.obj" --out "$work/bad-out" 2>"$work/bad.txt"
status=$?
set -e
if [ "$status" -ne 2 ] || [ "$(wc -l <"$work/bad.txt")" -ne 1 ] || [ -e "$work/bad-out" ]; then
  echo "check-analyse: a bad part gave exit status $status and: $(cat "$work/bad.txt")" >&2
  exit 1
fi
echo "check-analyse: a bad part is refused: $(cat "$work/bad.txt")"

if [ "$cad" = yes ]; then
  # A CAD file that is no model: one line, exit status 2, no out folder.
  set +e
  "$program" analyse "$work/bad.step" --out "$work/bad-step-out" 2>"$work/bad-step.txt" >/dev/null
  status=$?
  set -e
  if [ "$status" -ne 2 ] || [ "$(wc -l <"$work/bad-step.txt")" -ne 1 ] || [ -e "$work/bad-step-out" ]; then
    echo "check-analyse: a bad STEP file gave exit status $status and: $(cat "$work/bad-step.txt")" >&2
    exit 1
  fi
  echo "check-analyse: a bad STEP file is refused: $(cat "$work/bad-step.txt")"
fi
