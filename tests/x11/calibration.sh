#!/usr/bin/env bash
# The calibration window on a real X server with two RandR monitors side by
# side: its pattern and its steps change "lenti-display" while the program
# runs, and the profile of the right monitor applies when "lenti-display"
# goes full screen there (the output then fills that monitor).
#   calibration.sh LENTI3D X11_PROBE OUTDIR
set -u
lenti3d=$1 probe=$2 out=${3:-/tmp}
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/windows.sh"
finish() {
  echo "calibration.sh: $passed passed, $failed failed"
  [ "$failed" -eq 0 ] && exit 0
  exit 1
}
must() {
  check "$@" && return 0
  "$probe" screenshot "$out/calibration_failure.png"
  finish
}
start_xvfb 0 2560x1024x24 "$out/calibration_xvfb.log"
xrandr --setmonitor left 1280/338x1024/270+0+0 none >/dev/null
xrandr --setmonitor right 1280/338x1024/270+1280+0 none >/dev/null
XDG_CONFIG_HOME=$(mktemp -d -p "$XDG_RUNTIME_DIR")
export XDG_CONFIG_HOME
mkdir -p "$XDG_CONFIG_HOME/lenti3d/displays"
cat >"$XDG_CONFIG_HOME/lenti3d/displays/right.profile" <<PROFILE
# the panel on the right
name = right
width = 1280
height = 1024
pitch = 12.5
slant = 0.5
views = 7
monitor = monitor:right
PROFILE

"$lenti3d" --cameras=demo --calibrate >"$out/calibration.log" 2>&1 & app=$!; pids+=($app)
must "the calibration window appears" wait_until 60 has_window Calibration
must "lenti-display appears" wait_until 60 has_window lenti-display
read -r cx cy _ _ <<<"$(client Calibration)"
# Buttons 64 x 26 in rows 30 apart, from 166 pixels into the client area.
press() {  # press ROW COLUMN
  xdotool mousemove $((cx + 166 + 68 * $2 + 32)) $((cy + 4 + 30 * $1 + 13)) click 1
}
output() { client lenti-display; }
read -r ox oy ow oh <<<"$(output)"
black_count() { "$probe" count 000000 "$ox" "$oy" "$ow" "$oh"; }
mostly_black() { [ "$(black_count)" -gt $((ow * oh / 2)) ]; }
not_black() { [ "$("$probe" count 000000 "$@")" -lt $(($3 * $4)) ]; }
must "the live output is drawn" wait_until 60 not_black "$ox" "$oy" "$ow" "$oh"
check "the live output is not mostly black" test "$(black_count)" -lt $((ow * oh / 2))

# One view white: most sub-pixels dark, the lit ones in slanted lines.
press 5 1
check "White: lenti-display shows one view lit, the rest black" wait_until 60 mostly_black
"$probe" screenshot "$out/calibration_white.png" "$ox" "$oy" "$ow" "$oh"
shot() { "$probe" screenshot "$1" "$ox" "$oy" "$ow" "$oh"; }
differs() { shot "$out/calibration_now.png" && ! cmp -s "$1" "$out/calibration_now.png"; }
shot "$out/calibration_before_step.png"
press 0 5  # pitch +0.1
check "pitch +0.1 changes the output" wait_until 60 differs "$out/calibration_before_step.png"
shot "$out/calibration_before_step.png"
press 1 0  # slant -0.1
check "slant -0.1 changes it again" wait_until 60 differs "$out/calibration_before_step.png"
press 5 2  # the numbered views
few_black() { [ "$(black_count)" -lt $((ow * oh / 4)) ]; }
check "Numbers: each view a colour, hardly any black" wait_until 60 few_black
read -r kx ky kw kh <<<"$(geometry "$(window_id Calibration)")"
"$probe" screenshot "$out/calibration_window.png" "$kx" "$ky" "$kw" "$kh"
"$probe" screenshot "$out/calibration_numbers.png" "$ox" "$oy" "$ow" "$oh"
press 5 1

# To the right monitor and full screen there: its profile applies and the
# output (1280 x 1024 now) reaches the monitor's bottom-right corner.
out_id=$(window_id lenti-display)
xdotool windowmove "$out_id" 1400 100
on_right() { read -r x _ _ _ <<<"$(geometry "$out_id")"; [ "$x" -ge 1280 ]; }
must "lenti-display moves to the right monitor" wait_until 30 on_right
xdotool mousemove 1500 200 click 1
xdotool key F11
covers_right() { [ "$(geometry "$out_id")" = "1280 0 1280 1024" ]; }
must "F11: lenti-display covers the right monitor" wait_until 60 covers_right
check "the profile applies: the output fills the monitor to its corner" \
  wait_until 60 not_black 2400 880 150 140
"$probe" screenshot "$out/calibration_full_screen.png" 1280 0 1280 1024
xdotool key F11

check "X ends the program" "$probe" key orvant_mw0 x
wait $app; rc=$?
check "exit code 0" test $rc -eq 0
check "no X error reported" test "$(grep -c 'X error' "$out/calibration.log")" -eq 0
finish
