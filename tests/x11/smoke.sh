#!/usr/bin/env bash
# The program on a real X server (Xvfb): the main window appears where it
# should and is drawn, a second copy takes instance 1, X ends each with 0,
# bad options and a missing display are refused clearly.
#   smoke.sh LENTI3D X11_PROBE IMAGE_DEMO OUTDIR
set -u
lenti3d=$1 probe=$2 demo=$3 out=${4:-/tmp}
. "$(dirname "$0")/lib.sh"
start_xvfb 90 1280x1024x24 "$out/xvfb.log"

"$lenti3d" --cameras=demo >"$out/first.log" 2>&1 & first=$!; pids+=($first)
pixel_is() {  # pixel_is X Y RRGGBB, waiting for it up to 10 s
  for _ in $(seq 200); do [ "$("$probe" pixel "$1" "$2")" = "$3" ] && return 0; sleep 0.05; done
  return 1
}
# Waits (10 s at most) until a window has the geometry given.
settled_at() {  # settled_at CLASS "X Y W H"
  local g
  for _ in $(seq 200); do g=$("$probe" geometry "$1"); [ "$g" = "$2" ] && return 0; sleep 0.05; done
  echo "  ($1 at $g)"; return 1
}
check "first window appears" "$probe" wait orvant_mw0 10000
check "bottom centre, 248 x 80, after the drop-in" settled_at orvant_mw0 "516 944 248 80"
"$probe" screenshot "$out/x11_main_window.png" 480 900 320 124
# Active or not (the text window opened by the set-up takes the focus).
caption_drawn() {
  for _ in $(seq 200); do case "$("$probe" pixel 530 950)" in 0A246A|808080) return 0;; esac; sleep 0.05; done
  return 1
}
check "caption drawn" caption_drawn
check "menu bar drawn" test "$("$probe" pixel 600 962)" != "000000"

"$lenti3d" >"$out/second.log" 2>&1 & second=$!; pids+=($second)
check "second copy takes instance 1" "$probe" wait orvant_mw1 10000
check "second copy settled" settled_at orvant_mw1 "516 944 248 80"
check "X ends the second copy" "$probe" key orvant_mw1 x
wait $second; rc=$?
check "second copy exit code 0" test $rc -eq 0
check "X ends the first copy" "$probe" key orvant_mw0 x
wait $first; rc=$?
check "first copy exit code 0" test $rc -eq 0
check "first window gone" "$probe" gone orvant_mw0 3000

"$demo" >"$out/demo.log" 2>&1 & demo_pid=$!; pids+=($demo_pid)
if ! check "image windows appear" "$probe" wait orv_iw 60000; then
  # Seen twice in many runs on a loaded machine: say what the demo was doing.
  echo "  (image demo said:)"; tail -5 "$out/demo.log"
  command -v gdb >/dev/null && gdb -batch -p $demo_pid -ex 'thread apply all bt 12' 2>/dev/null | grep -E '^#|^Thread' | head -40
fi
# 32-bit at 100: (0, 0) of the pattern is blue; 8-bit grey ramp through the colour table.
check "32-bit pattern shown" pixel_is 4 24 0000FF
check "8-bit pattern shown" pixel_is 164 334 7F7F7F
"$probe" screenshot "$out/x11_image_windows.png" 0 0 700 580
check "main window settled" settled_at orvant_mw0 "516 944 248 80"
check "X ends the demo" "$probe" key orvant_mw0 x
wait $demo_pid; rc=$?
check "demo exit code 0" test $rc -eq 0

# SIGTERM, SIGINT and SIGHUP end the program as Exit does, with code 0.
for sig in TERM INT HUP; do
  "$lenti3d" --cameras=demo >"$out/signal_$sig.log" 2>&1 & p=$!; pids+=($p)
  check "SIG$sig: started" "$probe" wait orvant_mw0 10000
  check "SIG$sig: settled" settled_at orvant_mw0 "516 944 248 80"
  kill -$sig $p
  ended=0
  for _ in $(seq 200); do kill -0 $p 2>/dev/null || { ended=1; break; }; sleep 0.05; done
  check "SIG$sig: ends the program" test $ended -eq 1
  wait $p; rc=$?
  check "SIG$sig: exit code 0" test $rc -eq 0
  check "SIG$sig: window gone" "$probe" gone orvant_mw0 3000
done

# A main window destroyed by another program means Exit (code 0).
"$lenti3d" --cameras=demo >"$out/destroyed.log" 2>&1 & p=$!; pids+=($p)
check "destroyed: started" "$probe" wait orvant_mw0 10000
check "destroyed: settled" settled_at orvant_mw0 "516 944 248 80"
"$probe" destroy orvant_mw0
ended=0
for _ in $(seq 200); do kill -0 $p 2>/dev/null || { ended=1; break; }; sleep 0.05; done
check "destroyed main window ends the program" test $ended -eq 1
wait $p; rc=$?
check "destroyed main window: exit code 0" test $rc -eq 0

# A display that goes away ends the program with code 1 and one line.
xvfb_free 1280x1024x24 "$out/xvfb_lost.log" || exit 1
m=$xvfb_display lost_x=$xvfb_pid
DISPLAY=:$m "$lenti3d" --cameras=demo >/dev/null 2>"$out/lost.log" & p=$!; pids+=($p)
check "lost display: started" env DISPLAY=:$m "$probe" wait orvant_mw0 10000
kill $lost_x; wait $lost_x 2>/dev/null
ended=0
for _ in $(seq 200); do kill -0 $p 2>/dev/null || { ended=1; break; }; sleep 0.05; done
check "lost display ends the program" test $ended -eq 1
wait $p; rc=$?
check "lost display: exit code 1" test $rc -eq 1
check "lost display: said in one line" test "$(grep -c 'X display was lost' "$out/lost.log")" -eq 1
check "lost display: no core dump" test $rc -lt 128

"$lenti3d" --frobnicate >/dev/null 2>"$out/bad.log"; rc=$?
check "unknown option: exit 2" test $rc -eq 2
check "unknown option: one line" test "$(wc -l <"$out/bad.log")" -eq 1
"$lenti3d" --backend=headless --cameras=files:/nonexistent/l.png,/nonexistent/r.png >/dev/null 2>"$out/files.log"; rc=$?
check "unreadable camera file: exit 2" test $rc -eq 2
check "unreadable camera file: named" grep -q "/nonexistent/l.png" "$out/files.log"
DISPLAY=:59999 "$lenti3d" --backend=x11 >/dev/null 2>"$out/nodisplay.log"; rc=$?
check "no display: exit 1" test $rc -eq 1
check "no display: says how" grep -qi "xvfb-run" "$out/nodisplay.log"

echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
