#!/usr/bin/env bash
# The Debian packages as `make package` writes them: lenti3d depends on the
# packages of the libraries it links (as dpkg-shlibdeps finds them) and on
# the fonts it draws with, never on a -dev package; lenti3d-dev depends on
# lenti3d of the same version; each holds its own part of the install tree.
#
#   debian_package.sh BUILD_DIR
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

(cd "$tmp" && cpack --config "$build/CPackConfig.cmake" -B "$tmp") >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log"; fail "cpack"; }
version=$("$build/src/app/lenti3d" --version | awk '{print $2}')
arch=$(dpkg --print-architecture)
run=$tmp/lenti3d_${version}_$arch.deb
dev=$tmp/lenti3d-dev_${version}_$arch.deb
[ -f "$run" ] || { ls "$tmp"; fail "no $(basename "$run")"; }
[ -f "$dev" ] || { ls "$tmp"; fail "no $(basename "$dev")"; }

depends=$(dpkg-deb -f "$run" Depends)
echo "lenti3d Depends: $depends"
# The package names alone, versions left out; the names below are patterns.
mapfile -t names < <(sed 's/ ([^)]*)//g; s/, /\n/g' <<<"$depends")
# The packages of the libraries the programs and liborvant link, and the fonts.
for p in libc6 libstdc++6 libx11-6 libxext6 libxrandr2 libfreetype6 libfontconfig1 libpng16-16 \
  'libgraphicsmagick++-q16-12' libgraphicsmagick-q16-3 libv4l-0 'libopencv-core[0-9]*' \
  'libopencv-imgproc[0-9]*' 'libopencv-calib3d[0-9]*' \
  $("$(dirname "$0")/../../scripts/install-deps" --runtime); do
  hit=""
  for name in "${names[@]}"; do
    # shellcheck disable=SC2053
    if [[ $name == $p ]]; then hit=$name; fi
  done
  [ -n "$hit" ] || fail "lenti3d does not depend on $p"
done
if grep -q -- '-dev' <<<"$depends"; then fail "lenti3d depends on a -dev package"; fi
# lenti3d-dev: the programs' package of its version, and what linking the
# static library needs.
dev_depends=$(dpkg-deb -f "$dev" Depends)
want="lenti3d (= $version)"
for p in $("$(dirname "$0")/../../scripts/install-deps" --static-dev); do want+=", $p"; done
[ "$dev_depends" = "$want" ] || fail "lenti3d-dev Depends: $dev_depends"

# Each description: its own summary, then text lines (a list joined by ';'
# once put a ';' at the start of every line).
for deb in "$run" "$dev"; do
  description=$(dpkg-deb -f "$deb" Description)
  summary=$(head -n 1 <<<"$description")
  case "$(basename "$deb")" in
    lenti3d-dev_*) [[ $summary == "ORVANT framework:"* ]] ;;
    *) [[ $summary == "live 3D from two cameras"* ]] ;;
  esac || fail "$(basename "$deb"): summary '$summary'"
  [ "$(wc -l <<<"$description")" -ge 3 ] || fail "$(basename "$deb"): no text under the summary"
  if grep -q '^ *;' <<<"$description"; then fail "$(basename "$deb"): $description"; fi
  if [ "$(sed -n 2p <<<"$description" | sed 's/^ //')" = "$summary" ]; then
    fail "$(basename "$deb"): the summary twice"
  fi
done
# The static library without its debug information (the programs are stripped).
dpkg-deb -x "$dev" "$tmp/dev"
if readelf -S "$tmp/dev/usr/lib/liborvant.a" | grep -q '\.debug_info'; then
  fail "liborvant.a in lenti3d-dev carries debug information"
fi

# Which part holds what.
dpkg-deb -c "$run" | awk '{print $NF}' >"$tmp/run.list"
dpkg-deb -c "$dev" | awk '{print $NF}' >"$tmp/dev.list"
for f in ./usr/bin/lenti3d ./usr/bin/lenti3d-render "./usr/lib/liborvant.so.$version" \
  ./usr/share/applications/lenti3d.desktop ./usr/share/man/man1/lenti3d.1 \
  ./usr/share/icons/hicolor/scalable/apps/lenti3d.svg; do
  grep -qxF "$f" "$tmp/run.list" || fail "lenti3d lacks $f"
done
for f in ./usr/include/orvant/orvant.h ./usr/lib/liborvant.a ./usr/lib/liborvant_main.a \
  ./usr/lib/pkgconfig/orvant.pc ./usr/lib/cmake/ORVANT/ORVANTConfig.cmake; do
  grep -qxF "$f" "$tmp/dev.list" || fail "lenti3d-dev lacks $f"
done
if grep -q '^./usr/include' "$tmp/run.list"; then fail "lenti3d holds headers"; fi
if grep -q '^./usr/bin' "$tmp/dev.list"; then fail "lenti3d-dev holds programs"; fi
echo "debian_package: $(basename "$run") and $(basename "$dev") as they should be"
