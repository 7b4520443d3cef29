#!/usr/bin/env bash
# D-Bus activation of the installed application on a private session bus that knows only the prefix's
# services: the Shell's search call starts it, `gapplication launch` opens a window in that process, and a
# launch with an address opens another, then the quit action ends it. Needs a display.
# Usage: activation.sh BUILD_DIR APP_ID
set -euo pipefail
build=$1
id=$2
prefix=$(mktemp -d "${TMPDIR:-/tmp}/ostrel-activation-XXXXXX")
bus_pid=""
cleanup() {
  [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null || true
  rm -rf "$prefix"
}
trap cleanup EXIT
cmake --install "$build" --prefix "$prefix" >"$prefix/install.log" || { cat "$prefix/install.log"; exit 1; }
[ -n "${DISPLAY:-}" ] || { echo "no display"; exit 1; }

cat >"$prefix/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$prefix</listen>
  <servicedir>$prefix/share/dbus-1/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
# What the started program sees: a private home and data folders, the built-in site, this display.
mkdir -p "$prefix/home"
export HOME=$prefix/home XDG_DATA_HOME=$prefix/home/data XDG_CONFIG_HOME=$prefix/home/config \
  XDG_CACHE_HOME=$prefix/home/cache XDG_DATA_DIRS=$prefix/share:/usr/share
unset OSTREL_SETTINGS
export ASAN_OPTIONS=detect_leaks=0
read -r address bus_pid < <(dbus-daemon --config-file="$prefix/bus.conf" --fork --print-address=1 --print-pid=1 | paste -sd' ')
export DBUS_SESSION_BUS_ADDRESS=$address

path=/${id//.//}
status=0
# The Shell's first call starts the program; an answer (empty without the site) and no error.
if ! answer=$(gdbus call --session --timeout 60 --dest "$id" --object-path "$path/SearchProvider" \
  --method org.gnome.Shell.SearchProvider2.GetInitialResultSet "['会议纪要']" 2>&1); then
  echo "the search call did not start the program: $answer"
  status=1
fi
window() { gdbus introspect --session --dest "$id" --object-path "$path/window/$1" 2>/dev/null | grep -q org.gtk.Actions; }
waitfor() { for _ in $(seq 600); do "$@" && return 0; sleep 0.1; done; return 1; }

gapplication launch "$id" || { echo "gapplication launch failed"; status=1; }
waitfor window 1 || { echo "gapplication launch opened no window"; status=1; }
gapplication launch "$id" "https://ostrel.example/community/topics" || { echo "a launch with an address failed"; status=1; }
waitfor window 2 || { echo "a launch with an address opened no second window"; status=1; }

gdbus call --session --dest "$id" --object-path "$path" --method org.gtk.Actions.Activate quit '[]' '{}' >/dev/null ||
  { echo "the quit action failed"; status=1; }
gone() { ! gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
  --method org.freedesktop.DBus.NameHasOwner "$id" | grep -q true; }
waitfor gone || { echo "the program did not quit"; status=1; }
[ $status -eq 0 ] && echo "started by D-Bus, launched twice and quit"
exit $status
