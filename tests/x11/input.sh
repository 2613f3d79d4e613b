#!/usr/bin/env bash
# Real input on a real X server (Xvfb), on bare X and under a window manager
# (openbox): xdotool clicks and keys, xclip as another program using the
# clipboard. Checks what the programs say they got.
#   input.sh DIALOG_DEMO IMAGE_DEMO X11_PROBE OUTDIR BOXES_DEMO
set -u
dialog=$1 image=$2 probe=$3 out=${4:-/tmp} boxes=${5:-}
. "$(dirname "$0")/lib.sh"
for tool in xdotool xclip openbox xmodmap; do
  command -v $tool >/dev/null || { echo "$tool missing (scripts/install-deps installs it)"; exit 1; }
done
start_xvfb 120 1280x1024x24 "$out/xvfb_input.log"
# Keys for the characters typed below, mapped once (-noreset keeps the map
# when the last client leaves): left to xdotool, each keystroke would remap a
# spare key and restore it at once, racing the program's lookup of the key.
xmodmap -e "keycode 250 = odiaeresis" -e "keycode 251 = U65E5" -e "keycode 252 = U672C"

# Waits (up to 10 s) until the log has a line matching the pattern after
# the line the last match was found on: events are logged in order, so a
# line from before the action never counts for it.
log=
seen=0
said() {
  for _ in $(seq 200); do
    local at
    at=$(tail -n +$((seen + 1)) "$log" | grep -nx -m1 -- "$1" | cut -d: -f1)
    if [ -n "$at" ]; then seen=$((seen + at)); return 0; fi
    sleep 0.05
  done
  echo "  (no line '$1' in $(basename "$log") after line $seen)"; return 1
}
count() { grep -cx -- "$1" "$log"; }
# Waits until both demo windows are shown and the display's keyboard focus is
# on one of them: a window manager focuses windows it maps, and a click
# before it has done so would be undone by it.
windows_settled() {
  local shown focus
  for _ in $(seq 200); do
    shown=$(xdotool search --onlyvisible --class 'test_dialog|test_plain' 2>/dev/null | wc -l)
    focus=$(xprop -id "$(xdotool getwindowfocus 2>/dev/null)" WM_CLASS 2>/dev/null)
    if [ "$shown" -ge 2 ] && [[ $focus == *test_dialog* || $focus == *test_plain* ]]; then return 0; fi
    sleep 0.05
  done
  echo "  (shown: $shown, focus: $focus)"
  return 1
}

run_round() {  # run_round NAME: one round of every check
  local name=$1
  log="$out/dialog_$name.log"
  seen=0
  "$dialog" >"$log" 2>&1 & local demo=$!; pids+=($demo)
  check "$name: dialog shown" said ready
  check "$name: windows mapped and focused" windows_settled
  local geo; geo=$("$probe" geometry test_dialog)
  check "$name: dialog where asked ($geo)" test "$geo" = "100 100 308 188"
  # Field A's centre, field B's, an empty spot of the dialog, the plain window.
  local ax=174 ay=146 bx=174 by=176 ex=380 ey=250 px=600 py=200
  xdotool mousemove $ax $ay click 1
  check "$name: click focuses A" said "focus A"
  xdotool type --delay 20 "hello"
  check "$name: typed into A" said "text A hello"
  xdotool key Tab
  check "$name: Tab moves to B" said "focus B"
  xdotool type --delay 30 "wörld日本"
  check "$name: UTF-8 text typed" said "text B wörld日本"
  xdotool key BackSpace
  check "$name: Backspace over a wide character" said "text B wörld日"
  xdotool key Return
  check "$name: Enter is OK" said "command 1 0"

  # Keys go to the window clicked last, and stay there.
  xdotool mousemove $px $py click 1
  check "$name: plain window focused" said "focus plain"
  xdotool key k
  check "$name: key reaches the plain window" said "key plain 75"
  xdotool mousemove $ax $ay click 1
  check "$name: back to A" said "focus A"
  xdotool key End type "!"
  check "$name: key reaches A after the click" said "text A hello!"
  check "$name: no stray key in the plain window" test "$(count 'key plain 75')" -eq 1

  # The pop-up menu: keyboard, a greyed item, a click outside, a click on an item.
  xdotool mousemove $ex $ey click 3
  check "$name: menu shown" "$probe" wait plat_popup_menu 10000
  "$probe" screenshot "$out/x11_menu_$name.png" 80 80 500 320
  xdotool key m key b
  check "$name: menu by mnemonics" said "menu 202"
  xdotool mousemove $ex $ey click 3
  xdotool mousemove $((ex + 40)) $((ey + 34)) click 1   # Greyed: nothing
  xdotool mousemove 1100 900 click 1                    # outside: closes
  check "$name: click outside closes with nothing" said "menu 0"
  xdotool mousemove $ex $ey click 3
  xdotool mousemove $((ex + 40)) $((ey + 55)) click 1   # Checked
  check "$name: menu by mouse" said "menu 103"
  check "$name: greyed item never chosen" test "$(count 'menu 102')" -eq 0

  # The clipboard with another program, both ways, small and large (INCR).
  xdotool mousemove $ax $ay click 1 key ctrl+a key ctrl+c
  local got=""
  for _ in $(seq 100); do got=$(timeout 3 xclip -o -selection clipboard 2>/dev/null); [ "$got" = "hello!" ] && break; sleep 0.05; done
  check "$name: copied text pastes in xclip" test "$got" = "hello!"
  printf 'from xclip\nsecond line' | xclip -selection clipboard
  xdotool mousemove $bx $by click 1 key ctrl+a key ctrl+v
  check "$name: xclip's text pastes in B (first line)" said "text B from xclip"
  xdotool mousemove $px $py click 1 key l
  check "$name: large text offered" said "offered large"
  timeout 10 xclip -o -selection clipboard >"$out/large_$name.txt"
  check "$name: large text read by xclip" test "$(wc -c <"$out/large_$name.txt")" -eq 600000
  xclip -selection clipboard <"$out/large_$name.txt"
  xdotool key r
  check "$name: large text read from xclip" said "clipboard 600000 same"

  xdotool mousemove $px $py click 1 key q
  check "$name: dialog demo ends" said bye
  wait $demo

  # The image demo: after a click on the main window, X ends the program.
  "$image" >"$out/image_$name.log" 2>&1 & local img=$!; pids+=($img)
  check "$name: image demo shown" "$probe" wait orv_iw 10000
  "$probe" wait orvant_mw0 10000
  local settled=0
  local g
  for _ in $(seq 200); do g=$("$probe" geometry orvant_mw0); [ "$g" = "516 944 248 80" ] && { settled=1; break; }; sleep 0.05; done
  [ $settled -eq 1 ] || echo "  (main window at $g)"
  check "$name: main window settled" test $settled -eq 1
  xdotool mousemove 60 60 click 1      # an image window first
  xdotool mousemove 620 1000 click 1   # then the main window
  xdotool key x
  local ended=0
  for _ in $(seq 100); do kill -0 $img 2>/dev/null || { ended=1; break; }; sleep 0.05; done
  check "$name: X after clicking the main window ends it" test $ended -eq 1
  wait $img; local rc=$?
  check "$name: exit code 0" test $rc -eq 0
}

