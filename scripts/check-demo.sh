#!/usr/bin/env bash
# CI check of the demo's files in the field's own readers, headless: a demo run of 20,000
# triangles, then thickness.msh in gmsh (`gmsh -check` without duplicates, the option file's
# range, bands and colours, every view's name and element count through a script) and
# thickness.vtu in VTK's XML reader (values, NaN and `valid`, face names, the file's size); both
# readers must see the same values, and the tables and the colour map preset must agree with
# them. gmsh then draws each view alone and the README's steps (Range mesh ticked, Wall thickness
# unticked) headless under xvfb-run, each picture with its view's scale in its colours and the
# part seen from the pictures' view. Exits non-zero on the first failure.
# Needs Debian's gmsh, xvfb, python3-pil and python3-vtk9 (scripts/install-deps.sh all) and a
# built default preset (built here when missing). VORN_CHECK_KEEP=DIR keeps gmsh's pictures there.
set -euo pipefail
cd "$(dirname "$0")/.."

# VORN_CAE_PROGRAM may name another build's program (with its plug-in beside it).
program=${VORN_CAE_PROGRAM:-build/default/bin/vorn-cae}
if [ -z "${VORN_CAE_PROGRAM:-}" ] && { [ ! -x "$program" ] || [ ! -f build/default/bin/libvorn_cae.so ]; }; then
  cmake --preset default >/dev/null
  cmake --build --preset default -j 4 --target vorn-cae vorn_cae
fi
for tool in gmsh xvfb-run; do
  command -v "$tool" >/dev/null || { echo "check-demo: $tool is not installed" >&2; exit 1; }
done

work=$(mktemp -d)
trap '[ -n "${VORN_CHECK_KEEP:-}" ] && cp "$work"/gmsh-*.png "$VORN_CHECK_KEEP"/; rm -rf "$work"' EXIT
out="$work/out"

"$program" demo --out "$out" --triangles 20000 --size 640x400 >"$work/summary.txt" 2>"$work/progress.txt"
echo "check-demo: demo ran; $(grep '^display elements' "$work/summary.txt")"

# gmsh's own check of the mesh: no duplicate nodes or elements, exit status 0.
gmsh -check "$out/thickness.msh" >"$work/check.log" 2>&1 || {
  cat "$work/check.log" >&2; echo "check-demo: gmsh -check failed" >&2; exit 1; }
if grep -Ei "duplicate (node|element)s? (found|[0-9])|^Error|^Warning" "$work/check.log" >&2; then
  echo "check-demo: gmsh -check reported the lines above" >&2; exit 1
fi

# gmsh opens the mesh (with thickness.msh.opt beside it), prints its counts and every view's
# name and range, saves its options and writes every view back out in its own text form.
cat >"$work/views.geo" <<GEO
Merge "$out/thickness.msh";
Printf("nodes %g", Mesh.NbNodes) > "$work/gmsh-counts.txt";
Printf("triangles %g", Mesh.NbTriangles) >> "$work/gmsh-counts.txt";
Printf("quadrangles %g", Mesh.NbQuadrangles) >> "$work/gmsh-counts.txt";
Printf("views %g", PostProcessing.NbViews) >> "$work/gmsh-counts.txt";
PostProcessing.Format = 0;
For i In {0:PostProcessing.NbViews-1}
  Printf("view%g %g %g %g %g %g", i, View[i].RangeType, View[i].CustomMin, View[i].CustomMax, View[i].NbIso, View[i].IntervalsType) >> "$work/gmsh-counts.txt";
  Save View[i] Sprintf("$work/view%g.pos", i);
EndFor
Save "$work/gmsh-options.opt";
GEO
gmsh "$work/views.geo" -parse_and_exit >"$work/gmsh.log" 2>&1 || { cat "$work/gmsh.log" >&2; exit 1; }

