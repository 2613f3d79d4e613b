#!/usr/bin/env bash
# The image windows' menus and point tools in the live program on a real X
# server (Xvfb, no window manager), used as a person would with xdotool on a
# picture pair read from files: "Save as" from the file menu writes basepic
# as a 320 x 240 BMP with its pixels; "Line(RGB)" on a clicked row opens the
# graph of that row; "R. Rotate" turns the graph clockwise; Ctrl+R and two
# clicks clip a rectangle into a window named by its corners; "Destroy"
# closes it; "Load image file" draws a picture into the graph; "Pixel"
# prints a report in text window 0. While a tool waits for its click the
# worker thread's CPU use is measured and printed.
#   image_editor.sh LENTI3D X11_PROBE OUTDIR
set -u
lenti3d=$1 probe=$2 out=${3:-/tmp}
here=$(cd "$(dirname "$0")" && pwd)
pair=$here/../data/stereo_pair
. "$here/lib.sh"
for tool in xdotool xwininfo; do
  command -v $tool >/dev/null || { echo "$tool missing (scripts/install-deps installs it)"; exit 1; }
done
start_xvfb 150 1920x1200x24 "$out/image_editor_xvfb.log"
work=$(mktemp -d)
trap 'kill "${pids[@]}" 2>/dev/null; kill $xvfb 2>/dev/null; wait 2>/dev/null; rm -rf "$XDG_RUNTIME_DIR" "$work"' EXIT

finish() {
  echo "image_editor.sh: $passed passed, $failed failed"
  [ "$failed" -eq 0 ] && exit 0
  exit 1
}
# must NAME COMMAND...: a check the later steps depend on; the test ends
# when it fails rather than wait in vain for the rest.
must() {
  check "$@" && return 0
  "$probe" screenshot "$out/image_editor_failure.png"
  finish
}

"$lenti3d" --cameras="files:$pair/left.jpg,$pair/right.jpg" >"$out/image_editor.log" 2>&1 &
app=$!
pids+=($app)

# ---- windows, pixels, menus ---------------------------------------------------------

. "$(dirname "$0")/windows.sh"
pixel() { "$probe" pixel "$1" "$2"; }
# at TITLE-START X Y: the screen pixel at client point (X, Y) of the window.
at() {
  local cx cy _
  read -r cx cy _ _ <<<"$(client "$1")" || return 1
  pixel $((cx + $2)) $((cy + $3))
}
pixel_at_is() { [ "$(at "$1" "$2" "$3")" = "$4" ]; }
click_at() {  # click_at TITLE-START X Y [BUTTON]: a click at a client point
  local cx cy _
  read -r cx cy _ _ <<<"$(client "$1")"
  xdotool mousemove $((cx + $2)) $((cy + $3)) click "${4:-1}"
}
ctrl_right_click_at() {
  local cx cy _
  read -r cx cy _ _ <<<"$(client "$1")"
  xdotool mousemove $((cx + $2)) $((cy + $3)) keydown ctrl click 3 keyup ctrl
}

# Our pop-up menus are override-redirect windows of class plat_popup_menu,
# painted face grey with a dark outer edge: both seen means the menu has
# drawn itself, so it is tracking and holds the keyboard.
menus() { xdotool search --onlyvisible --class '^plat_popup_menu$' 2>/dev/null; }
menu_count_is() { [ "$(menus | wc -l)" -eq "$1" ]; }
menu_painted() {  # menu_painted ID [COLOUR of the first item's left edge]
  local x y w h
  read -r x y w h <<<"$(geometry "$1")"
  [ "$(pixel $((x + 6)) $((y + 5)))" = "${2:-D4D0C8}" ] &&
    [ "$(pixel $((x + w - 1)) $((y + h - 1)))" = 404040 ]
}
open_menu() {  # open_menu: the id of the one menu that is open, once painted
  local m
  wait_until 30 menu_count_is 1 || return 1
  m=$(menus)
  wait_until 30 menu_painted "$m" || return 1
  echo "$m"
}
# The sub-menu opened from the keyboard: its first item highlighted.
open_sub_menu() {  # open_sub_menu PARENT-ID
  local m
  wait_until 30 menu_count_is 2 || return 1
  m=$(menus | grep -vx "$1")
  wait_until 30 menu_painted "$m" 0A246A || return 1
  echo "$m"
}
# Rows of a menu: a 3-pixel border, separators 9 high, items all as high
# (18 at least).
item_height() {  # item_height MENU-ID ITEMS SEPARATORS
  local _ h
  read -r _ _ _ h <<<"$(geometry "$1")"
  echo $(((h - 6 - 9 * $3) / $2))
}
rows_are() {  # rows_are MENU-ID ITEMS SEPARATORS: the height holds just these
  local _ h
  read -r _ _ _ h <<<"$(geometry "$1")"
  [ $(((h - 6 - 9 * $3) % $2)) -eq 0 ] && [ "$(item_height "$@")" -ge 18 ]
}

