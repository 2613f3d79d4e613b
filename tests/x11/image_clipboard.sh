#!/usr/bin/env bash
# Pictures between programs through the CLIPBOARD (on Xvfb): a PNG put
# there by xclip pasted with Ctrl+V into an image window pixel for pixel;
# Ctrl+C in an image window read back by xclip as image/png and image/bmp
# that the image library decodes to the window's pixels, still served once
# that window is gone; large pictures both ways by INCR; owners that never
# answer, answer with another type or send without end leave the window
# responsive with nothing pasted.
#   image_clipboard.sh DEMO CLIENT OUTDIR
set -u
demo=$1 client=$2 out=${3:-/tmp}
. "$(dirname "$0")/lib.sh"
for tool in xdotool xclip; do
  command -v $tool >/dev/null || { echo "$tool missing (scripts/install-deps installs it)"; exit 1; }
done
start_xvfb 150 1280x1024x24 "$out/xvfb_image_clipboard.log"
dir=$(mktemp -d) && trap 'kill "${pids[@]}" 2>/dev/null; kill $xvfb 2>/dev/null; wait 2>/dev/null; rm -rf "$XDG_RUNTIME_DIR" "$dir"' EXIT

log=$out/image_clip_demo.log err=$out/image_clip_demo.err
"$demo" 50 40 >"$log" 2>"$err" & demo_pid=$!; pids+=($demo_pid)
has() { grep -qx -- "$2" "$1"; }
field() { grep -m1 "^$1 " "$log" | cut -d' ' -f2; }  # field NAME: the demo's "NAME VALUE"
dst_lines() { grep -c '^dst ' "$log"; }
more_dst() { test "$(dst_lines)" -gt "$1"; }              # more_dst N: past N pastes
more_reasons() { test "$(grep -c 'paste:' "$err")" -gt "$1"; }
check "demo ready" wait_until 30 has "$log" ready

# The image window of title $1 (its zoom follows in the title).
window_of() { xdotool search --name "^$1\\(" 2>/dev/null | head -n1; }
has_window() { test -n "$(window_of "$1")"; }
# Its client area's middle clicked (the keyboard goes to the window clicked
# last), then keys $2...
press_in() {
  wait_until 30 has_window "$1" || return 1
  local id; id=$(window_of "$1")
  eval "$(xdotool getwindowgeometry --shell "$id")"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
  shift
  xdotool key "$@"
}
# Another program takes the clipboard (so a copy after it can be told apart).
take_clipboard() {
  echo text | xclip -selection clipboard -i
  wait_until 30 bash -c "! timeout 10 xclip -o -selection clipboard -t TARGETS 2>/dev/null | grep -qx image/bmp"
}
targets() { timeout 10 xclip -o -selection clipboard -t TARGETS 2>/dev/null; }
offers() { targets | grep -qx "$1"; }

# Another program's PNG, pasted with Ctrl+V at the top-left: pixel for pixel.
want=$("$client" make "$dir/pic.png" 50 40)
check "test picture made ($want)" test -n "$want"
xclip -selection clipboard -t image/png -i "$dir/pic.png" & pids+=($!)
check "xclip offers the picture" wait_until 30 offers image/png
press_in clip-dst ctrl+v
check "the PNG pasted with Ctrl+V" wait_until 30 more_dst 0
check "pasted pixel for pixel ($(field dst) = ${want#* })" test "$(field dst)" = "${want#* }"

# Ctrl+C in an image window: TARGETS, image/png and image/bmp read by
# xclip and decoded by the image library to the window's pixels.
for src in clip-src:src:60x40 clip-src8:src8:30x20; do
  IFS=: read -r title name size <<<"$src"
  take_clipboard
  press_in "$title" ctrl+c
  check "$title: copied (image/bmp offered)" wait_until 30 offers image/bmp
  check "$title: TARGETS lists image/png, TIMESTAMP" bash -c \
    "timeout 10 xclip -o -selection clipboard -t TARGETS | grep -qx image/png && timeout 10 xclip -o -selection clipboard -t TARGETS | grep -qx TIMESTAMP"
  for type in png bmp; do
    timeout 30 xclip -o -selection clipboard -t image/$type >"$dir/got.$type"
    got=$("$client" hash "$dir/got.$type")
    check "$title: image/$type decodes to the window's pixels ($got vs $size $(field $name))" \
      test "$got" = "$size $(field $name)"
  done
done
bmp_bytes=$(stat -c %s "$dir/got.bmp")
check "the 8-bit BMP: 14 + 40 + 1024 + 32 x 20 bytes ($bmp_bytes)" test "$bmp_bytes" -eq $((14 + 40 + 1024 + 32 * 20))

# Large pictures go out by INCR: a 1000 x 1000 PNG pasted into the window
# (only its top-left shows), copied out again as a 3 MB BMP.
"$client" make "$dir/big.png" 1000 1000 100 >/dev/null
xclip -selection clipboard -t image/png -i "$dir/big.png" & pids+=($!)
check "xclip offers the large picture" wait_until 30 offers image/png
n=$(dst_lines)
press_in clip-dst ctrl+v
check "the large PNG pasted" wait_until 30 more_dst "$n"
take_clipboard
press_in clip-dst ctrl+c
check "copied back" wait_until 30 offers image/bmp
timeout 30 xclip -o -selection clipboard -t image/bmp >"$dir/small.bmp"
check "read back whole ($(stat -c %s "$dir/small.bmp") bytes)" test "$(stat -c %s "$dir/small.bmp")" -eq $((54 + 152 * 40))

# Owners that misbehave: nothing pasted, a reason on stderr, and the
# window still answers (a Ctrl+C after it is served).
for mode in silent wrong-type endless; do
  "$client" own $mode >"$dir/own.log" 2>&1 & owner=$!; pids+=($owner)
  check "$mode owner ready" wait_until 30 has "$dir/own.log" owning
  reasons=$(grep -c 'paste:' "$err")
  n=$(dst_lines)
  press_in clip-dst ctrl+v
  check "$mode owner: a reason on stderr" wait_until 60 more_reasons "$reasons"
  kill $owner 2>/dev/null; wait $owner 2>/dev/null
  press_in clip-src ctrl+c
  check "$mode owner: the window still copies" wait_until 30 offers image/bmp
  check "$mode owner: nothing pasted" test "$(dst_lines)" -eq "$n"
done
grep 'paste:' "$err" | sed 's/^/  /'

# Served after the window it came from is destroyed (Ctrl+Q).
take_clipboard
press_in clip-src8 ctrl+c
check "the 8-bit image copied again" wait_until 30 offers image/bmp
press_in clip-src8 ctrl+q
gone() { ! has_window clip-src8; }
check "its window destroyed" wait_until 30 gone
timeout 30 xclip -o -selection clipboard -t image/bmp >"$dir/after.bmp"
check "still served ($(stat -c %s "$dir/after.bmp") bytes)" test "$(stat -c %s "$dir/after.bmp")" -eq $((14 + 40 + 1024 + 32 * 20))

kill $demo_pid 2>/dev/null; wait $demo_pid 2>/dev/null
check "no X error reported" test "$(grep -c 'X error' "$err")" -eq 0

echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
