#!/usr/bin/env bash
# Installs the build into a temporary prefix, checks that every file is in its place, and runs the
# installed programs from there. Usage: install.sh BUILD_DIR APP_ID
set -euo pipefail
build=$1
id=$2
prefix=$(mktemp -d "${TMPDIR:-/tmp}/ostrel-install-XXXXXX")
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >"$prefix.log" || { cat "$prefix.log"; rm -f "$prefix.log"; exit 1; }
rm -f "$prefix.log"

expected=(
  bin/ostrel
  bin/ostrel-skill
  share/applications/$id.desktop
  share/metainfo/$id.metainfo.xml
  share/icons/hicolor/scalable/apps/$id.svg
  share/icons/hicolor/symbolic/apps/$id-symbolic.svg
  share/dbus-1/services/$id.service
  share/gnome-shell/search-providers/$id.search-provider.ini
  share/doc/ostrel/copyright
  share/doc/ostrel/changelog.gz
  share/man/man1/ostrel.1.gz
  share/man/man1/ostrel-skill.1.gz
)
status=0
for file in "${expected[@]}"; do
  [ -s "$prefix/$file" ] || { echo "not installed: $file"; status=1; }
done
[ -x "$prefix/bin/ostrel" ] && [ -x "$prefix/bin/ostrel-skill" ] || { echo "programs not executable"; status=1; }
grep -qx "Exec=$prefix/bin/ostrel --gapplication-service" "$prefix/share/dbus-1/services/$id.service" ||
  { echo "the D-Bus service does not start the installed program"; cat "$prefix/share/dbus-1/services/$id.service"; status=1; }
grep -qx "DBusActivatable=true" "$prefix/share/applications/$id.desktop" || { echo "not D-Bus activatable"; status=1; }
provider=$prefix/share/gnome-shell/search-providers/$id.search-provider.ini
grep -qx "BusName=$id" "$provider" && grep -qx "DesktopId=$id.desktop" "$provider" &&
  grep -qx "ObjectPath=/${id//.//}/SearchProvider" "$provider" && grep -qx "Version=2" "$provider" ||
  { echo "the search provider does not name the application"; cat "$provider"; status=1; }

# The installed terminal front runs from the prefix (explain needs no network).
explained=$("$prefix/bin/ostrel-skill" explain 会议纪要)
case "$explained" in
  *'"searches":["会议纪要"'*) ;;
  *) echo "the installed ostrel-skill did not explain the request: $explained"; status=1 ;;
esac

# A malformed address ends the launch with a message and status 2, before any window.
set +e
message=$(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/ostrel" "not an address" 2>&1 >/dev/null)
code=$?
set -e
if [ $code -ne 2 ] || [[ "$message" != *"无法打开“not an address”"* ]]; then
  echo "a malformed address gave status $code and: $message"
  status=1
fi
[ $status -eq 0 ] && echo "installed and ran from $prefix"
exit $status
