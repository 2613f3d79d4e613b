#!/usr/bin/env bash
# A text window's history on a real display (Xvfb): 20,000 lines printed,
# scrolled back with the wheel and PageUp to the first line kept, output
# that does not move a view scrolled back, a resize that keeps every line,
# and lines selected with the mouse read back from PRIMARY with xclip.
#   text_history.sh TEXT_DEMO X11_PROBE OUTDIR
set -u
demo=$1 probe=$2 out=${3:-/tmp}
. "$(dirname "$0")/lib.sh"
for tool in xdotool xclip; do
  command -v $tool >/dev/null || { echo "$tool missing (scripts/install-deps installs it)"; exit 1; }
done
start_xvfb 150 1280x1024x24 "$out/xvfb_text_history.log"

log=$out/text_demo.log
fifo=$out/text_demo.in
rm -f "$fifo"; mkfifo "$fifo"
"$demo" <"$fifo" >"$log" 2>"$out/text_demo.err" & demo_pid=$!; pids+=($demo_pid)
exec 3>"$fifo"
has() { grep -q -- "$2" "$1"; }
states=0
answers() { test "$(grep -c '^state ' "$log")" -ge "$1"; }
# state: asks the demo and sets following, lines, top, next, cx, cy, cw, ch, width, height.
state() {
  echo state >&3
  states=$((states + 1))
  wait_until 30 answers $states || return 1
  local s; s=$(grep '^state ' "$log" | sed -n "${states}p")
  following=$(sed -E 's/.*following=([01]).*/\1/' <<<"$s")
  lines=$(sed -E 's/.*lines=([0-9]+).*/\1/' <<<"$s")
  top=$(sed -E 's/.* top=([^ ]+ ?[0-9]*) next=.*/\1/' <<<"$s")
  next=$(sed -E 's/.* next=([^ ]+ ?[0-9]*) client=.*/\1/' <<<"$s")
  read -r cx cy <<<"$(sed -E 's/.*client=([-0-9]+),([-0-9]+).*/\1 \2/' <<<"$s")"
  read -r cw ch <<<"$(sed -E 's/.*cell=([0-9]+),([0-9]+).*/\1 \2/' <<<"$s")"
  read -r width height <<<"$(sed -E 's/.*size=([0-9]+),([0-9]+).*/\1 \2/' <<<"$s")"
}
# until_state CONDITION: asks for the state until CONDITION (a bash test) holds.
state_holds() { state && eval "$1"; }
until_state() { wait_until 30 state_holds "$1"; }

check "demo printed 20000 lines" wait_until 120 has "$log" '^ready$'
"$probe" wait orv_twi 30000
state
check "10000 lines kept (got $lines)" test "$lines" = 10000
check "the view follows the end" test "$following" = 1
xdotool mousemove $((cx + width / 2)) $((cy + height / 2))

# The wheel: three lines a notch, back.
xdotool click 4
check "the wheel scrolls back" until_state '[ "$following" = 0 ]'
before=$top
echo "print 3 new" >&3
check "printed while scrolled back" wait_until 30 has "$log" '^printed 3$'
state
check "new output leaves the view where it is ($before, now $top)" test "$top" = "$before"
check "and it does not follow" test "$following" = 0

# PageUp to the first line kept (20,001 lines printed: 10,004 to 20,003 kept,
# the 3 new ones included; the last is empty).
xdotool key --repeat 700 --delay 2 Prior
check "PageUp reaches the first kept line (got: $top)" until_state '[ "$top" = "line 10004" ]'
"$probe" screenshot "$out/text_history_top.png"

# A resize (the corner dragged, larger) keeps every line and the view's place.
read -r wx wy ww wh <<<"$("$probe" geometry orv_twi)"
xdotool mousemove $((wx + ww - 2)) $((wy + wh - 2)) mousedown 1
xdotool mousemove $((wx + ww + 100)) $((wy + wh + 50))
xdotool mousemove $((wx + ww + 200)) $((wy + wh + 100)) mouseup 1
check "resized by its corner" until_state '[ "$width" -gt 600 ]'
check "every line kept through the resize (got $lines)" test "$lines" = 10000
check "the first kept line still shown (got: $top)" test "$top" = "line 10004"
"$probe" screenshot "$out/text_history_resized.png"

# Lines selected with the mouse: PRIMARY holds them.
first=$top second=$next
xdotool mousemove $((cx + 2)) $((cy + ch / 2)) mousedown 1
xdotool mousemove $((cx + width / 2)) $((cy + ch + ch / 2))
xdotool mousemove $((cx + width - 8)) $((cy + ch + ch / 2)) mouseup 1
want=$(printf '%s\n%s' "$first" "$second")
check "PRIMARY holds the two lines selected" wait_until 30 bash -c "test \"\$(timeout 10 xclip -o -selection primary)\" = '$want'"
"$probe" screenshot "$out/text_history_selected.png"

# PageDown back to the end: output follows again.
xdotool mousemove $((cx + width / 2)) $((cy + height / 2))
xdotool key --repeat 1200 --delay 2 Next
check "PageDown returns to the end" until_state '[ "$following" = 1 ]'
before=$top
echo "print 2 last" >&3
check "printed at the end" wait_until 30 has "$log" '^printed 2$'
check "the view follows new output (top was $before)" until_state '[ "$top" != "$before" ]'
state
check "two lines on (from $before to $top)" test "${top#line }" = "$(printf '%05d' $((10#${before#line } + 2)))"

echo quit >&3
check "demo ends" wait_until 30 has "$log" '^bye$'
wait $demo_pid
check "no X error reported" test "$(grep -c 'X error' "$out/text_demo.err")" -eq 0

echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
