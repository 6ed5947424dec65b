#!/usr/bin/env bash
# Installs the Debian 12 packages the project needs. `install-deps.sh demo` installs what the demo
# needs; `install-deps.sh all` (the default) adds what the whole test run needs.
set -euo pipefail

profile=${1:-all}
# The demo (scripts/run-demo.sh, the `demo` preset): compiler and build tools, the command line's
# JSON and option libraries, cairo for the pictures, zlib for the compressed VTK grid.
demo_packages=(cmake ninja-build g++ pkg-config nlohmann-json3-dev libcli11-dev libcairo2-dev
  zlib1g-dev)
# The part analysis (`vorn-cae analyse`): ray tracing, mesh file reading and CAD file reading
# (OpenCASCADE: STEP, IGES, BREP).
analysis_packages=(libembree-dev libassimp-dev zlib1g-dev libocct-data-exchange-dev
  libocct-modeling-algorithms-dev libocct-foundation-dev libocct-modeling-data-dev
  libocct-ocaf-dev)
all_packages=("${demo_packages[@]}" "${analysis_packages[@]}" libgtest-dev libgmock-dev
  libbenchmark-dev googletest valgrind clang
  libclang-rt-14-dev g++-mingw-w64-x86-64-posix wine wine64 gmsh python3-vtk9 python3-pil
  libvtk9-dev libcgal-dev chromium nodejs occt-misc xvfb xauth)

case "$profile" in
  demo) packages=("${demo_packages[@]}") ;;
  all) packages=("${all_packages[@]}") ;;
  *) echo "usage: $0 [demo|all]" >&2; exit 2 ;;
esac

missing=()
# The browser view's tests need npm: Debian's nodejs comes without it (package npm); a nodejs
# that brings its own is left alone.
if [ "$profile" = all ] && ! command -v npm >/dev/null; then packages+=(npm); fi
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
