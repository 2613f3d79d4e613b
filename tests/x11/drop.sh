#!/usr/bin/env bash
# Files dropped from another client (on Xvfb) with a small XDND source: a
# window that takes no drops refuses them; sources that misbehave (hung,
# too many names, a FIFO named) leave the image as it was and the program
# working; then a PNG dropped on the image window is drawn into it at 0, 0.
#   drop.sh DROP_DEMO DND_SOURCE X11_PROBE OUTDIR
set -u
demo=$1 source=$2 probe=$3 out=${4:-/tmp}
. "$(dirname "$0")/lib.sh"
start_xvfb 150 1280x1024x24 "$out/xvfb_drop.log"

# Files of this run: in its own folder, removed at the end with it.
files=$XDG_RUNTIME_DIR/drop
mkdir -p "$files"
png=$files/green.png
"$demo" "$png" >"$out/drop_demo.log" 2>"$out/drop_demo.err" & pids+=($!)
check "image window shown" "$probe" wait orv_iw 30000 || exit 1
check "text window shown" "$probe" wait orv_twi 30000 || exit 1
read -r ix iy _ _ < <("$probe" geometry orv_iw)
read -r tx ty _ _ < <("$probe" geometry orv_twi)
# The client areas: a frame of 4 and a caption of 20.
cx=$((ix + 4)) cy=$((iy + 24))
is_pixel() { test "$("$probe" pixel "$1" "$2")" = "$3"; }
check "the image is black" wait_until 30 is_pixel $((cx + 10)) $((cy + 10)) 000000

# The source's answer on one line.
drop() { "$source" "$@" 2>&1 | tr '\n' ' ' | sed 's/ $//'; }
uri=file://$png
on_text="$((tx + 60)) $((ty + 80))"
on_image="$((cx + 100)) $((cy + 100))"

# A window that takes no drops: no XdndAware, and asked all the same it
# refuses, and finishes a drop sent regardless.
while IFS='|' read -r what args want; do
  got=$(drop $on_text $args "$uri")
  check "text window, $what: $want (got: $got)" test "$got" = "$want"
done <<'CASES'
looked for||no target
asked anyway|--force|target status refused left
dropped anyway|--force --drop-refused|target status refused finished refused
CASES

# Hostile sources and lists on the image window: each drop is finished,
# the image stays black.
mkfifo "$files/fifo.png"
head -c 5000000 /dev/zero | tr '\0' '#' >"$files/huge.list"
{ echo "file://$files/fifo.png"; for i in $(seq 10000); do echo "file:///nowhere/$i.png"; done; } \
  >"$files/many.list"
printf 'http://example.com/a.png\r\nfile://elsewhere.example%s\r\nfile:///a%%00b\r\n' "$png" \
  >"$files/foreign.list"
while IFS='|' read -r what args want; do
  got=$(drop $on_image $args)
  check "image window, $what: $want (got: $got)" test "$got" = "$want"
  check "image window, $what: the image unchanged" is_pixel $((cx + 10)) $((cy + 10)) 000000
done <<CASES
a source that never sends the names|--no-answer $uri|target status accepted finished refused
more than 4 MB of names|--list $files/huge.list|target status accepted finished refused
a FIFO first of 10,001 names|--list $files/many.list|target status accepted finished accepted
other hosts, http, a NUL|--list $files/foreign.list|target status accepted finished accepted
CASES

# The picture itself, its names sent in INCR parts and its type in a list.
got=$(drop $on_image --incr --many-types "$uri")
check "PNG on the image window: $got" test "$got" = "target status accepted finished accepted"
check "the picture is drawn at 0, 0" wait_until 30 is_pixel $((cx + 10)) $((cy + 10)) 20C040
check "the picture's corner" is_pixel $((cx + 63)) $((cy + 47)) 20C040
check "beyond the picture unchanged" is_pixel $((cx + 64)) $((cy + 48)) 000000
"$probe" screenshot "$out/drop.png" >/dev/null 2>&1

check "no X error reported" test "$(grep -c 'X error' "$out/drop_demo.err")" -eq 0
echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