# gmsh's own pictures, in one headless session: every view alone, then the README's steps.
{
  echo "Merge \"$out/thickness.msh\";"
  echo "For i In {0:PostProcessing.NbViews-1}"
  echo "  For j In {0:PostProcessing.NbViews-1}"
  echo "    View[j].Visible = (i == j);"
  echo "  EndFor"
  echo "  Draw;"
  echo "  Print Sprintf(\"$work/gmsh-view%g.png\", i);"
  echo "EndFor"
  echo "For j In {0:PostProcessing.NbViews-1}"
  echo "  View[j].Visible = 1;"
  echo "EndFor"
  echo "View[0].Visible = 0;"
  echo "Draw;"
  echo "Print \"$work/gmsh-readme.png\";"
  echo "Delete View[0];"
  echo "For i In {1:PostProcessing.NbViews}"
  echo "  Delete View[0];"
  echo "EndFor"
} >"$work/pictures.geo"
# The option file's camera: a demo seen from the front opens in gmsh as a wide, low band.
"$program" demo --out "$work/front" --triangles 2000 --size 640x400 --view front >/dev/null 2>&1
{
  echo "Merge \"$work/front/thickness.msh\";"
  echo "Draw;"
  echo "Print \"$work/gmsh-front.png\";"
} >>"$work/pictures.geo"
echo "Exit;" >>"$work/pictures.geo"
timeout 120 xvfb-run -a -s "-screen 0 1280x1024x24" gmsh "$work/pictures.geo" -nopopup \
  >"$work/gmsh-pictures.log" 2>&1 || { cat "$work/gmsh-pictures.log" >&2; exit 1; }

/usr/bin/python3 - "$work" "$out" <<'PY'
import csv, glob, json, math, os, re, sys
import vtk

work, out = sys.argv[1], sys.argv[2]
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
low, high = figure(r"^thickness\s+min (\S+) mm, max (\S+) mm")
bands, legend_low, legend_high = figure(r"^legend\s+(\d+) bands of \S+ mm from (\S+) to (\S+) mm")
low, high, bands = float(low), float(high), int(bands)
legend_low, legend_high = float(legend_low), float(legend_high)
# The legend runs from the thinnest wall to the area-weighted 98th percentile, its top band open
# where walls are thicker.
check(abs(legend_low - low) < 6e-4 and legend_high <= high + 6e-4,
      f"legend {legend_low}..{legend_high} outside the walls {low}..{high}")
check((legend_high < high - 6e-4) == ("the top band open, up to " in summary),
      "the summary's legend line does not say whether the top band is open")
(no_result,) = map(int, figure(r"^no result\s+(\d+) face elements"))
(faces,) = map(int, figure(r"^faces\s+(\d+) in the face table"))
check(re.search(r"^plug-in: \S*libvorn_cae\.so", summary, re.M), "the summary does not name the plug-in file")
check(re.search(r"the 3 thinnest of 12 bands \(\d\.\d{3} to \d\.\d{3} mm\)", summary),
      "the summary does not say which bands the range mesh holds")

# gmsh: counts, one view per kind on the legend's common range.
lines = open(f"{work}/gmsh-counts.txt").read().split("\n")
counts = {l.split()[0]: [float(v) for v in l.split()[1:]] for l in lines if l.strip()}
check(counts["triangles"][0] == face, f"gmsh triangles {counts['triangles']}, face triangles {face}: each written once")
check(counts["quadrangles"][0] == filler, f"gmsh quadrangles {counts['quadrangles']}, summary {filler}")
# The demo has elements without a result: a fourth view shows them grey.
check(counts["views"][0] == 4, f"gmsh views {counts['views']}, expected 4")
for i in range(3):
    range_type, cmin, cmax, nbiso, intervals = counts[f"view{i}"]
    check(range_type == 2 and abs(cmin - legend_low) < 6e-4 and abs(cmax - legend_high) < 6e-4,
          f"view {i}: range type {range_type} {cmin}..{cmax}, legend {legend_low}..{legend_high}")
    check(nbiso == bands and intervals == 3, f"view {i}: {nbiso} intervals of type {intervals}")

element = re.compile(r"^(ST|SQ)\((.*)\)\{(.*)\};$")
views = {}
for path in sorted(glob.glob(f"{work}/view*.pos")):
    text = open(path).read().splitlines()
    name = re.match(r'^View "(.*)" \{$', text[0]).group(1)
    values = []
    for line in text[1:-1]:
        match = element.match(line)
        check(match is not None, f"{path}: unreadable line {line!r}")
        if match:
            values.append([float(v) for v in match.group(3).split(",")])
    views[name] = values
check(sorted(views) == ["Filler", "No result", "Range mesh", "Wall thickness"], f"gmsh views {sorted(views)}")
check(len(views.get("No result", [])) == no_result, f"No result view: {len(views.get('No result', []))} elements, {no_result} without result")
wall = views.get("Wall thickness", [])
check(len(wall) == face - no_result, f"Wall thickness view: {len(wall)} elements, {face} - {no_result} without result")
check(len(views.get("Filler", [])) == filler, "Filler view elements")
check(0 < len(views.get("Range mesh", [])) <= rng, "Range mesh view elements")
flat = [v for e in wall for v in e]
check(all(v > 0 and math.isfinite(v) for v in flat), "a value without result in gmsh's wall view")
check(flat and abs(min(flat) - low) < 6e-4 and abs(max(flat) - high) < 6e-4,
      f"wall values in gmsh {min(flat, default=None)}..{max(flat, default=None)}, summary {low}..{high}")

