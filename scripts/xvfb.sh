# Sourced by the test scripts: a virtual X server of their own on a free display number,
# with or without a window manager. Any number of them may start at the same time.
#   xvfb_start LOGFILE [wm]   starts it and exports DISPLAY; with "wm", openbox manages
#                             the windows, as on a desktop
#   xvfb_stop                 stops both again

xvfb_start() {
  local log=$1 wm=${2:-} numberfile display= number attempt
  numberfile=$(mktemp)
  # A number no other server holds: the server takes its display's lock itself and ends
  # at once when another one has it, and writes the number once it accepts connections.
  number=$((100 + RANDOM % 800))
  for attempt in $(seq 1 40); do
    : >"$numberfile"
    Xvfb ":$number" -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$numberfile" >"$log" 2>&1 &
    XVFB_PID=$!
    for _ in $(seq 1 200); do
      display=$(head -n 1 "$numberfile" 2>/dev/null)
      [ -n "$display" ] && break
      kill -0 "$XVFB_PID" 2>/dev/null || break
      sleep 0.05
    done
    [ -n "$display" ] && break
    kill "$XVFB_PID" 2>/dev/null
    wait "$XVFB_PID" 2>/dev/null
    XVFB_PID=
    number=$((100 + (number - 100 + 1 + RANDOM % 50) % 800))
  done
  rm -f "$numberfile"
  if [ -z "$display" ]; then
    echo "Xvfb did not start:"; cat "$log"; return 1
  fi
  export DISPLAY=":${display}"
  # A busy server may refuse the first connections for a moment after it said it was ready.
  for _ in $(seq 1 100); do
    xdpyinfo >/dev/null 2>&1 && break
    sleep 0.1
  done
  WM_PID=
  if [ "$wm" = wm ]; then
    # Ready once it has named its check window on the root (at most ten seconds); started
    # again when the server refused its connection.
    local ready=0
    for attempt in 1 2 3; do
      openbox --sm-disable >>"$log" 2>&1 &
      WM_PID=$!
      for _ in $(seq 1 100); do
        if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; then
          ready=1; break
        fi
        kill -0 "$WM_PID" 2>/dev/null || break
        sleep 0.1
      done
      [ "$ready" = 1 ] && break
      kill "$WM_PID" 2>/dev/null
      wait "$WM_PID" 2>/dev/null
      sleep 0.2
    done
    if [ "$ready" != 1 ]; then
      echo "openbox on ${DISPLAY} did not start:"; cat "$log"; return 1
    fi
    [ -n "${XVFB_QUIET:-}" ] || echo "Xvfb on ${DISPLAY}, with openbox"
  else
    [ -n "${XVFB_QUIET:-}" ] || echo "Xvfb on ${DISPLAY}, without a window manager"
  fi
}

xvfb_stop() {
  if [ -n "${WM_PID:-}" ]; then
    kill "$WM_PID" 2>/dev/null || true
    wait "$WM_PID" 2>/dev/null || true
    WM_PID=
  fi
  if [ -n "${XVFB_PID:-}" ]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=
  fi
  unset DISPLAY
}
