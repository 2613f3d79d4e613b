#!/usr/bin/env bash
# The main window's own commands in the live program (Xvfb, no window
# manager), used as a person would: while a run goes its right-click menu
# greys all but Stop and Exit and Esc closes it; after Stop a PNG on the
# clipboard pasted with Ctrl+V opens window "000" with the PNG's pixels; a
# PNG file dropped on it opens "001 name" with the file's pixels; the menu's
# Text Window opens the lowest free text window; its Image Window asks for
# width, height and bits in text window 0 and opens "002" of that size; X
# ends the program with 0.
#   main_window.sh LENTI3D X11_PROBE DND_SOURCE IMAGE_CLIP_CLIENT OUTDIR
set -u
lenti3d=$1 probe=$2 source=$3 client=$4 out=${5:-/tmp}
. "$(dirname "$0")/lib.sh"
for tool in xdotool xclip xwininfo xprop; do
  command -v $tool >/dev/null || { echo "$tool missing (scripts/install-deps installs it)"; exit 1; }
done
start_xvfb 150 1920x1200x24 "$out/main_window_xvfb.log"
work=$(mktemp -d)
trap 'kill "${pids[@]}" 2>/dev/null; kill $xvfb 2>/dev/null; wait 2>/dev/null; rm -rf "$XDG_RUNTIME_DIR" "$work"' EXIT

finish() {
  echo "main_window.sh: $passed passed, $failed failed"
  [ "$failed" -eq 0 ] && exit 0
  exit 1
}
# must NAME COMMAND...: a check the later steps depend on.
must() {
  check "$@" && return 0
  "$probe" screenshot "$out/main_window_failure.png"
  finish
}

"$lenti3d" --cameras=demo >"$out/main_window.log" 2>&1 &
app=$!
pids+=($app)

# ---- windows and pixels ---------------------------------------------------------------

. "$(dirname "$0")/windows.sh"
at() {  # at TITLE-START X Y: the screen pixel at a client point of the window
  local cx cy _
  read -r cx cy _ _ <<<"$(client "$1")" || return 1
  "$probe" pixel $((cx + $2)) $((cy + $3))
}
has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$(window_id "$1")" ]; }

# The main window: the framework's banner in its caption, a menu bar of 20,
# then the status line.
main_title=ORVANT
status_point() {  # the middle of the status line, on the screen
  local x y w _
  read -r x y w _ <<<"$(geometry "$(window_id "$main_title")")"
  echo $((x + w / 2)) $((y + 44 + 16))
}

# ---- the pop-up menu ------------------------------------------------------------------

# An override-redirect window of class plat_popup_menu, face grey with a
# dark outer edge once painted. Rows: a 3-pixel border, separators 9 high.
menus() { xdotool search --onlyvisible --class '^plat_popup_menu$' 2>/dev/null; }
menu_count_is() { [ "$(menus | wc -l)" -eq "$1" ]; }
menu_painted() {
  local x y w h
  read -r x y w h <<<"$(geometry "$1")"
  [ "$("$probe" pixel $((x + 6)) $((y + 5)))" = D4D0C8 ] &&
    [ "$("$probe" pixel $((x + w - 1)) $((y + h - 1)))" = 404040 ]
}
open_menu() {  # open_menu: a right click on the status line; the menu's id once painted
  local m
  # shellcheck disable=SC2046
  xdotool mousemove $(status_point) click 3
  wait_until 30 menu_count_is 1 || return 1
  m=$(menus)
  wait_until 30 menu_painted "$m" || return 1
  echo "$m"
}
# The items, separators as "-": the framework's twelve entries, then the
# program's own (lenti3d's calibration window).
items=(Paste - Start Stop Exit - "Image Window" "Text Window" "Input Box" "Button Box" - "Window Info"
  - "Calibration...")
