#!/usr/bin/env bash
# The text clipboard served to clients that misbehave (on Xvfb): receivers
# that stall an INCR transfer or die in it, too many at once, receivers that
# name the owner's own windows, and owners whose "text" is not text. After
# all of it the clipboard still works with xclip and the window still takes
# clicks.
#   clipboard.sh CLIP_DEMO CLIP_CLIENT X11_PROBE OUTDIR
set -u
demo=$1 client=$2 probe=$3 out=${4:-/tmp}
. "$(dirname "$0")/lib.sh"
for tool in xdotool xclip; do
  command -v $tool >/dev/null || { echo "$tool missing (scripts/install-deps installs it)"; exit 1; }
done
start_xvfb 140 1280x1024x24 "$out/xvfb_clipboard.log"

log=$out/clip_demo.log
fifo=$out/clip_demo.in
rm -f "$fifo"; mkfifo "$fifo"
"$demo" <"$fifo" >"$log" 2>"$out/clip_demo.err" & demo_pid=$!; pids+=($demo_pid)
exec 3>"$fifo"
has() { grep -qx -- "$2" "$1"; }
lines() { grep -c -- "^$2" "$1"; }
at_least() { test "$(lines "$log" "$2")" -ge "$1"; }  # at_least N PREFIX
# The demo's Nth line starting with PREFIX, once there is one.
nth() {  # nth N PREFIX
  wait_until 30 at_least "$1" "$2" || return 1
  grep -- "^$2" "$log" | sed -n "$1p"
}
rss_kb() { awk '/^VmRSS/ { print $2 }' /proc/$demo_pid/status; }
client_log=
run_client() {  # run_client NAME ARGS...: started in the background, output in $client_log
  client_log=$out/clip_client_$1.log
  # Emptied here, not by the client's start: a log left by an earlier run
  # must not be read as its answer. Its own stderr: a sanitizer's report at
  # exit is not the client's answer.
  : >"$client_log"
  "$client" "${@:2}" >>"$client_log" 2>"${client_log%.log}.err" & client_pid=$!; pids+=($client_pid)
}
end_client() { kill -9 $client_pid 2>/dev/null; wait $client_pid 2>/dev/null; }
first_line() { wait_until 60 test -s "$client_log"; head -n1 "$client_log"; }

check "demo ready" wait_until 30 has "$log" ready
size=8000000
echo "offer $size" >&3
check "large text offered" wait_until 30 has "$log" "offered $size"
rss0=$(rss_kb)

# Limits on transfers at once, per client (all its windows together) and
# in all, and the slots of a receiver that dies (is killed in its
# transfers) free for the next: CLIENTS WINDOWS ASKS_EACH -> expected.
while read -r clients windows each want; do
  run_client "stall_${clients}x${windows}x$each" stall $clients $windows $each
  got=$(first_line)
  check "$clients clients of $windows receivers asking $each times each: $want (got: $got)" test "$got" = "$want"
  end_client
done <<'CASES'
1 1 6 incr 4 refused 2 watched 1
1 8 4 incr 4 refused 28 watched 1
9 1 4 incr 32 refused 4 watched 8
8 1 4 incr 32 refused 0 watched 8
1 1 4 incr 4 refused 0 watched 1
CASES

# One client stalling through 32 windows of its own takes its 4 slots, not
# everyone's: another client still copies the text meanwhile.
run_client hog stall 1 32 1
got=$(first_line)
check "one client with 32 stalling windows gets 4 transfers (got: $got)" test "$got" = "incr 4 refused 28 watched 4"
check "xclip reads the whole text while it stalls" test "$(timeout 30 xclip -o -selection clipboard | wc -c)" -eq $size
end_client

# Twenty receivers that stall: they share the one copy of the text, and
# once they have stalled long enough they are let go.
run_client stall_memory stall 5 4 1 release
got=$(first_line)
check "20 stalled receivers all get INCR (got: $got)" test "$got" = "incr 20 refused 0 watched 20"
rss1=$(rss_kb)
echo "  VmRSS: ${rss0} kB with the text offered, ${rss1} kB with 20 stalled receivers"
check "stalled receivers hold no copies of their own" test $((rss1 - rss0)) -lt $((size / 1024 / 2))
check "stalled receivers let go" wait_until 120 has "$client_log" released
echo "offer 10" >&3
check "small text offered" wait_until 30 has "$log" "offered 10"
rss2=$(rss_kb)
echo "  VmRSS: ${rss2} kB once they were let go and the text was replaced"
if has "$log" "memory kept"; then
  echo "  (the demo's allocator keeps freed memory: not checked that the text is freed)"
else
  check "the large text is freed once replaced" test $((rss0 - rss2)) -gt $((size / 1024 / 2))
fi
end_client
echo "offer $size" >&3
check "large text offered again" wait_until 30 at_least 2 "offered $size"

# Receivers gone in the middle of a transfer are no fault of the demo's
# (checked at the end: no X error reported).
run_client vanish vanish 4
check "receivers vanish in their transfers ($(first_line))" test "$(first_line)" = "vanished 4"

# Requests naming the demo's own windows as the requestor are refused, and
# leave the window's input alone.
run_client own_window own-window clip_demo
check "no answer put on our windows ($(first_line))" test "$(first_line)" = "planted 0"
read -r x y w h <<<"$("$probe" geometry clip_demo)"
xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
check "the window still takes clicks" wait_until 30 has "$log" press

# Still served in full to a receiver that reads it.
check "xclip reads the whole text" test "$(timeout 30 xclip -o -selection clipboard | wc -c)" -eq $size
check "xclip sees the targets" wait_until 30 bash -c "timeout 10 xclip -o -selection clipboard -t TARGETS | grep -qx UTF8_STRING"

# Pasting takes text only: TYPE an owner answers with -> what is pasted.
n=0
while read -r type want; do
  run_client "owner_${type//\//_}" own-type "$type"
  check "owner of type $type ready" test "$(first_line)" = owning
  echo paste >&3
  n=$((n + 1))
  got=$(nth $n pasted)
  check "an answer of type $type pastes as '$want' (got: '$got')" test "$got" = "$want"
  end_client
done <<'CASES'
ATOM pasted none
INTEGER pasted none
image/png pasted none
UTF8_STRING pasted 10 owner text
STRING pasted 10 owner text
CASES

echo quit >&3
check "demo ends" wait_until 30 has "$log" bye
wait $demo_pid
check "no X error reported ($(grep -c 'X error' "$out/clip_demo.err") lines)" test "$(grep -c 'X error' "$out/clip_demo.err")" -eq 0

echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
