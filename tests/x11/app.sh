#!/usr/bin/env bash
# The live program on a real X server (Xvfb, two RandR monitors side by
# side) with the demo rig: every window of a run appears, the panel reacts
# to a click and a digit key, F11 puts "lenti-display" pixel for pixel on
# the top-left of its monitor with that monitor black around it and the
# other one untouched, F11 brings it back, X ends the program with 0.
#   app.sh LENTI3D X11_PROBE OUTDIR
set -u
lenti3d=$1 probe=$2 out=${3:-/tmp}
. "$(dirname "$0")/lib.sh"
start_xvfb 120 1920x1200x24 "$out/app_xvfb.log"
xrandr --setmonitor left 960/254x1200/317+0+0 none >/dev/null
xrandr --setmonitor right 960/254x1200/317+960+0 none >/dev/null

"$lenti3d" --cameras=demo >"$out/app.log" 2>&1 & app=$!; pids+=($app)
# The X id of our window whose name starts with $1.
window_id() { xdotool search --name "^$1" 2>/dev/null | head -1; }
has_window() { [ -n "$(window_id "$1")" ]; }
window() {  # window TITLE-START: the id, once there is one (30 s at most)
  wait_until 30 has_window "$1" && window_id "$1"
}
geometry() {  # geometry ID: "X Y W H"
  xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}'
}
geometry_is() { [ "$(geometry "$1")" = "$2" ]; }
settled_at() {  # settled_at ID "X Y W H", within 30 s
  wait_until 30 geometry_is "$1" "$2" || { echo "  (at $(geometry "$1"))"; return 1; }
}
for t in basepic depth lenti-display display lenti-work ButtonBox InputBox "TextWindow 0"; do
  check "window $t appears" window "$t" >/dev/null
done
out_id=$(window lenti-display)
check "lenti-display at 0, 440" settled_at "$out_id" "0 440 808 508"
# A pass has drawn it: something other than black inside.
pixel_is_not() { [ "$("$probe" pixel "$1" "$2")" != "$3" ]; }
pixel_is() { [ "$("$probe" pixel "$1" "$2")" = "$3" ]; }
check "lenti-display drawn" wait_until 30 pixel_is_not 400 700 000000
"$probe" screenshot "$out/x11_app.png"

# The panel: a click on "wait sync" (button 42: row 3, column 9) and the
# digit 5 (button 5, "(6)50%") each print a line in the text window.
text_area() { "$probe" screenshot "$1" 652 24 430 120; }
text_area "$out/app_text_before.png"
text_changed() { text_area "$out/app_text_after.png" && ! cmp -s "$out/app_text_before.png" "$out/app_text_after.png"; }
box=$(window ButtonBox)
read -r bx by _ _ <<<"$(geometry "$box")"
# Buttons 98 x 26 with 4-pixel gaps; the client area starts 4 pixels in and
# 22 down (border and caption).
xdotool mousemove $((bx + 4 + 9 * 102 + 4 + 49)) $((by + 22 + 3 * 30 + 4 + 13)) click 1
check "a panel click prints its line" wait_until 30 text_changed
cp "$out/app_text_after.png" "$out/app_text_before.png"
xdotool key 5
check "a digit key on the panel prints its line" wait_until 30 text_changed

# F11 on lenti-display: its monitor is "left".
xdotool mousemove 400 700 click 1
xdotool key F11
check "F11: lenti-display covers the left monitor" settled_at "$out_id" "0 0 960 1200"
check "F11: the rest of the monitor is black" wait_until 30 pixel_is 950 1190 000000
check "F11: the picture at the top-left" pixel_is_not 400 100 000000
"$probe" screenshot "$out/x11_app_full_screen.png"
check "F11: the other monitor keeps the boxes" pixel_is_not 1000 300 000000
xdotool key F11
check "F11 again: back in place" settled_at "$out_id" "0 440 808 508"

check "X ends the program" "$probe" key orvant_mw0 x
wait $app; rc=$?
check "exit code 0" test $rc -eq 0

echo "app.sh: $passed passed, $failed failed"
[ $failed -eq 0 ]