item_count=10 separator_count=4
item_height() {
  local _ h
  read -r _ _ _ h <<<"$(geometry "$1")"
  echo $(((h - 6 - 9 * separator_count) / item_count))
}
rows_fit() {  # the menu's height holds just these items and separators
  local _ h
  read -r _ _ _ h <<<"$(geometry "$1")"
  [ $(((h - 6 - 9 * separator_count) % item_count)) -eq 0 ] && [ "$(item_height "$1")" -ge 18 ]
}
row_of() {  # row_of MENU-ID LABEL: "X Y W H" of the item on the screen
  local x y w _ ih top=3 i
  read -r x y w _ <<<"$(geometry "$1")"
  ih=$(item_height "$1")
  for i in "${items[@]}"; do
    [ "$i" = "$2" ] && { echo "$((x + 3)) $((y + top)) $((w - 6)) $ih"; return 0; }
    if [ "$i" = - ]; then top=$((top + 9)); else top=$((top + ih)); fi
  done
  return 1
}
# Enabled labels are drawn in black; greyed ones in grey, engraved with white.
ink_of() {  # ink_of MENU-ID LABEL: "black", "grey" or what was seen
  local r black white
  r=$(row_of "$1" "$2") || return 1
  # shellcheck disable=SC2086
  black=$("$probe" count 000000 $r) white=$("$probe" count FFFFFF $r)
  if [ "$black" -gt 0 ] && [ "$white" -eq 0 ]; then echo black
  elif [ "$black" -eq 0 ] && [ "$white" -gt 0 ]; then echo grey
  else echo "black $black white $white"; fi
}
inks_are() {  # inks_are MENU-ID INK-OF-EACH-ITEM...
  local m=$1 i ink ok=0
  shift
  for i in "${items[@]}"; do
    [ "$i" = - ] && continue
    ink=$(ink_of "$m" "$i")
    [ "$ink" = "$1" ] || { echo "  $i: $ink, not $1"; ok=1; }
    shift
  done
  return $ok
}
choose() {  # choose MENU-ID LABEL: a click in the middle of the item
  local x y w h
  read -r x y w h <<<"$(row_of "$1" "$2")"
  xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
}

# ---- the program is up and running ----------------------------------------------------

for t in "$main_title" "TextWindow 0" lenti-display; do
  must "window $t appears" wait_until 30 has_window "$t"
done
banner=$(title_of "$(window_id "$main_title")")
check "the main window's caption is the banner ($banner)" test "${banner%% *}" = ORVANT

# ---- 1. the menu while the run goes ---------------------------------------------------

menu=$(open_menu)
must "a right click on the status line opens the menu" test -n "$menu"
check "the menu has its 9 items and 3 separators, then Calibration" rows_fit "$menu"
read -r mx my mw mh <<<"$(geometry "$menu")"
"$probe" screenshot "$out/main_window_menu_running.png" $((mx - 20)) $((my - 20)) $((mw + 40)) $((mh + 40))
check "while running only Stop, Exit and Calibration are not greyed" \
  inks_are "$menu" grey grey black black grey grey grey grey grey black
xdotool key Escape
check "Esc closes the menu" wait_until 30 menu_count_is 0

# ---- 2. Stop, then Ctrl+V ---------------------------------------------------------------

menu=$(open_menu)
must "the menu opens again" test -n "$menu"
choose "$menu" Stop
check "the menu's Stop: the menu closes" wait_until 30 menu_count_is 0
must "Stop ends the run: its windows go" wait_until 30 no_window lenti-display
# Drops are taken again once the run has ended.
takes_drops() { xprop -id "$(window_id "$main_title")" XdndAware 2>/dev/null | grep -q '='; }
must "the main window takes drops again" wait_until 30 takes_drops

menu=$(open_menu)
must "after Stop the menu opens" test -n "$menu"
check "after Stop every item is enabled" \
  inks_are "$menu" black black black black black black black black black black
"$probe" screenshot "$out/main_window_menu_stopped.png" $((mx - 20)) $((my - 20)) $((mw + 40)) $((mh + 40))
xdotool key Escape
must "Esc closes it" wait_until 30 menu_count_is 0