# The main window's status line (the tools' prompts) and text window 0.
status_area() {
  local x y w h
  read -r x y w h <<<"$("$probe" geometry orvant_mw0)"
  "$probe" screenshot "$1" $((x + 4)) $((y + 44)) $((w - 8)) $((h - 48))
}
status_differs_from() { status_area "$work/status_now.png" && ! cmp -s "$1" "$work/status_now.png"; }
status_is() { status_area "$work/status_now.png" && cmp -s "$1" "$work/status_now.png"; }
text_area() {
  local x y w h
  read -r x y w h <<<"$(client "TextWindow 0")"
  "$probe" screenshot "$1" "$x" "$y" "$w" "$h"
}
text_differs_from() { text_area "$work/text_now.png" && ! cmp -s "$1" "$work/text_now.png"; }

dialog_id() { xdotool search --onlyvisible --class '^orv_filedlg$' 2>/dev/null | head -1; }
dialog_has_focus() {
  local d
  d=$(dialog_id)
  [ -n "$d" ] && [ "$(xdotool getwindowfocus 2>/dev/null)" = "$d" ]
}
has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$(window_id "$1")" ]; }

# ---- BMP files, read with od alone ----------------------------------------------------

le() {  # le FILE OFFSET BYTES: an unsigned little-endian number
  od -A n -t u1 -j "$2" -N "$3" "$1" | awk '{for (i = NF; i >= 1; i--) v = v * 256 + $i} END {print v + 0}'
}
bmp_height() {
  local h
  h=$(le "$1" 22 4)
  [ "$h" -ge 2147483648 ] && h=$((h - 4294967296))
  echo "$h"
}
bmp_is() {  # bmp_is FILE W H: a whole uncompressed 24- or 32-bit BMP of W x H
  local f=$1 size bits stride h
  [ -f "$f" ] || return 1
  size=$(stat -c %s "$f")
  [ "$size" -ge 54 ] && [ "$(head -c 2 "$f")" = BM ] || return 1
  [ "$(le "$f" 2 4)" -eq "$size" ] || return 1
  [ "$(le "$f" 14 4)" -ge 40 ] && [ "$(le "$f" 26 2)" -eq 1 ] || return 1
  bits=$(le "$f" 28 2)
  [ "$bits" -eq 24 ] || [ "$bits" -eq 32 ] || return 1
  [ "$(le "$f" 30 4)" -eq 0 ] || [ "$(le "$f" 30 4)" -eq 3 ] || return 1
  h=$(bmp_height "$f")
  [ "$(le "$f" 18 4)" -eq "$2" ] && [ "${h#-}" -eq "$3" ] || return 1
  stride=$((($2 * bits / 8 + 3) / 4 * 4))
  [ $(($(le "$f" 10 4) + stride * $3)) -le "$size" ]
}
bmp_pixel() {  # bmp_pixel FILE X Y: RRGGBB
  local f=$1 w h bits stride row
  w=$(le "$f" 18 4) h=$(bmp_height "$f") bits=$(le "$f" 28 2)
  stride=$(((w * bits / 8 + 3) / 4 * 4))
  if [ "$h" -gt 0 ]; then row=$((h - 1 - $3)); else row=$3; fi
  od -A n -t u1 -j $(($(le "$f" 10 4) + row * stride + $2 * bits / 8)) -N 3 "$f" |
    awk '{printf "%02X%02X%02X\n", $3, $2, $1}'
}

# ---- the program is up ---------------------------------------------------------------

for t in basepic "TextWindow 0" "ORVANT"; do
  must "window $t appears" wait_until 30 has_window "$t"
done
# A pass has drawn basepic: the left picture is not black.
basepic_drawn() { [ "$(at basepic 160 120)" != 000000 ]; }
must "basepic drawn" wait_until 30 basepic_drawn
status_area "$work/status_normal.png"

# ---- 1. Save as ------------------------------------------------------------------------

