#!/usr/bin/env bash
# What a person types into the live program's input box cannot break the
# output, on bare X and under a window manager (openbox): Width 4, abc and
# 4294967696 are refused with a line and "lenti-display" keeps its size;
# 640, Tab, 720 typed while the output is made anew gives 640 x 720 (the new
# window does not take the keyboard); a size beyond the screen and back
# leaves the output at zoom 100; Stop then Start brings live pictures back.
#   typing.sh LENTI3D X11_PROBE OUTDIR
set -u
lenti3d=$1 probe=$2 out=${3:-/tmp}
. "$(dirname "$0")/lib.sh"
for tool in xdotool openbox xwininfo; do
  command -v $tool >/dev/null || { echo "$tool missing (scripts/install-deps installs it)"; exit 1; }
done
start_xvfb 130 1920x1200x24 "$out/typing_xvfb.log"

window_id() { xdotool search --name "^$1" 2>/dev/null | head -1; }
has_window() { [ -n "$(window_id "$1")" ]; }
no_window() { [ -z "$(window_id "$1")" ]; }
window() { wait_until 30 has_window "$1" && window_id "$1"; }
size() {  # size TITLE-START: "W H" of the window's outer frame
  local id; id=$(window_id "$1")
  [ -n "$id" ] && xwininfo -id "$id" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w, h}'
}
size_is() { [ "$(size "$1")" = "$2" ]; }
size_is_not() { local s; s=$(size "$1"); [ -n "$s" ] && [ "$s" != "$2" ]; }
# The text window's lines, as pixels: a new line changes them.
text_area() { "$probe" screenshot "$1" 652 24 430 120; }
text_changed() { text_area "$out/typing_text_after.png" && ! cmp -s "$out/typing_text_before.png" "$out/typing_text_after.png"; }
# Something of the output's picture, to see it move.
output_area() { "$probe" screenshot "$1" 100 470 300 200; }
output_changed() { output_area "$out/typing_out_after.png" && ! cmp -s "$out/typing_out_before.png" "$out/typing_out_after.png"; }

round() {  # round NAME
  local name=$1
  "$lenti3d" --cameras=demo >"$out/typing_$name.log" 2>&1 & app=$!; pids+=($app)
  check "$name: lenti-display appears" window lenti-display >/dev/null
  check "$name: lenti-display 800 x 480 at zoom 100" wait_until 30 size_is lenti-display "808 508"
  local ib ix iy
  ib=$(window InputBox)
  read -r ix iy <<<"$(xwininfo -id "$ib" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} END{print x, y}')"
  # Field i's middle: the box's border (4) and caption (20), the field
  # column at 88, rows 28 apart.
  field() { echo $((ix + 4 + 88 + 35)) $((iy + 24 + 4 + 28 * $1 + 12)); }
  type_into() {  # type_into ITEM TEXT KEY: the panel covers the lower fields, so field 0 first
    xdotool mousemove $(field 0) click 1
    xdotool mousemove $(field "$1") click 1 key ctrl+a type --delay 60 "$2"
    xdotool key "$3"
  }
  for v in 4 abc 4294967696; do
    text_area "$out/typing_text_before.png"
    type_into 0 "$v" Tab
    check "$name: Width $v refused with a line" wait_until 30 text_changed
    check "$name: Width $v leaves the output" size_is lenti-display "808 508"
  done

  # 640, Tab, and 720 typed once the output has been made anew for 640.
  type_into 0 640 Tab
  check "$name: Width 640 taken" wait_until 30 size_is lenti-display "648 508"
  xdotool type --delay 60 720
  xdotool key Return
  check "$name: Height 720 typed after the new window came" wait_until 30 size_is lenti-display "648 748"

  # Beyond the screen and back: pixel for pixel again.
  type_into 0 1920 Tab
  xdotool type --delay 60 1200
  xdotool key Return
  check "$name: 1920 x 1200 shown shrunk" wait_until 30 size_is_not lenti-display "648 748"
  type_into 0 800 Tab
  xdotool type --delay 60 480
  xdotool key Return
  check "$name: back at 800 x 480, zoom 100" wait_until 30 size_is lenti-display "808 508"
  "$probe" screenshot "$out/typing_$name.png"

  # Stop, then Start: the cameras come back and the picture moves again.
  "$probe" key orvant_mw0 c
  check "$name: Stop removes the output" wait_until 30 no_window lenti-display
  # Start is taken only once the run has ended (its cameras closed), which
  # on a loaded machine can be after the windows went: press it again, as a
  # person would, until the output comes.
  start_shows() { "$probe" key orvant_mw0 s && wait_until 5 has_window lenti-display; }
  check "$name: Start shows it again" wait_until 60 start_shows
  wait_until 30 size_is lenti-display "808 508"
  output_area "$out/typing_out_before.png"
  check "$name: the pictures are live after Start" wait_until 30 output_changed

  check "$name: X ends the program" "$probe" key orvant_mw0 x
  wait $app; local rc=$?
  check "$name: exit code 0" test $rc -eq 0
}

round bare
# openbox runs its start-up command once it manages the screen.
rm -f "$out/typing_openbox.ready"
openbox --startup "touch $out/typing_openbox.ready" >"$out/typing_openbox.log" 2>&1 & pids+=($!)
check "window manager running" wait_until 30 test -e "$out/typing_openbox.ready"
round wm

echo "typing.sh: $passed passed, $failed failed"
[ $failed -eq 0 ]