# Another program's PNG: pixel (x, y) is (5x, 3y + 1, xy + 7), each mod 256.
# Wider than an image window's least width, so shown at zoom 100.
pw=160 ph=100
png=$work/pic.png
must "test picture made" test -n "$("$client" make "$png" $pw $ph)"
expected() { printf '%02X%02X%02X\n' $(($1 * 5 % 256)) $(($2 * 3 % 256 + 1)) $((($1 * $2 + 7) % 256)); }
points=("0 0" "1 0" "0 1" "30 20" "159 0" "0 99" "159 99" "117 63")
shows_png() {  # shows_png TITLE-START
  local p
  for p in "${points[@]}"; do
    # shellcheck disable=SC2086
    [ "$(at "$1" $p)" = "$(expected $p)" ] || return 1
  done
}
xclip -selection clipboard -t image/png -i "$png" 2>/dev/null & pids+=($!)
offers_png() { timeout 10 xclip -o -selection clipboard -t TARGETS 2>/dev/null | grep -qx image/png; }
must "xclip offers the picture" wait_until 30 offers_png
# shellcheck disable=SC2046
xdotool mousemove $(status_point) click 1
must "a click gives the main window the keyboard" wait_until 30 has_focus "$main_title"
xdotool key ctrl+v
must "Ctrl+V: window 000 appears" wait_until 30 has_window "000("
check "its title is 000(100%)" test "$(title_of "$(window_id "000(")")" = "000(100%)"
check "it shows the PNG pixel for pixel" wait_until 30 shows_png "000("
check "its client area is the picture's size" client_size_is "000(" "$pw $ph"
read -r cx cy cw ch <<<"$(client "000(")"
"$probe" screenshot "$out/main_window_pasted.png" $((cx - 4)) $((cy - 24)) $((cw + 8)) $((ch + 28))

# ---- 3. a PNG file dropped on the main window -------------------------------------------

drop=$work/dropped.png
"$client" make "$drop" $pw $ph >/dev/null
# shellcheck disable=SC2046
got=$("$source" $(status_point) "file://$drop" 2>&1 | tr '\n' ' ' | sed 's/ $//')
check "the drop is taken ($got)" test "$got" = "target status accepted finished accepted"
must "window 001 dropped.png appears" wait_until 30 has_window "001 dropped.png("
check "its title is 001 dropped.png(100%)" test "$(title_of "$(window_id "001 dropped.png(")")" = "001 dropped.png(100%)"
check "it shows the file's pixels" wait_until 30 shows_png "001 dropped.png("

# ---- 4. Text Window and Image Window ----------------------------------------------------

free_text=0
while has_window "TextWindow $free_text"; do free_text=$((free_text + 1)); done
menu=$(open_menu)
must "the menu opens for Text Window" test -n "$menu"
choose "$menu" "Text Window"
check "Text Window: TextWindow $free_text appears" wait_until 30 has_window "TextWindow $free_text"
check "the menu closes" wait_until 30 menu_count_is 0

text_area() {
  local x y w h
  read -r x y w h <<<"$(client "TextWindow 0")"
  "$probe" screenshot "$1" "$x" "$y" "$w" "$h"
}
text_differs_from() { text_area "$work/text_now.png" && ! cmp -s "$1" "$work/text_now.png"; }
answer() {  # answer TEXT: typed into text window 0 once its prompt has come
  text_area "$work/text_before.png"
  xdotool type --delay 30 "$1"
  xdotool key Return
}
text_area "$work/text_before.png"
menu=$(open_menu)
must "the menu opens for Image Window" test -n "$menu"
choose "$menu" "Image Window"
must "Image Window: text window 0 prints its prompt" wait_until 30 text_differs_from "$work/text_before.png"
must "text window 0 has the keyboard" wait_until 30 has_focus "TextWindow 0"
answer 100
must "Width taken: the next prompt" wait_until 30 text_differs_from "$work/text_before.png"
answer 80
must "Height taken: the next prompt" wait_until 30 text_differs_from "$work/text_before.png"
answer 32
must "window 002 appears" wait_until 30 has_window "002("
# Narrower than an image window can be: zoomed up until it is wide enough,
# the zoom in the title.
title=$(title_of "$(window_id "002(")")
zoom=${title#002(} zoom=${zoom%\%)}
[[ $zoom =~ ^[0-9]+$ ]] || zoom=0
check "its title is 002(zoom%), zoom 100 or more ($title)" test "$zoom" -ge 100 2>/dev/null
check "its client area is 100 x 80 at that zoom ($(client "002("))" \
  client_size_is "002(" "$((zoom * 100 / 100)) $((zoom * 80 / 100))"
"$probe" screenshot "$out/main_window_end.png"

# The program's own item: the calibration window, between runs too.
menu=$(open_menu)
must "the menu opens for Calibration" test -n "$menu"
choose "$menu" "Calibration..."
check "Calibration...: its window appears" wait_until 30 has_window Calibration

# ---- 5. X ---------------------------------------------------------------------------------

check "X ends the program" "$probe" key orvant_mw0 x
wait $app
rc=$?
check "exit code 0" test $rc -eq 0
check "no X error reported" test "$(grep -c 'X error' "$out/main_window.log")" -eq 0
finish
