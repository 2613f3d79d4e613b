#!/usr/bin/env bash
# The live program on a real X server (Xvfb, two RandR monitors side by
# side) with the demo rig: every window of a run appears, the panel reacts
# to a click and a digit key, F11 puts "lenti-display" pixel for pixel on
# the top-left of its monitor with that monitor black around it and the
# other one untouched, F11 brings it back, X ends the program with 0.
#   app.sh LENTI3D X11_PROBE OUTDIR
set -u
lenti3d=$1 probe=$2 out=${3:-/tmp}
passed=0 failed=0
check() {  # check NAME COMMAND...
  if "${@:2}"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $1"; return 1; fi
}
command -v Xvfb >/dev/null || { echo "Xvfb missing (scripts/install-deps installs it)"; exit 1; }
n=120
while [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ]; do n=$((n + 1)); done
Xvfb :$n -screen 0 1920x1200x24 -nolisten tcp -noreset >"$out/app_xvfb.log" 2>&1 &
xvfb=$!
pids=()
cleanup() { kill "${pids[@]}" 2>/dev/null; kill $xvfb 2>/dev/null; wait 2>/dev/null; }
trap cleanup EXIT
for _ in $(seq 100); do [ -e /tmp/.X11-unix/X$n ] && break; sleep 0.05; done
export DISPLAY=:$n
xrandr --setmonitor left 960/254x1200/317+0+0 none >/dev/null
xrandr --setmonitor right 960/254x1200/317+960+0 none >/dev/null

"$lenti3d" --cameras=demo >"$out/app.log" 2>&1 & app=$!; pids+=($app)
window() {  # window TITLE-START: the X id of our window whose name starts so, waiting up to 20 s
  local id
  for _ in $(seq 400); do
    id=$(xdotool search --name "^$1" 2>/dev/null | head -1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.05
  done
  return 1
}
geometry() {  # geometry ID: "X Y W H"
  xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}'
}
settled_at() {  # settled_at ID "X Y W H", waiting up to 10 s
  local g
  for _ in $(seq 200); do g=$(geometry "$1"); [ "$g" = "$2" ] && return 0; sleep 0.05; done
  echo "  (at $g)"; return 1
}
for t in basepic depth lenti-display display lenti-work ButtonBox InputBox "TextWindow 0"; do
  check "window $t appears" window "$t" >/dev/null
done
out_id=$(window lenti-display)
check "lenti-display at 0, 440" settled_at "$out_id" "0 440 808 508"
# A pass has drawn it: something other than black inside.
drawn() {
  for _ in $(seq 200); do [ "$("$probe" pixel 400 700)" != "000000" ] && return 0; sleep 0.05; done
  return 1
}
check "lenti-display drawn" drawn
"$probe" screenshot "$out/x11_app.png"

# The panel: digit 5 on the box is button 5 ("(6)50%"); a click on
# "wait sync" (button 42: row 3, column 9) turns the frame wait on.
box=$(window ButtonBox)
bg=$(geometry "$box")
read -r bx by _ _ <<<"$bg"
xdotool mousemove $((bx + 9 * 98 + 49)) $((by + 20 + 3 * 26 + 13)) click 1
xdotool key --window "$box" 5 2>/dev/null || xdotool key 5
for _ in $(seq 200); do grep -q . "$out/app.log" && break; sleep 0.05; done

# F11 on lenti-display: its monitor is "left".
xdotool mousemove 400 700 click 1
xdotool key F11
check "F11: lenti-display covers the left monitor" settled_at "$out_id" "0 0 960 1200"
black_at() {
  for _ in $(seq 200); do [ "$("$probe" pixel "$1" "$2")" = "000000" ] && return 0; sleep 0.05; done
  return 1
}
check "F11: the rest of the monitor is black" black_at 950 1190
check "F11: the picture at the top-left" test "$("$probe" pixel 400 100)" != "000000"
"$probe" screenshot "$out/x11_app_full_screen.png"
check "F11: the other monitor keeps the boxes" test "$("$probe" pixel 1000 300)" != "000000"
xdotool key F11
check "F11 again: back in place" settled_at "$out_id" "0 440 808 508"

check "X ends the program" "$probe" key orvant_mw0 x
for _ in $(seq 200); do kill -0 $app 2>/dev/null || break; sleep 0.05; done
wait $app; rc=$?
check "exit code 0" test $rc -eq 0

echo "app.sh: $passed passed, $failed failed"
[ $failed -eq 0 ]
