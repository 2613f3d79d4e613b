#!/usr/bin/env bash
# Monitor identities through RandR on Xvfb: monitors made with
# `xrandr --setmonitor` (no output, no EDID) go by their names, Xvfb's own
# output by its name, and by maker, product and serial once it has an EDID;
# a point finds the monitor holding it.
#   monitor_ids.sh MONITOR_IDS OUTDIR
set -u
probe=$1 out=${2:-/tmp}
. "$(dirname "$0")/lib.sh"
command -v xrandr >/dev/null || { echo "xrandr missing (scripts/install-deps installs it)"; exit 1; }
start_xvfb 0 1600x900x24 "$out/xvfb_monitor_ids.log"

list=
listed() {  # listed LINE: the probe's list has exactly that line
  grep -qxF -- "$1" <<<"$list" || { echo "  (no line '$1' in:"; echo "$list)"; return 1; }
}
at() {  # at X Y IDENTITY
  local got
  got=$("$probe" at "$1" "$2")
  [ "$got" = "$3" ] || { echo "  (at $1,$2: '$got', not '$3')"; return 1; }
}

# Xvfb alone: one monitor, its output "screen".
list=$("$probe" list)
check "Xvfb's output" listed "output:screen 0 0 1600 900"
check "one monitor" test "$(wc -l <<<"$list")" -eq 1

xrandr --setmonitor LEFT 800/200x900/100+0+0 none
xrandr --setmonitor RIGHT 800/200x900/100+800+0 none
list=$("$probe" list)
check "left by name" listed "monitor:LEFT 0 0 800 900"
check "right by name" listed "monitor:RIGHT 800 0 800 900"
check "output still there" listed "output:screen 0 0 1600 900"
check "three monitors" test "$(wc -l <<<"$list")" -eq 3
check "point on the left" at 10 10 monitor:LEFT
check "point on the right" at 1599 899 monitor:RIGHT
check "point right of the screen" at 5000 450 monitor:RIGHT
check "point left of the screen" at -300 -20 monitor:LEFT

# An EDID on the output: maker ABC, product 0x1234, serial 0x00005678.
zeros=$(printf '00%.0s' $(seq 112))
edid=00ffffffffffff000443341278560000$zeros
check "EDID set" "$probe" edid "$edid"
list=$("$probe" list)
check "output by its EDID" listed "edid:ABC-1234-00005678 0 0 1600 900"
check "named monitors unchanged" listed "monitor:LEFT 0 0 800 900"
# Not an EDID: the output's name again.
check "bad header set" "$probe" edid "01${edid:2}"
list=$("$probe" list)
check "bad header: output name" listed "output:screen 0 0 1600 900"
check "short EDID set" "$probe" edid "${edid:0:254}"
list=$("$probe" list)
check "127 bytes: output name" listed "output:screen 0 0 1600 900"
check "EDID removed" "$probe" edid -
list=$("$probe" list)
check "no EDID: output name" listed "output:screen 0 0 1600 900"

echo "monitor_ids: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
