#!/usr/bin/env bash
# Files dropped from another client (on Xvfb) with a small XDND source: a
# window that takes no drops refuses them; sources that misbehave (hung,
# too many names, a FIFO named) leave the image as it was and the program
# working; then a PNG dropped on the image window is drawn into it at 0, 0,
# also when its source offers 300 types. Then the live program: 32 PNG
# bombs dropped leave it alive, within its budget and memory, under an
# address-space cap; Start acts during a drop of large files that are no
# pictures.
#   drop.sh DROP_DEMO DND_SOURCE X11_PROBE OUTDIR LENTI3D PNG_BOMB
set -u
demo=$1 source=$2 probe=$3 out=${4:-/tmp} lenti3d=${5:-} bomb=${6:-}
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

# A source that names the uri-list as the 300th of its types: the whole
# XdndTypeList is read.
"$bomb" "$files/grey.png" 64 48 128
got=$(drop $on_image --types 300 "file://$files/grey.png")
check "300 types, the uri-list last: $got" test "$got" = "target status accepted finished accepted"
check "that picture is drawn" wait_until 30 is_pixel $((cx + 10)) $((cy + 10)) 808080

check "no X error reported" test "$(grep -c 'X error' "$out/drop_demo.err")" -eq 0
kill "${pids[@]}" 2>/dev/null
wait "${pids[@]}" 2>/dev/null
pids=()

# ---- the live program ------------------------------------------------------------------

. "$(dirname "$0")/windows.sh"
"$lenti3d" --cameras=demo --picture-budget-mb=600 >"$out/drop_lenti3d.log" 2>&1 &
app=$!
pids+=($app)
main_title=ORVANT
status_point() {  # the middle of the status line, on the screen
  local x y w _
  read -r x y w _ <<<"$(geometry "$(window_id "$main_title")")"
  echo $((x + w / 2)) $((y + 44 + 16))
}
takes_drops() { xprop -id "$(window_id "$main_title")" XdndAware 2>/dev/null | grep -q '='; }
kb() { awk -v f="$1:" '$1 == f {print $2}' "/proc/$app/status"; }
alive() { kill -0 "$app" 2>/dev/null; }
check "the program runs" wait_until 60 has_window lenti-display || exit 1
xdotool key --window "$(window_id "$main_title")" c
check "C stops the run" wait_until 30 no_window lenti-display
check "the main window takes drops again" wait_until 30 takes_drops

# 32 bombs of 200 KB, each 8192 x 8192 (256 MB as an image), under a cap
# on the address space that one bomb decoded whole would pass. The budget
# of 600 MB takes two; each is read row by row into its image.
"$bomb" "$files/bomb.png" 8192 8192 96
uris=()
for i in $(seq 32); do
  cp "$files/bomb.png" "$files/bomb$i.png"
  uris+=("file://$files/bomb$i.png")
done
prlimit --pid "$app" --as=$(( ($(kb VmSize) + 1100 * 1024) * 1024 )):
base=$(kb VmRSS)
echo 5 >"/proc/$app/clear_refs"
got=$("$source" $(status_point) "${uris[@]}" 2>&1 | tr '\n' ' ' | sed 's/ $//')
check "32 bombs dropped on the main window: $got" test "$got" = "target status accepted finished accepted"
check "the first bomb is shown" wait_until 60 has_window "000 bomb1.png("
check "the second bomb is shown" wait_until 60 has_window "001 bomb2.png("
check "the program lives" alive
drop_done() { grep -q "bomb32.png" "$out/drop_lenti3d.log"; }
check "the last bomb is refused by the budget" wait_until 120 drop_done
check "the budget's line names it" grep -q 'Not made: "002 bomb32.png" (8192 x 8192, 32 bits) needs 256 MB' "$out/drop_lenti3d.log"
check "no third bomb" no_window "002 bomb"
peak=$(( $(kb VmHWM) - base ))
echo "32 bombs dropped: peak +$((peak / 1024)) MB for 512 MB of pictures"
check "memory stays near the two images (+$((peak / 1024)) MB)" test $peak -lt $((768 * 1024))
prlimit --pid "$app" --as=unlimited:

# Start during a drop of 100 large files that are no pictures: each is
# refused after its first bytes, and the main window answers meanwhile.
uris=()
for i in $(seq 100); do
  printf 'not a picture' >"$files/large$i.bin"
  truncate -s 500M "$files/large$i.bin"
  uris+=("file://$files/large$i.bin")
done
"$source" $(status_point) "${uris[@]}" >"$out/drop_large.out" 2>&1 &
src=$!
accepted() { grep -qs "status accepted" "$out/drop_large.out"; }
check "the large files' drop is accepted" wait_until 30 accepted
t0=$(date +%s%N)
xdotool key --window "$(window_id "$main_title")" s
check "S starts the run" wait_until 60 has_window lenti-display
echo "S acted $(( ($(date +%s%N) - t0) / 1000000 )) ms after it was pressed during the drop"
wait $src
check "the drop finished: $(tr '\n' ' ' <"$out/drop_large.out")" grep -q "finished" "$out/drop_large.out"
check "the program lives" alive
xdotool key --window "$(window_id "$main_title")" x
check "X ends it" wait_until 30 sh -c "! kill -0 $app 2>/dev/null"
echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