# The option file's colour table: thin red first, the same colours as the preset.
options = open(f"{work}/gmsh-options.opt").read()
table = re.search(r"View\[0\]\.ColorTable = \{(.*?)\};", options, re.S)
gmsh_colours = [tuple(map(int, c.split(",")[:3])) for c in re.findall(r"\{([0-9, ]+)\}", table.group(1))] if table else []
check(len(gmsh_colours) == bands, f"gmsh colour table of {len(gmsh_colours)} colours")
check(gmsh_colours and gmsh_colours[0][0] > 150 and gmsh_colours[0][2] < 60, f"thin end of gmsh's table is not red: {gmsh_colours[:1]}")
preset = json.load(open(f"{out}/thickness_colormap.json"))
points = preset[0]["RGBPoints"]
preset_colours = [tuple(round(points[i + k] * 255) for k in (1, 2, 3)) for i in range(0, len(points), 8)]
check(preset_colours == gmsh_colours, f"preset colours {preset_colours} differ from gmsh's {gmsh_colours}")
check(abs(points[0] - legend_low) < 6e-4 and abs(points[-4] - legend_high) < 6e-4,
      f"preset range {points[0]}..{points[-4]}, legend {legend_low}..{legend_high}")
check(len(preset[0]["NanColor"]) == 3, "preset NaN colour")

# VTK: values, NaN where there is no result and valid beside it, face names, size.
size = os.path.getsize(f"{out}/thickness.vtu")
check(size < 1.5e6, f"thickness.vtu is {size} bytes at 20,000 triangles")
header = open(f"{out}/thickness.vtu", "rb").read(600).decode("latin-1")
check('compressor="vtkZLibDataCompressor"' in header and 'format="appended"' in header, "not compressed appended data")
reader = vtk.vtkXMLUnstructuredGridReader()
reader.SetFileName(f"{out}/thickness.vtu")
reader.Update()
grid = reader.GetOutput()
check(grid.GetNumberOfCells() == face + filler, f"VTK cells {grid.GetNumberOfCells()}, expected {face + filler}")
pd, cd, fd = grid.GetPointData(), grid.GetCellData(), grid.GetFieldData()
thickness, valid = pd.GetArray("thickness"), pd.GetArray("valid")
check(thickness is not None and valid is not None, "thickness or valid missing")
if thickness is not None and valid is not None:
    t = [thickness.GetValue(i) for i in range(thickness.GetNumberOfTuples())]
    ok = [valid.GetValue(i) for i in range(valid.GetNumberOfTuples())]
    nans = sum(1 for v in t if math.isnan(v))
    check(nans > 0, "no NaN in VTK's thickness though some elements have no result")
    check(all((v == 0) == math.isnan(x) for v, x in zip(ok, t)), "valid is not 0 exactly where thickness is NaN")
    check(not any(x == 0.0 for x in t), "a zero in VTK's thickness")
    finite = [x for x in t if not math.isnan(x)]
    r = thickness.GetRange()
    check(abs(min(finite) - low) < 6e-4 and abs(r[0] - low) < 6e-4, f"VTK's thickness range {r} starts below the thinnest wall {low}")
    # VTK's wall values, element by element, are gmsh's.
    mesh, in_range = cd.GetArray("mesh"), cd.GetArray("range_mesh")
    vtk_wall = []
    for c in range(grid.GetNumberOfCells()):
        if mesh.GetValue(c) != 0:
            continue
        ids = grid.GetCell(c).GetPointIds()
        values = [t[ids.GetId(k)] for k in range(ids.GetNumberOfIds())]
        if not any(math.isnan(v) for v in values):
            vtk_wall.append(values)
    # gmsh prints 16 significant digits, which need not read back to the same double.
    rounded = lambda elements: sorted(tuple(float(f"{v:.12g}") for v in e) for e in elements)
    check(rounded(vtk_wall) == rounded(wall), "VTK's and gmsh's wall values differ")
    check(sum(in_range.GetValue(c) for c in range(grid.GetNumberOfCells())) == rng, "range_mesh cells")
names, tags = fd.GetAbstractArray("face_name"), fd.GetArray("face_tag")
check(names is not None and names.GetNumberOfValues() == faces, f"face names: {names and names.GetNumberOfValues()} for {faces} faces")
if names is not None:
    check(names.GetValue(0) == "base", f"first face name {names.GetValue(0)!r}")
