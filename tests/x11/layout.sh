#!/usr/bin/env bash
# The live program's windows as a person first meets them, on screens of
# 1280 x 1024 and 1920 x 1200, on bare X and under a window manager
# (openbox): every field of the input box shows although the panel opened
# after it overlaps it; with a display profile for the monitor, F11 and then
# F11 or Esc bring "lenti-display" back inside the screen (the profile made
# it the panel's size meanwhile).
#   layout.sh LENTI3D X11_PROBE OUTDIR
set -u
lenti3d=$1 probe=$2 out=${3:-/tmp}
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/windows.sh"
for tool in xdotool openbox xwininfo xrandr; do
  command -v $tool >/dev/null || { echo "$tool missing (scripts/install-deps installs it)"; exit 1; }
done

on_screen() {  # on_screen TITLE W H: the whole window inside 0..W, 0..H but its top
  local x y w h id
  id=$(window_id "$1") && [ -n "$id" ] || return 1
  read -r x y w h <<<"$(geometry "$id")"
  [ -n "$h" ] && [ "$x" -ge 0 ] && [ $((x + w)) -le "$2" ] && [ $((y + h)) -le "$3" ] &&
    [ "$y" -gt -24 ]
}
covers() {  # covers TITLE W H: full screen
  local id
  id=$(window_id "$1") && [ -n "$id" ] || return 1
  [ "$(geometry "$id")" = "0 0 $2 $3" ]
}
not_black() { [ "$("$probe" count 000000 "$@")" -lt $(($3 * $4)) ]; }
white_at() { [ "$("$probe" pixel "$1" "$2")" = FFFFFF ]; }

round() {  # round SIZE WM
  local size=$1 wm=$2 W=${1%x*} H=${1#*x} tag="$1-$2"
  start_xvfb 0 "${size}x24" "$out/layout_xvfb_$tag.log"
  xrandr --setmonitor panel "$W/338x$H/270+0+0" none >/dev/null
  if [ "$wm" = openbox ]; then
    rm -f "$out/openbox.ready"
    openbox --startup "touch $out/openbox.ready" >"$out/layout_openbox.log" 2>&1 & pids+=($!)
    wait_until 30 test -e "$out/openbox.ready" || { check "$tag: openbox runs" false; return; }
  fi
  XDG_CONFIG_HOME=$(mktemp -d -p "$XDG_RUNTIME_DIR")
  export XDG_CONFIG_HOME
  mkdir -p "$XDG_CONFIG_HOME/lenti3d/displays"
  printf 'name = panel\nwidth = %d\nheight = %d\npitch = 12.5\nviews = 7\nmonitor = monitor:panel\n' \
    "$W" "$H" >"$XDG_CONFIG_HOME/lenti3d/displays/panel.profile"

  "$lenti3d" --cameras=demo >"$out/layout_$tag.log" 2>&1 & local app=$!; pids+=($app)
  check "$tag: lenti-display appears" wait_until 60 has_window lenti-display
  check "$tag: the panel appears" wait_until 60 has_window ButtonBox
  # The lowest field of the input box, where the panel lies under it.
  local cx cy cw ch px py
  read -r cx cy cw ch <<<"$(client InputBox)"
  px=$((cx + cw - 10)) py=$((cy + 4 + 28 * 4 + 12))
  check "$tag: the panel lies under the lowest field" \
    bash -c "read -r x y w h <<<'$(client ButtonBox)'; [ $py -ge \$y ] && [ $px -lt \$((x + w)) ]"
  check "$tag: the lowest field of the input box shows" wait_until 30 white_at $px $py
  "$probe" screenshot "$out/layout_start_$tag.png"

  local id
  id=$(window_id lenti-display)
  read -r x y _ _ <<<"$(geometry "$id")"
  xdotool mousemove $((x + 100)) $((y + 100)) click 1
  xdotool key F11
  check "$tag: F11 covers the screen" wait_until 60 covers lenti-display "$W" "$H"
  # The profile applies: the output is the panel's size, drawn to its corner.
  check "$tag: the profile makes the output the screen's size" \
    wait_until 60 not_black $((W - 150)) $((H - 140)) 140 130
  local leave
  for leave in F11; do
    xdotool key "$leave"
    check "$tag: after $leave lenti-display is back on the screen" \
      wait_until 60 on_screen lenti-display "$W" "$H"
  done
  "$probe" screenshot "$out/layout_back_$tag.png"
  geometry "$(window_id lenti-display)" >"$out/layout_back_$tag.txt"
  # Esc leaves full screen too.
  id=$(window_id lenti-display)
  read -r x y _ _ <<<"$(geometry "$id")"
  xdotool mousemove $((x + 100)) $((y + 60)) click 1 key F11
  check "$tag: F11 again" wait_until 60 covers lenti-display "$W" "$H"
  xdotool key Escape
  check "$tag: after Esc lenti-display is back on the screen" \
    wait_until 60 on_screen lenti-display "$W" "$H"

  check "$tag: X ends the program" "$probe" key orvant_mw0 x
  wait_until 60 eval '! kill -0 $app 2>/dev/null' || kill -9 $app
  wait $app
  check "$tag: exit code 0" test $? -eq 0
  kill "${pids[@]}" 2>/dev/null
  kill "$xvfb" 2>/dev/null
  wait 2>/dev/null
  pids=()
}

for size in ${LAYOUT_SIZES:-1280x1024 1920x1200}; do
  for wm in ${LAYOUT_WMS:-bare openbox}; do round "$size" "$wm"; done
done
echo "layout.sh: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
