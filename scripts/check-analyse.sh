#!/usr/bin/env bash
# CI check of `vorn-cae analyse` end to end on closed CAD parts made by others: the sample STL
# parts of Debian's occt-misc package (installed with gmsh; scripts/install-deps.sh all). Each is
# analysed on two threads; the summary must show one closed shell with walls found nearly
# everywhere, and the files must agree with it: VTK's reader sees as many triangles in
# thickness.vtu as the face meshes hold, faces.csv lists every face and thickness.csv holds the
# summary's thinnest and thickest wall. A bad part must be refused with exit status 2 and nothing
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
samples=/usr/share/opencascade/data/stl
for part in sh2 propeller; do
  [ -f "$samples/$part.stl" ] || { echo "check-analyse: $samples/$part.stl missing (occt-misc)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for part in sh2 propeller; do
  out="$work/$part"
  "$program" analyse "$samples/$part.stl" --out "$out" --threads 2 --size 480x300 >"$work/$part.txt"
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

(faces,) = map(int, figure(r"^faces\s+(\d+) split at edges"))
shells, closed = map(int, figure(r"^part\s+(\d+) shells, (\d+) closed"))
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
