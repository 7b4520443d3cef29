# Sourced: gives the caller a private X display and D-Bus session unless one is already there.
if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 90 140); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
    ostrel_xvfb=$!
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
    export DISPLAY=":$n"
    trap 'kill $ostrel_xvfb 2>/dev/null || true' EXIT
    break
  done
fi
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  eval "$(dbus-launch --sh-syntax)"
  trap 'kill ${ostrel_xvfb:-} ${DBUS_SESSION_BUS_PID:-} 2>/dev/null || true' EXIT
fi
export GDK_BACKEND=x11
