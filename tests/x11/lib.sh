# Shared by the X11 test scripts (sourced): counted checks, a private Xvfb,
# and waiting for a condition with a generous time limit.

passed=0 failed=0
check() {  # check NAME COMMAND...
  if "${@:2}"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $1"; return 1; fi
}

# wait_until SECONDS COMMAND...: polls COMMAND until it succeeds; false once
# SECONDS have passed (loaded machines are slow: be generous).
wait_until() {
  local end=$((SECONDS + $1)); shift
  until "$@"; do
    [ $SECONDS -ge $end ] && return 1
    sleep 0.05
  done
}

# start_xvfb FIRST_DISPLAY SIZE LOG: Xvfb on a free display number (kept
# serving between clients), DISPLAY set and its number in xdisplay; it and
# the processes in pids end when the script does. FIRST_DISPLAY is no longer
# used: the server picks a number it can really listen on (-displayfd), which
# a look at /tmp cannot tell (another server's abstract socket, a chroot).
pids=()
# The program's instance lock files in a folder of this run's own: copies
# started by other test runs on this machine take no numbers from ours.
XDG_RUNTIME_DIR=$(mktemp -d) || exit 1
export XDG_RUNTIME_DIR
start_xvfb() {
  command -v Xvfb >/dev/null || { echo "Xvfb missing (scripts/install-deps installs it)"; exit 1; }
  trap 'kill "${pids[@]}" 2>/dev/null; kill $xvfb 2>/dev/null; wait 2>/dev/null; rm -rf "$XDG_RUNTIME_DIR"' EXIT
  xvfb_free "$2" "$3" -noreset || exit 1
  xvfb=$xvfb_pid xdisplay=$xvfb_display
  export DISPLAY=:$xdisplay
}

# xvfb_free SIZE LOG [ARGS...]: another Xvfb on a free display; its number in
# xvfb_display and its process in xvfb_pid once it listens.
xvfb_free() {
  local numbers="$XDG_RUNTIME_DIR/xvfb.$RANDOM"
  Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp "${@:3}" 3>"$numbers" >"$2" 2>&1 &
  xvfb_pid=$!
  wait_until 30 test -s "$numbers" || { echo "Xvfb did not start (see $2)"; return 1; }
  xvfb_display=$(head -n 1 "$numbers")
}
