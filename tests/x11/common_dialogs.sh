#!/usr/bin/env bash
# The colour and font dialogs on a real X server (Xvfb), driven by the
# keyboard alone as a person without a mouse would: typed values, Tab
# between fields, arrows in the swatch grid, type-ahead and arrows in the
# family list, Enter for OK and Esc to leave the colour or font as it was.
#   common_dialogs.sh COMMON_DIALOGS_DEMO X11_PROBE OUTDIR
set -u
demo=$1 probe=$2 out=${3:-/tmp}
. "$(dirname "$0")/lib.sh"
command -v xdotool >/dev/null || { echo "xdotool missing (scripts/install-deps installs it)"; exit 1; }
start_xvfb 150 1280x1024x24 "$out/xvfb_common_dialogs.log"

log=
printed() { grep -qxF -- "$1" "$log"; }
printed_start() { cut -c1-${#1} "$log" | grep -qxF -- "$1"; }  # a line that begins so
# ready CLASS: a dialog of CLASS that was not there before has the keyboard
# (the demo opens the next dialog as the last one goes).
last_dialog=
new_focused() {
  local id
  id=$("$probe" focused "$1" 0) && [ "$id" != "$last_dialog" ] && last_dialog=$id
}
ready() { wait_until 30 new_focused "$1"; }
keys() { xdotool key --delay 40 "$@"; }
typed() { xdotool type --delay 40 "$1"; }

# ---- colour: starts at 336699, the red field chosen -------------------------
log=$out/common_dialogs_colour.log
"$demo" >"$log" 2>&1 & pid=$!; pids+=($pid)
check "colour dialog has the keyboard" ready plat_colourdlg || exit 1
"$probe" screenshot "$out/x11_colour_dialog.png"
# Red, green and blue typed, each field taken over by Tab.
typed 255; keys Tab; typed 128; keys Tab; typed 0; keys Return
check "red, green, blue typed: ff8000" wait_until 30 printed "colour 1 ff8000"
# Hue is the fourth field: 120 degrees at full saturation and value is green.
check "the dialog opens again" ready plat_colourdlg
keys Tab Tab Tab; typed 120; keys Return
check "hue typed: 00ff00" wait_until 30 printed "colour 1 00ff00"
# Back past Add and the custom grid to the basic colours, where 00ff00 is
# chosen (row 3, column 3): one down and one right is 008040.
check "the dialog opens again" ready plat_colourdlg
keys Shift+Tab Shift+Tab Shift+Tab Down Right Return
check "basic colour by arrows: 008040" wait_until 30 printed "colour 1 008040"
# A change, then Esc: the colour stays and the demo ends.
check "the dialog opens again" ready plat_colourdlg
typed 9; keys Escape
check "Esc keeps 008040" wait_until 30 printed "colour 0 008040"
wait $pid
check "colour demo ends cleanly" test $? -eq 0

# ---- font: starts at DejaVu Sans 16, the family list chosen -----------------
# The families as the dialog lists them: each face's first family name, in
# byte order. The one before DejaVu Serif is where Up goes from it.
before_serif=$(fc-list :scalable=true family | cut -d, -f1 | LC_ALL=C sort -u |
  grep -B1 -xF "DejaVu Serif" | head -n 1)
check "DejaVu Serif is installed, not first" test -n "$before_serif" -a "$before_serif" != "DejaVu Serif"
log=$out/common_dialogs_font.log
"$demo" font >"$log" 2>&1 & pid=$!; pids+=($pid)
check "font dialog has the keyboard" ready plat_fontdlg || exit 1
# Type-ahead to the family, Tab past the styles to the size field, 24.
typed "DejaVu Serif"; keys Tab Tab; typed 24
"$probe" screenshot "$out/x11_font_dialog.png"
keys Return
check "type-ahead and a typed size: DejaVu Serif 24" wait_until 30 printed "font 1 DejaVu Serif 24 400 0"
# The arrows: Up goes to the family listed before it.
check "the dialog opens again" ready plat_fontdlg
keys Up Return
check "Up to $before_serif" wait_until 30 printed_start "font 1 $before_serif 24 "
# Esc after another family: the description stays.
check "the dialog opens again" ready plat_fontdlg
typed "DejaVu Serif"; keys Escape
check "Esc keeps $before_serif" wait_until 30 printed_start "font 0 $before_serif 24 "
wait $pid
check "font demo ends cleanly" test $? -eq 0

echo "common_dialogs: $passed passed, $failed failed"
[ $failed -eq 0 ]
