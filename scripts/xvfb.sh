# Sourced by the test scripts: a virtual X server of their own on a free display number,
# with or without a window manager.
#   xvfb_start LOGFILE [wm]   starts it and exports DISPLAY; with "wm", openbox manages
#                             the windows, as on a desktop
#   xvfb_stop                 stops both again

xvfb_start() {
  local log=$1 wm=${2:-} display=99
  while [ -e "/tmp/.X${display}-lock" ] || [ -e "/tmp/.X11-unix/X${display}" ]; do
    display=$((display + 1))
  done
  Xvfb ":${display}" -screen 0 1280x1024x24 -nolisten tcp >"$log" 2>&1 &
  XVFB_PID=$!
  export DISPLAY=":${display}"
  # Ready once it answers a query (at most ten seconds).
  local ready=0
  for _ in $(seq 1 100); do
    if xdpyinfo >/dev/null 2>&1; then ready=1; break; fi
    kill -0 "$XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  if [ "$ready" != 1 ]; then
    echo "Xvfb on ${DISPLAY} did not start:"; cat "$log"; return 1
  fi
  WM_PID=
  if [ "$wm" = wm ]; then
    openbox --sm-disable >>"$log" 2>&1 &
    WM_PID=$!
    # Ready once it has named its check window on the root (at most ten seconds).
    ready=0
    for _ in $(seq 1 100); do
      if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; then
        ready=1; break
      fi
      kill -0 "$WM_PID" 2>/dev/null || break
      sleep 0.1
    done
    if [ "$ready" != 1 ]; then
      echo "openbox on ${DISPLAY} did not start:"; cat "$log"; return 1
    fi
    echo "Xvfb on ${DISPLAY}, with openbox"
  else
    echo "Xvfb on ${DISPLAY}, without a window manager"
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
