#!/usr/bin/env bash
# Two copies started at the same moment never share an instance number:
# two on one display, and one on the display with one headless, both in
# one start folder, round after round. Each copy says its number, and a
# copy on the display names its main window after it.
#   instances.sh LENTI3D X11_PROBE OUTDIR [ROUNDS]
set -u
lenti3d=$(realpath "$1") probe=$(realpath "$2") out=$(realpath "${3:-/tmp}") rounds=${4:-20}
. "$(dirname "$0")/lib.sh"
start_xvfb 95 1280x1024x24 "$out/xvfb_instances.log"
folder=$(mktemp -d) || exit 1
cd "$folder" || exit 1

number_of() { sed -n 's/^lenti3d: instance \([0-9]\)$/\1/p' "$1"; }
says_number() { [ -n "$(number_of "$1")" ]; }
ended() { ! kill -0 "$1" 2>/dev/null; }

round() {  # round N BACKEND_OF_THE_SECOND
  local name="round $1 (x11 + $2)" a="$out/instances_$1_a.log" b="$out/instances_$1_b.log"
  "$lenti3d" --backend=x11 --cameras=demo >"$a" 2>&1 & local pa=$!
  "$lenti3d" --backend="$2" --cameras=demo >"$b" 2>&1 & local pb=$!
  pids+=($pa $pb)
  if check "$name: both say their number" wait_until 60 eval 'says_number "$a" && says_number "$b"'; then
    local na nb
    na=$(number_of "$a") nb=$(number_of "$b")
    check "$name: distinct numbers ($na, $nb)" test "$na" != "$nb"
    check "$name: main window orvant_mw$na" "$probe" wait "orvant_mw$na" 30000
    [ "$2" = x11 ] && check "$name: main window orvant_mw$nb" "$probe" wait "orvant_mw$nb" 30000
  fi
  kill -TERM $pa $pb 2>/dev/null
  check "$name: both end" wait_until 60 eval 'ended $pa && ended $pb'
  wait $pa $pb 2>/dev/null
  # Gone from the display too, so the next round sees no window of this one.
  for n in $(seq 0 9); do "$probe" gone "orvant_mw$n" 10000 || echo "  (orvant_mw$n still there)"; done
}

for r in $(seq "$rounds"); do
  round "$r" x11
  round "$r" headless
  # One wrong round says enough; the rest would only repeat it.
  [ $failed -eq 0 ] || break
done
cd / && rm -rf "$folder"
echo "instances: $passed passed, $failed failed"
[ $failed -eq 0 ]