click_at basepic 100 100 3
menu=$(open_menu)
must "right button: the file menu opens" test -n "$menu"
must "the file menu has its 11 items and 3 separators" rows_are "$menu" 11 3
"$probe" screenshot "$out/image_editor_file_menu.png" 0 0 700 520
xdotool key s
must "S picks Save as: the file dialog appears" "$probe" wait orv_filedlg 30000
check "the menu is gone" wait_until 30 menu_count_is 0
must "the file dialog has the keyboard" wait_until 30 dialog_has_focus
saved=$work/basepic.bmp
xdotool type --delay 20 "$saved"
xdotool key Return
must "the file is written: a BMP of 320 x 240" wait_until 30 bmp_is "$saved" 320 240
check "the dialog ends" "$probe" gone orv_filedlg 30000
# The same pixels as basepic shows (zoom 100%, one picture from the files).
same_as_basepic() {
  local p
  for p in "0 0" "160 120" "319 239" "37 201"; do
    # shellcheck disable=SC2086
    [ "$(bmp_pixel "$saved" $p)" = "$(at basepic $p)" ] || return 1
  done
}
check "the file holds basepic's pixels" same_as_basepic

# ---- 2. Line(RGB) ----------------------------------------------------------------------

# The row to be clicked, as basepic shows it now: the graph must plot it.
row=100 columns=(40 160 280)
blues=()
for i in "${columns[@]}"; do blues+=($((16#$(at basepic "$i" $row) & 255))); done
ctrl_right_click_at basepic 200 60
menu=$(open_menu)
must "Ctrl + right button: the tools menu opens" test -n "$menu"
must "the tools menu has its 11 items and 4 separators" rows_are "$menu" 11 4
# Down to "Process...", down past the separator to "Information...", right into it.
xdotool key Down Down Right
sub=$(open_sub_menu "$menu")
must "Information... opens its sub-menu from the keyboard" test -n "$sub"
"$probe" screenshot "$out/image_editor_tools_menu.png" 0 0 700 520
# "Pixel", then "Line(RGB)".
xdotool key Down Return
check "the menus close" wait_until 30 menu_count_is 0
must "the tool asks for a click in the status line" wait_until 30 status_differs_from "$work/status_normal.png"
click_at basepic 150 $row
graph="RGB(Y=$row)"
must "a window $graph appears" wait_until 30 has_window "$graph"
check "its title names the row and the zoom" test "$(title_of "$(window_id "$graph")")" = "$graph(100%)"
check "the graph is W + 12 by 128" wait_until 30 client_size_is "$graph" "332 128"
# Blue is drawn last: at each column the blue curve's point lies where the
# row's blue puts it, 127 at the top for 255.
blue_plotted() {
  local k i
  for k in "${!columns[@]}"; do
    i=${columns[$k]}
    pixel_at_is "$graph" $((12 + i)) $((127 - blues[k] * 127 / 255)) 0000FF || return 1
  done
}
check "the graph plots the clicked row" wait_until 30 blue_plotted
check "the prompt goes once the row is clicked" wait_until 30 status_is "$work/status_normal.png"
read -r gx gy gw gh <<<"$(client "$graph")"
"$probe" screenshot "$out/image_editor_graph.png" $((gx - 4)) $((gy - 24)) $((gw + 8)) $((gh + 28))

# ---- 3. R. Rotate and Clipping ---------------------------------------------------------

# With the pointer this time: the middle button, "Process..." hovered opens
# its sub-menu, a click on "R. Rotate" (below "Invert" and a separator).
click_at "$graph" 200 60 2
menu=$(open_menu)
must "middle button: the tools menu opens" test -n "$menu"
ih=$(item_height "$menu" 11 4)
read -r mx my mw _ <<<"$(geometry "$menu")"
xdotool mousemove $((mx + mw / 2)) $((my + 3 + ih / 2))
must "hovering Process... opens its sub-menu" wait_until 30 menu_count_is 2
sub=$(menus | grep -vx "$menu")
read -r sx sy sw _ <<<"$(geometry "$sub")"
xdotool mousemove $((sx + sw / 2)) $((sy + 3 + ih + 9 + ih / 2)) click 1
must "R. Rotate: the graph becomes 128 by W + 12" wait_until 30 client_size_is "$graph" "128 332"
check "the menus close" menu_count_is 0
# Clockwise: the old (x, y) is now at (127 - y, x).
blue_turned() {
  local k i
  for k in "${!columns[@]}"; do
    i=${columns[$k]}
    pixel_at_is "$graph" $((blues[k] * 127 / 255)) $((12 + i)) 0000FF || return 1
  done
}
check "the graph is turned clockwise" wait_until 30 blue_turned
"$probe" screenshot "$out/image_editor_rotated.png" 0 0 400 400

# Ctrl+R on the focused graph, then the rectangle's two corners.
click_at "$graph" 64 300
must "a click gives the graph the keyboard" wait_until 30 has_focus "$graph"
xdotool key ctrl+r
must "Ctrl+R asks for the first point" wait_until 30 status_differs_from "$work/status_normal.png"
status_area "$work/status_first.png"
click_at "$graph" 20 40
check "then for the second point" wait_until 30 status_differs_from "$work/status_first.png"
click_at "$graph" 80 176
clip="(20,40)-(80,176)"
must "a window $clip appears" wait_until 30 has_window "$clip"
check "the prompt goes once both corners are clicked" wait_until 30 status_is "$work/status_normal.png"

# ---- 4. Destroy, Load image file --------------------------------------------------------

# The clipped window lies over the graph's top-left: its file menu's Destroy.
click_at "$clip" 20 20 3
must "the clipped window's file menu opens" test -n "$(open_menu)"
xdotool key d
check "D picks Destroy: the window goes" wait_until 30 no_window "$clip"
check "the menu is gone" wait_until 30 menu_count_is 0

points=("0 0" "64 100" "127 239" "5 230")
graph_pixels() {
  local p
  # shellcheck disable=SC2086
  for p in "${points[@]}"; do at "$graph" $p; done
}
graph_shows_file() {
  local p
  for p in "${points[@]}"; do
    # shellcheck disable=SC2086
    [ "$(at "$graph" $p)" = "$(bmp_pixel "$saved" $p)" ] || return 1
  done
}
before=$(graph_pixels)
click_at "$graph" 64 300 3
must "the graph's file menu opens" test -n "$(open_menu)"
xdotool key l
must "L picks Load image file: the file dialog appears" "$probe" wait orv_filedlg 30000
must "the file dialog has the keyboard" wait_until 30 dialog_has_focus
xdotool type --delay 20 "$saved"
xdotool key Return
check "the dialog ends" "$probe" gone orv_filedlg 30000
check "the picture is drawn at the graph's top-left" wait_until 30 graph_shows_file
check "those pixels were the graph's before" test "$before" != "$(graph_pixels)"
check "loading keeps the window's size" client_size_is "$graph" "128 332"

# ---- 5, 6. Pixel, and the worker while the tool waits ----------------------------------

click_at "$graph" 64 300 2
menu=$(open_menu)
must "the graph's tools menu opens" test -n "$menu"
xdotool key Down Down Right
must "Information... opens" test -n "$(open_sub_menu "$menu")"
xdotool key Return
check "the menus close" wait_until 30 menu_count_is 0
must "Pixel asks for a click" wait_until 30 status_differs_from "$work/status_normal.png"
text_area "$work/text_before.png"

# The worker runs the passes and the commands; the two-core helper takes at
# most half of a pass's split work: of the threads, the worker has used the
# most CPU by now. A waiting tool must leave it asleep, not spinning.
hz=$(getconf CLK_TCK)
ticks() { sed 's/^.*) //' "$1/stat" | awk '{print $12 + $13}'; }  # utime + stime
worker=$(for t in "/proc/$app/task/"*; do echo "$(ticks "$t") ${t##*/}"; done | sort -n | tail -1 | cut -d' ' -f2)
all_ticks() { local s=0 t; for t in "/proc/$app/task/"*; do s=$((s + $(ticks "$t"))); done; echo $s; }
t0=$(date +%s%N) w0=$(ticks "/proc/$app/task/$worker") p0=$(all_ticks)
sleep 3  # the measuring window, not a wait for something to happen
t1=$(date +%s%N) w1=$(ticks "/proc/$app/task/$worker") p1=$(all_ticks)
pct() { awk -v t="$1" -v hz="$hz" -v ns="$2" 'BEGIN {printf "%.1f", t / hz * 1e11 / ns}'; }
worker_pct=$(pct $((w1 - w0)) $((t1 - t0)))
echo "worker thread $worker while Pixel waits: $((w1 - w0)) ticks in $(awk -v ns=$((t1 - t0)) 'BEGIN {printf "%.2f", ns / 1e9}') s = $worker_pct% of one core (the whole program: $(pct $((p1 - p0)) $((t1 - t0)))%)"
check "a waiting tool does not keep the worker busy (under 50% of one core)" \
  awk -v p="$worker_pct" 'BEGIN {exit !(p < 50)}'

click_at "$graph" 50 50
check "the click prints the pixel's report in text window 0" wait_until 30 text_differs_from "$work/text_before.png"
check "the prompt goes" wait_until 30 status_is "$work/status_normal.png"
"$probe" screenshot "$out/image_editor_pixel.png"

# ---- the end ---------------------------------------------------------------------------

check "X ends the program" "$probe" key orvant_mw0 x
wait $app
rc=$?
check "exit code 0" test $rc -eq 0
finish
