# Our windows as an X client sees them: found by the start of their title,
# their frame and client area on the screen. Sourced by the test scripts.
rx() { printf '%s' "$1" | sed 's/[][\\.*^$()+?{}|]/\\&/g'; }
window_id() { xdotool search --onlyvisible --name "^$(rx "$1")" 2>/dev/null | head -1; }
has_window() { [ -n "$(window_id "$1")" ]; }
no_window() { ! has_window "$1"; }
title_of() { xdotool getwindowname "$1" 2>/dev/null; }
geometry() {  # geometry ID: "X Y W H" of the whole window, our frame included
  xwininfo -id "$1" 2>/dev/null |
    awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}'
}
# Our frame: a 4-pixel sizing border and a 20-pixel caption.
client() {  # client TITLE-START: "X Y W H" of the window's client area on the screen
  local id x y w h
  id=$(window_id "$1") && [ -n "$id" ] || return 1
  read -r x y w h <<<"$(geometry "$id")" && echo "$((x + 4)) $((y + 24)) $((w - 8)) $((h - 28))"
}
client_size_is() { local c; c=$(client "$1") && [ "${c#* * }" = "$2" ]; }
