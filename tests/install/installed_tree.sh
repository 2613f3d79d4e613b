#!/usr/bin/env bash
# The install tree as a user and a developer meet it: `cmake --install` into
# a fresh prefix holds exactly the files listed below; the installed
# programs find liborvant beside them; every public header compiles on its
# own; and the example program builds from the installed files only (with
# CMake and with pkg-config) and runs headless.
#
#   installed_tree.sh BUILD_DIR SOURCE_DIR
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD_DIR SOURCE_DIR" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
stage=$tmp/stage
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$stage" >"$tmp/install.log" 2>&1 ||
  { cat "$tmp/install.log"; fail "cmake --install"; }
version=$("$build/src/app/lenti3d" --version | awk '{print $2}')
[ -n "$version" ] || fail "lenti3d --version printed no version"

# What must be there: each pattern names one file, and no other file may
# be there (no tests, internal libraries or the platform's headers).
expected=(
  bin/lenti3d
  bin/lenti3d-render
  "lib/liborvant.so.$version"
  lib/liborvant.so.0
  lib/liborvant.so
  lib/liborvant.a
  lib/liborvant_main.a
  lib/pkgconfig/orvant.pc
  lib/cmake/ORVANT/ORVANTConfig.cmake
  lib/cmake/ORVANT/ORVANTConfigVersion.cmake
  lib/cmake/ORVANT/ORVANTTargets.cmake
  "lib/cmake/ORVANT/ORVANTTargets-*.cmake"
  include/orvant/orvant.h
  include/orvant/boxes.h
  include/orvant/cameras.h
  include/orvant/colour.h
  include/orvant/draw.h
  include/orvant/files.h
  include/orvant/frame.h
  include/orvant/images.h
  include/orvant/picture_size.h
  include/orvant/test_pattern.h
  include/orvant/text_draw.h
  include/orvant/text_windows.h
  include/orvant/version.h
  share/applications/lenti3d.desktop
  share/icons/hicolor/scalable/apps/lenti3d.svg
  share/icons/hicolor/48x48/apps/lenti3d.png
  share/icons/hicolor/128x128/apps/lenti3d.png
  share/icons/hicolor/256x256/apps/lenti3d.png
  share/man/man1/lenti3d.1
  share/man/man1/lenti3d-render.1
  share/doc/lenti3d/README.md
)
mapfile -t files < <(cd "$stage" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort)
declare -A matched=()
for f in "${files[@]}"; do
  hit=""
  for p in "${expected[@]}"; do
    # shellcheck disable=SC2053
    if [[ $f == $p ]]; then hit=$p; break; fi
  done
  [ -n "$hit" ] || fail "installed but not expected: $f"
  [ -z "${matched[$hit]:-}" ] || fail "two files for one entry: $hit"
  matched[$hit]=$f
done
for p in "${expected[@]}"; do
  [ -n "${matched[$p]:-}" ] || fail "not installed: $p"
done
echo "installed_tree: ${#files[@]} files, as listed"

# The installed programs: their own liborvant through the RPATH, not the build's.
readelf -d "$stage/bin/lenti3d" | grep -q 'R.*PATH.*\$ORIGIN/\.\./lib' ||
  fail "bin/lenti3d has no RPATH \$ORIGIN/../lib"
lib=$(realpath -m "$(ldd "$stage/bin/lenti3d" | awk '/liborvant/ {print $3}')")
[ "$lib" = "$stage/lib/liborvant.so.$version" ] || fail "bin/lenti3d loads liborvant from '$lib'"
[ "$("$stage/bin/lenti3d-render" --version)" = "$("$build/src/app/lenti3d" --version | sed s/^lenti3d/lenti3d-render/)" ] ||
  fail "lenti3d-render --version"
readelf -d "$stage/lib/liborvant.so.$version" | grep -q 'SONAME.*liborvant\.so\.0' ||
  fail "liborvant has no SONAME liborvant.so.0"

# Every public header compiles alone, with the installed headers only.
for h in "$stage"/include/orvant/*.h; do
  echo "#include <orvant/$(basename "$h")>" |
    g++ -std=c++20 -fsyntax-only -I"$stage/include" -x c++ - 2>"$tmp/h.log" ||
    { cat "$tmp/h.log"; fail "include/orvant/$(basename "$h") does not compile alone"; }
done

run_example() {  # BINARY NAME
  local out=$tmp/out-$2
  "$1" --backend=headless --cameras=demo --run-for=1 --save-windows="$out" >"$tmp/$2.log" 2>&1 ||
    { rc=$?; cat "$tmp/$2.log"; fail "the example ($2) ended with $rc"; }
  grep -q "Running: 2 camera(s)" "$tmp/$2.log" || { cat "$tmp/$2.log"; fail "the example ($2) did not run"; }
  for f in camera histogram; do
    [ -s "$out/$f.png" ] || { cat "$tmp/$2.log"; fail "the example ($2) wrote no $f.png"; }
  done
}

# The example with CMake: find_package(ORVANT) from the prefix only.
cmake -S "$src/examples/camera_histogram" -B "$tmp/ex-cmake" -G Ninja -DCMAKE_PREFIX_PATH="$stage" \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >"$tmp/ex.log" 2>&1 || { cat "$tmp/ex.log"; fail "example: cmake"; }
cmake --build "$tmp/ex-cmake" >>"$tmp/ex.log" 2>&1 || { cat "$tmp/ex.log"; fail "example: build"; }
if grep -E -- "-I ?($src/(include|src)|$build)" "$tmp/ex-cmake/compile_commands.json"; then
  fail "the example's build reads headers from the source or build tree"
fi
run_example "$tmp/ex-cmake/camera_histogram" cmake

# The same program on the static library (ORVANT::orvant_static): it links
# by the libraries' names alone and needs no liborvant.so at run time.
mkdir -p "$tmp/static-src"
cp "$src/examples/camera_histogram/main.cpp" "$tmp/static-src/"
cat >"$tmp/static-src/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.20)
project(camera_histogram_static LANGUAGES CXX)
find_package(ORVANT REQUIRED)
add_executable(camera_histogram main.cpp)
target_link_libraries(camera_histogram PRIVATE ORVANT::orvant_static)
EOF
cmake -S "$tmp/static-src" -B "$tmp/ex-static" -G Ninja -DCMAKE_PREFIX_PATH="$stage" \
  >"$tmp/static.log" 2>&1 || { cat "$tmp/static.log"; fail "static example: cmake"; }
cmake --build "$tmp/ex-static" >>"$tmp/static.log" 2>&1 ||
  { cat "$tmp/static.log"; fail "static example: build"; }
if ldd "$tmp/ex-static/camera_histogram" | grep -q liborvant; then
  fail "the static example loads liborvant.so"
fi
run_example "$tmp/ex-static/camera_histogram" static

# The example with pkg-config.
export PKG_CONFIG_PATH=$stage/lib/pkgconfig
[ "$(pkg-config --modversion orvant)" = "$version" ] || fail "pkg-config --modversion orvant"
flags=$(pkg-config --cflags --libs orvant)
case "$flags" in *"$src"* | *"$build"*) fail "orvant.pc points into the tree: $flags" ;; esac
# shellcheck disable=SC2086
g++ -o "$tmp/ex-pc" "$src/examples/camera_histogram/main.cpp" $flags -Wl,-rpath,"$stage/lib" \
  2>"$tmp/pc.log" || { cat "$tmp/pc.log"; fail "example: g++ with pkg-config"; }
run_example "$tmp/ex-pc" pkg-config
echo "installed_tree: the example builds (CMake, pkg-config) and runs from the installed prefix"
