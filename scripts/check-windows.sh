#!/usr/bin/env bash
# The Windows check: builds the windows preset with the mingw-w64 cross compiler, runs the whole
# test suite under Wine, reads the plug-in DLL's export table, checks that the DLLs and programs
# need no DLL beyond the system's and ours, and replays every example scenario with vorn-cae.exe
# under Wine against the expected outputs of the Linux build. Stops at the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${VORN_JOBS:-8}
build=build/windows
bin=$build/bin
scenarios=examples/scenarios
objdump=x86_64-w64-mingw32-objdump
exports="QX_CreateFillerMeshDriver;QX_create_range_mesh_driver;QX_setup_color_plot_data;QX_UpdateColorPlotData"
# What a plain 64-bit Windows has; the compiler's run-time DLLs are not among them.
system_dlls=" kernel32.dll msvcrt.dll ntdll.dll user32.dll gdi32.dll advapi32.dll shell32.dll ole32.dll
  oleaut32.dll ws2_32.dll bcrypt.dll "

# The preset's Wine settings, for the runs started from here: the build folder's own prefix, no
# debug channels, no display, no add-on installers.
export WINEPREFIX="$PWD/$build/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
# Programs are started as ctest starts them: again when Wine fails before the program runs.
wine_run="$PWD/scripts/run-under-wine.sh"

started=$SECONDS
step() { printf '\n---- windows: %s (at %ds)\n' "$*" $((SECONDS - started)); }
fail() {
  echo "check-windows: $*" >&2
  exit 1
}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

step "configure"
cmake --preset windows >/dev/null
# The prefix is made once here, so that test discovery during the build and the parallel test runs
# never race to create it.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  wine wineboot --init >"$build/wineboot.log" 2>&1 ||
    { cat "$build/wineboot.log" >&2; fail "could not make the Wine prefix $WINEPREFIX"; }
  wineserver --wait
fi

step "build"
cmake --build --preset windows --parallel "$jobs"

step "tests under Wine"
ctest --preset windows

step "export table of libvorn_cae.dll"
cmake -DLIBRARY="$bin/libvorn_cae.dll" -DOBJDUMP="$objdump" "-DEXPECTED=$exports" \
  -P cmake/CheckPeExports.cmake

step "DLLs that the DLLs and programs import"
for file in "$bin"/*.dll "$bin"/*.exe; do
  [ -e "$file" ] || continue
  while read -r dll; do
    [ -f "$bin/$dll" ] && continue
    lower=$(tr '[:upper:]' '[:lower:]' <<<"$dll")
    case "$system_dlls" in *" $lower "*) continue ;; esac
    case "$lower" in api-ms-win-*) continue ;; esac
    fail "$file imports $dll, which is neither a system DLL nor one of ours in $bin"
  done < <("$objdump" -p "$file" | sed -n 's/^[[:space:]]*DLL Name: //p')
done
echo "only system DLLs and ours"

step "example scenarios through vorn-cae.exe"
# The document must be the Linux one byte for byte, except for the registry key: it is the
# platform's spelling of the interface's type name, which may differ between compilers.
compare_documents() {
  python3 - "$@" <<'EOF'
import json, sys
expected_path, actual_path = sys.argv[1], sys.argv[2]
expected = open(expected_path, encoding="utf-8").read()
actual = open(actual_path, encoding="utf-8").read()
if expected == actual:
    sys.exit(0)

def keys(text, path):
    try:
        document = json.loads(text)
    except ValueError as error:
        sys.exit(f"{path}: not a JSON document: {error}")
    return [entry["key"] for entry in document.get("host", {}).get("registry", [])]

def masked(text, path):
    for key in keys(text, path):
        text = text.replace(json.dumps(key), '"<registry key>"')
    return text

if masked(expected, expected_path) != masked(actual, actual_path):
    import difflib
    sys.stdout.writelines(difflib.unified_diff(expected.splitlines(True), actual.splitlines(True),
                                               expected_path, "vorn-cae.exe"))
    sys.exit(1)
print(f"  (registry key differs: {keys(expected, expected_path)} / {keys(actual, actual_path)})")
EOF
}

# Documents (the examples and those outside the callers' limits): the run succeeds, prints the
# expected document (with the trace) and nothing on stderr.
count=0
for scenario in "$scenarios"/*.json "$scenarios"/limits/*.json; do
  case $scenario in *.expected.json) continue ;; esac
  expected=${scenario%.json}.expected.json
  [ -f "$expected" ] || fail "$scenario has no expected output $expected"
  status=0
  "$wine_run" "$bin/vorn-cae.exe" run "$scenario" --trace >"$scratch/out" 2>"$scratch/err" || status=$?
  [ "$status" -eq 0 ] || { cat "$scratch/err" >&2; fail "vorn-cae.exe run $scenario: exit status $status"; }
  [ ! -s "$scratch/err" ] || { cat "$scratch/err" >&2; fail "vorn-cae.exe run $scenario wrote on stderr"; }
  compare_documents "$expected" "$scratch/out" || fail "vorn-cae.exe run $scenario differs from $expected"
  echo "same document: $scenario"
  count=$((count + 1))
done
[ "$count" -gt 0 ] || fail "no scenarios in $scenarios"

# Malformed scenarios: refused with status 2, the expected line on stderr and nothing on stdout.
# The program is given the file name from the scenario's folder, as the expectations were made.
for scenario in "$scenarios"/malformed/*.json; do
  [ -e "$scenario" ] || continue
  name=$(basename "$scenario")
  expected=${scenario%.json}.expected.txt
  [ -f "$expected" ] || fail "$scenario has no expected refusal $expected"
  status=0
  (cd "$(dirname "$scenario")" && "$wine_run" "$OLDPWD/$bin/vorn-cae.exe" run "$name") \
    >"$scratch/out" 2>"$scratch/err" || status=$?
  [ "$status" -eq 2 ] || fail "vorn-cae.exe run $scenario: exit status $status, expected 2"
  [ ! -s "$scratch/out" ] || fail "vorn-cae.exe run $scenario printed on stdout though refused"
  cmp -s "$expected" "$scratch/err" ||
    { diff -u "$expected" "$scratch/err" || true; fail "vorn-cae.exe run $scenario: refusal differs"; }
  echo "same refusal: $scenario"
done

step "all Windows checks passed"
