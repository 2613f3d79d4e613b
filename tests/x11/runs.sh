#!/usr/bin/env bash
# A person's pictures and the runs of the live program on a real X server:
# eight pictures dropped on the main window while it is stopped (from our
# XDND source) take the run's slots; S starts a run that shows every window
# of its own beside all eight, each picture keeping its pixels; C ends the
# run and closes its windows only.
#   runs.sh LENTI3D DND_SOURCE X11_PROBE OUTDIR
set -u
lenti3d=$1 source=$2 probe=$3 out=${4:-/tmp}
. "$(dirname "$0")/lib.sh"
start_xvfb 120 1920x1200x24 "$out/runs_xvfb.log"

"$lenti3d" --cameras=demo >"$out/runs.log" 2>&1 & app=$!; pids+=($app)
window_id() { xdotool search --name "^$1" 2>/dev/null | head -1; }  # $1: a regular expression
has_window() { [ -n "$(window_id "$1")" ]; }
no_window() { [ -z "$(window_id "$1")" ]; }
geometry() {  # geometry ID: "X Y W H"
  xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}'
}
run_windows="basepic[(] depth[(] display[(] lenti-work[(] lenti-display[(]"
for t in $run_windows; do check "first run: $t" wait_until 30 has_window "$t"; done
"$probe" key orvant_mw0 c
for t in $run_windows; do check "stopped: $t closed" wait_until 30 no_window "$t"; done

# Eight pictures, each a colour of its own (PPM: written here byte by byte).
files=$XDG_RUNTIME_DIR/pictures
mkdir -p "$files"
colours=(ff0000 00ff00 0000ff ffff00 00ffff ff00ff 808000 008080)
uris=()
for k in 0 1 2 3 4 5 6 7; do
  c=${colours[$k]} px=""
  printf -v px '\\x%s\\x%s\\x%s' "${c:0:2}" "${c:2:2}" "${c:4:2}"
  { printf 'P6\n96 64\n255\n'; for _ in $(seq $((96 * 64))); do printf "$px"; done; } \
    >"$files/person$k.ppm"
  uris+=("file://$files/person$k.ppm")
done
read -r mx my _ _ < <("$probe" geometry orvant_mw0)
check "eight pictures dropped" "$source" $((mx + 40)) $((my + 40)) "${uris[@]}" >"$out/runs_drop.log"
for k in 0 1 2 3 4 5 6 7; do
  check "picture $k open" wait_until 30 has_window "00$k person$k[.]ppm[(]"
done

# Its colour in the middle of its window, brought to the front.
shows_colour() {  # shows_colour K
  local id; id=$(window_id "00$1 person$1[.]ppm[(]")
  [ -n "$id" ] || return 1
  xdotool windowraise "$id"
  read -r x y w h <<<"$(geometry "$id")"
  [ "$("$probe" pixel $((x + w / 2)) $((y + 4 + (h - 4) / 2)))" = "${colours[$1]^^}" ]
}
all_pictures_intact() {
  local k
  for k in 0 1 2 3 4 5 6 7; do
    check "$1: picture $k there with its pixels" wait_until 30 shows_colour $k
  done
}
all_pictures_intact "before Start"

"$probe" key orvant_mw0 s
for t in $run_windows; do check "run: $t shown" wait_until 30 has_window "$t"; done
out_id=$(window_id "lenti-display[(]")
pixel_is_not() { [ "$("$probe" pixel "$1" "$2")" != "$3" ]; }
read -r ox oy _ _ <<<"$(geometry "$out_id")"
check "run: lenti-display drawn" wait_until 30 pixel_is_not $((ox + 400)) $((oy + 260)) 000000
"$probe" screenshot "$out/x11_runs_started.png"
all_pictures_intact "during the run"
"$probe" screenshot "$out/x11_runs_pictures_raised.png"

"$probe" key orvant_mw0 c
for t in $run_windows; do check "after Stop: $t closed" wait_until 30 no_window "$t"; done
all_pictures_intact "after Stop"
"$probe" screenshot "$out/x11_runs_stopped.png"

check "X ends the program" "$probe" key orvant_mw0 x
wait $app; rc=$?
check "exit code 0" test $rc -eq 0

echo "runs.sh: $passed passed, $failed failed"
[ $failed -eq 0 ]
