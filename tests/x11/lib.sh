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

# start_xvfb FIRST_DISPLAY SIZE LOG: Xvfb on the first free display number
# from FIRST_DISPLAY (kept serving between clients), DISPLAY set and its
# number in xdisplay; it and the processes in pids end when the script does.
pids=()
# The program's instance lock files in a folder of this run's own: copies
# started by other test runs on this machine take no numbers from ours.
XDG_RUNTIME_DIR=$(mktemp -d) || exit 1
export XDG_RUNTIME_DIR
start_xvfb() {
  command -v Xvfb >/dev/null || { echo "Xvfb missing (scripts/install-deps installs it)"; exit 1; }
  xdisplay=$1
  while [ -e /tmp/.X11-unix/X$xdisplay ] || [ -e /tmp/.X$xdisplay-lock ]; do xdisplay=$((xdisplay + 1)); done
  Xvfb :$xdisplay -screen 0 "$2" -nolisten tcp -noreset >"$3" 2>&1 &
  xvfb=$!
  trap 'kill "${pids[@]}" 2>/dev/null; kill $xvfb 2>/dev/null; wait 2>/dev/null; rm -rf "$XDG_RUNTIME_DIR"' EXIT
  wait_until 30 test -e /tmp/.X11-unix/X$xdisplay || { echo "Xvfb :$xdisplay did not start"; exit 1; }
  export DISPLAY=:$xdisplay
}