run_round bare

# The input box and the button box, polled as the application polls them.
presses() {  # presses K: the presses of button K counted so far
  awk -v k="$1" '$1 == "press" && $2 == k { n += $3 } END { print n + 0 }' "$log"
}
presses_reach() {  # presses_reach K N, waiting up to 10 s
  for _ in $(seq 200); do [ "$(presses "$1")" -eq "$2" ] && return 0; sleep 0.05; done
  echo "  (button $1 pressed $(presses "$1") times)"; return 1
}
if [ -n "$boxes" ]; then
  log="$out/boxes.log"; seen=0
  "$boxes" >"$log" 2>&1 & bx=$!; pids+=($bx)
  check "boxes shown" said ready
  check "boxes: first values" said "values 800 480 17.357"
  check "boxes: input box where asked" test "$("$probe" geometry orv_ib)" = "648 169 170 170"
  check "boxes: button box 1126 x 154 inside" test "$("$probe" geometry orv_bb)" = "0 270 1134 182"
  for _ in 1 2 3; do xdotool mousemove 159 341 click 1; done  # button 12
  check "boxes: three clicks, three presses" presses_reach 12 3
  xdotool key 7 KP_4
  check "boxes: key 7 presses button 7" presses_reach 7 1
  check "boxes: keypad 4 presses button 4" presses_reach 4 1
  "$probe" screenshot "$out/x11_boxes.png" 0 160 1280 300
  xdotool mousemove 775 209 click 1 key ctrl+a type 1024   # Width
  xdotool mousemove 775 321 click 1 key ctrl+a type 19.5  # Pitch
  xdotool key Return
  check "boxes: edited values read after leaving the field and Enter" said "values 1024 480 19.5"
  check "boxes: nothing half typed was read" test "$(grep -c '^values' "$log")" -le 3
  xdotool mousemove 159 341 click 1 key x
  ended=0
  for _ in $(seq 200); do kill -0 $bx 2>/dev/null || { ended=1; break; }; sleep 0.05; done
  check "boxes: X in the button box ends the program" test $ended -eq 1
  wait $bx
fi
# openbox runs its start-up command once it manages the screen.
rm -f "$out/openbox.ready"
openbox --startup "touch $out/openbox.ready" >"$out/openbox.log" 2>&1 & wm=$!; pids+=($wm)
for _ in $(seq 200); do [ -e "$out/openbox.ready" ] && break; sleep 0.05; done
check "window manager running" test -e "$out/openbox.ready"
run_round wm

echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