check(tags is not None and tags.GetNumberOfTuples() == faces, "face tags beside the names")

# The tables.
rows = list(csv.DictReader(open(f"{out}/thickness.csv")))
check(len(rows) == 3 * face, f"thickness.csv: {len(rows)} rows for {face} triangles")
empty = sum(1 for r in rows if r["thickness"] == "")
check(empty > 0 and all(float(r["thickness"]) > 0 for r in rows if r["thickness"]), "thickness.csv's empty cells")
per_face = list(csv.DictReader(open(f"{out}/faces.csv")))
check(len(per_face) == faces, f"faces.csv: {len(per_face)} faces")
check(sum(int(r["elements"]) for r in per_face) == face, "faces.csv's elements")
check(all(float(r["min"]) <= float(r["mean"]) <= float(r["max"]) for r in per_face if r["mean"]), "faces.csv's means")

# gmsh's pictures: each view alone with its scale, in the view's colours, at the bottom where gmsh
# draws it, and the part above it (the view from the option file is checked in the test run); the README's steps show the range mesh's scale.
from PIL import Image
opt_text = open(f"{out}/thickness.msh.opt").read()
view_names = re.findall(r"^// (Wall thickness|Range mesh|Filler|No result)$", opt_text, re.M)
view_tables = re.findall(r"^View\[(\d+)\]\.ColorTable = \{(.*)\};$", opt_text, re.M)
colours_of = {int(i): [tuple(map(int, c.split(","))) for c in re.findall(r"\{([0-9,]+)\}", t)] for i, t in view_tables}
def scale_and_part(path, colours, what, grey=False):
    image = Image.open(path).convert("RGB")
    w, h = image.size
    pixels = image.load()
    bottom = {}
    top = 0
    for y in range(h):
        for x in range(w):
            c = pixels[x, y]
            if y >= int(0.88 * h):
                bottom[c] = bottom.get(c, 0) + 1
            elif (c[0] == c[1] == c[2] and 60 < c[0] < 200) if grey else c != (255, 255, 255):
                top += 1
    missing = [c for c in colours if bottom.get(c, 0) < 30]
    check(not missing, f"{what}: gmsh's scale lacks the colours {missing} at the bottom of {path}")
    # gmsh lights the part, so its pixels are the colours darkened: what is not background.
    least = 100 if grey else 2000
    check(top > least, f"{what}: only {top} pixels of the part above the scale in {path}")
for i, name in enumerate(view_names):
    scale_and_part(f"{work}/gmsh-view{i}.png", colours_of[i], f"gmsh, {name} alone", name == "No result")
scale_and_part(f"{work}/gmsh-readme.png", colours_of[view_names.index("Range mesh")],
               "gmsh, Range mesh ticked and Wall thickness unticked")
def part_extent(path):
    image = Image.open(path).convert("RGB")
    w, h = image.size
    pixels = image.load()
    xs, ys = [], []
    # Above the coloured scales; the grey one of no result may lie higher, and text is grey too.
    for y in range(int(0.86 * h)):
        for x in range(w):
            c = pixels[x, y]
            if not c[0] == c[1] == c[2]:
                xs.append(x)
                ys.append(y)
    return (max(xs) - min(xs) + 1, max(ys) - min(ys) + 1) if xs else (0, 0)
front_w, front_h = part_extent(f"{work}/gmsh-front.png")
iso_w, iso_h = part_extent(f"{work}/gmsh-view0.png")
# The tray is 223 x 153 x 28 mm over the flange: from the front about eight times as wide as high,
# from the iso corner about one and a half.
check(front_h > 0 and front_w / front_h > 4, f"gmsh's front view of the tray is {front_w} x {front_h} pixels")
check(iso_h > 0 and 1.1 < iso_w / iso_h < 2.2, f"gmsh's iso view of the tray is {iso_w} x {iso_h} pixels")

if failures:
    print("check-demo: FAILED", *failures, sep="\n  ", file=sys.stderr)
    sys.exit(1)
print(f"check-demo: gmsh -check passes; gmsh draws every view with its scale; gmsh reads 4 views, 3 on the legend's {legend_low}..{legend_high} mm "
      f"in {bands} bands (walls {low}..{high} mm), "
      f"VTK reads {grid.GetNumberOfCells()} cells with NaN where there is no result, "
      f"thickness.vtu {size} bytes; the tables and the preset agree")
PY
