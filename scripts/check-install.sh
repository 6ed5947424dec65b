#!/usr/bin/env bash
# CI check of the installed tree and the Debian package: `cmake --install` of the default build
# into a fresh prefix, a tiny consumer project built against it with find_package(vorn_cae), the
# installed vorn-cae run from PATH; then `cpack` and the same run from the package's files.
# Exits non-zero on the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/default
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake --preset default >/dev/null
fi
cmake --build --preset default -j 4 --target vorn_cae vorn-cae

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log"
for file in bin/vorn-cae lib/vorn_cae/libvorn_cae.so lib/vorn_cae/libvorn_sandbox_host.so \
  lib/vorn_cae/libvorn_sandbox_thickness.so include/vorn_cae/qx_thickness_cae.h \
  lib/cmake/vorn_cae/vorn_caeConfig.cmake share/man/man1/vorn-cae.1 share/doc/vorn-cae/copyright \
  share/doc/vorn-cae/README.md share/doc/vorn-cae/changelog.gz; do
  [ -e "$prefix/$file" ] || { echo "check-install: $file is not installed" >&2; exit 1; }
done

# The manual page reads without a warning, where groff is there to read it.
if command -v groff >/dev/null; then
  warnings=$(groff -man -Tutf8 -ww -z "$prefix/share/man/man1/vorn-cae.1" 2>&1)
  [ -z "$warnings" ] || { echo "$warnings" >&2; echo "check-install: vorn-cae.1 does not read cleanly" >&2; exit 1; }
fi

# A consumer of the plug-in's exports, through the package's imported target, with the one
# include path the README names (from a prefix that is not /usr, whose include/ a compiler
# searches anyway).
mkdir -p "$work/consumer"
cat >"$work/consumer/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(vorn_cae_consumer LANGUAGES CXX)
find_package(vorn_cae 0.1 REQUIRED)
add_executable(consumer main.cpp)
target_link_libraries(consumer PRIVATE vorn_cae::vorn_cae)
CMAKE
cat >"$work/consumer/main.cpp" <<'CPP'
// Calls the plug-in's exports with what their header documents as bad input: nothing happens.
#include <cstdio>

#include <vorn_cae/qx_thickness_cae.h>

int main() {
    QX_setup_color_plot_data(nullptr);
    QX_UpdateColorPlotData(nullptr);
    int const status = QX_CreateFillerMeshDriver(nullptr);
    std::printf("consumer: filler export returned %d\n", status);
    return status;
}
CPP
cmake -S "$work/consumer" -B "$work/consumer/build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/consumer/build" >/dev/null
"$work/consumer/build/consumer"

# The installed program from PATH finds the plug-in beside itself.
PATH="$prefix/bin:$PATH" vorn-cae --version
PATH="$prefix/bin:$PATH" vorn-cae demo --out "$work/demo" --triangles 2000 --size 640x400 \
  >"$work/demo.txt"
grep -q "^plug-in: $prefix/lib/vorn_cae/libvorn_cae.so" "$work/demo.txt" || {
  cat "$work/demo.txt" >&2; echo "check-install: the installed program loaded another plug-in" >&2; exit 1; }

# The Debian package holds the same tree under /usr; its program runs from the unpacked files.
(cd "$build" && cpack -G DEB -B "$work/package" >"$work/cpack.log") || { cat "$work/cpack.log" >&2; exit 1; }
deb=$(ls "$work"/package/vorn-cae_*.deb)
dpkg-deb --info "$deb" | grep -E "Package|Version|Depends" | sed 's/^/check-install: /'
# A program that reads CAD parts needs OpenCASCADE's runtime packages.
if ldd "$prefix/bin/vorn-cae" | grep -q libTKSTEP; then
  dpkg-deb --field "$deb" Depends | grep -q "libocct-data-exchange" ||
    { echo "check-install: the package reads CAD parts but does not depend on OpenCASCADE" >&2; exit 1; }
fi
dpkg-deb -x "$deb" "$work/root"
[ -L "$work/root/usr/bin/vorn-cae" ] || { echo "check-install: the package has no usr/bin/vorn-cae" >&2; exit 1; }
for file in usr/share/man/man1/vorn-cae.1 usr/share/doc/vorn-cae/copyright usr/share/doc/vorn-cae/README.md \
  usr/share/doc/vorn-cae/changelog.gz usr/include/vorn_cae/qx_thickness_cae.h; do
  [ -s "$work/root/$file" ] || { echo "check-install: the package has no $file" >&2; exit 1; }
done
# The changelog as Debian keeps it: gzip's best compression, no name or time stamp in its header
# (gzip -9n), reading back as the project's docs/changelog.
changelog="$work/root/usr/share/doc/vorn-cae/changelog.gz"
gzip -t "$changelog" || { echo "check-install: changelog.gz is no gzip file" >&2; exit 1; }
header=$(od -An -tx1 -N10 "$changelog" | tr -d ' \n')
# Bytes 4-7 the time stamp (zero), 8 the compression level's flag (02: the best).
[ "${header:8:8}" = 00000000 ] && [ "${header:16:2}" = 02 ] && [ "${header:6:2}" = 00 ] ||
  { echo "check-install: changelog.gz is not compressed with gzip -9n (header $header)" >&2; exit 1; }
gzip -dc "$changelog" | cmp -s - docs/changelog ||
  { echo "check-install: changelog.gz is not docs/changelog" >&2; exit 1; }
PATH="$work/root/usr/bin:$PATH" vorn-cae demo --out "$work/demo-deb" --triangles 2000 \
  --size 640x400 >/dev/null
echo "check-install: the installed tree builds a consumer and runs the demo from PATH; $(basename "$deb") too"

# The Windows zip, where the windows preset has been built: the DLL, its import library, the
# headers, the package and vorn-cae.exe with the sandbox DLLs.
if [ -f build/windows/CMakeCache.txt ] && [ -f build/windows/bin/libvorn_cae.dll ]; then
  (cd build/windows && cpack -G ZIP -B "$work/windows" >"$work/cpack-windows.log") ||
    { cat "$work/cpack-windows.log" >&2; exit 1; }
  listing=$(unzip -l "$work"/windows/vorn-cae-*-windows-x64.zip)
  for file in bin/libvorn_cae.dll lib/libvorn_cae.dll.a include/vorn_cae/qx_thickness_cae.h \
    lib/cmake/vorn_cae/vorn_caeConfig.cmake bin/vorn-cae.exe bin/libvorn_sandbox_host.dll; do
    grep -q "/$file\$" <<<"$listing" || { echo "check-install: the Windows zip lacks $file" >&2; exit 1; }
  done
  echo "check-install: the Windows zip holds the DLL, its import library, the headers and vorn-cae.exe"
fi
