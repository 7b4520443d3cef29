#!/usr/bin/env bash
# The Debian package as a user receives it: built by scripts/package, named ostrel_<version>_<arch>.deb,
# depending on what dpkg-shlibdeps found, unpacked into a temporary root where every promised file is in
# place, the desktop file and metainfo are valid, and the unpacked ostrel-skill explains a request with the
# unpacked libraries. Lintian's findings are listed when lintian is installed; they do not fail the check.
# Usage: scripts/test.d/package.sh [TEST_BUILD_DIR] (the argument is not used: the package has its own build)
set -euo pipefail
cd "$(dirname "$0")/../.."

deb=$(bash scripts/package | tail -n 1)
root=$(mktemp -d "${TMPDIR:-/tmp}/ostrel-package-XXXXXX")
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"

status=0
fail() { echo "package: $*"; status=1; }

version=$(dpkg-deb -f "$deb" Version)
arch=$(dpkg-deb -f "$deb" Architecture)
[ "$(basename "$deb")" = "ostrel_${version}_${arch}.deb" ] || fail "named $(basename "$deb"), not ostrel_${version}_${arch}.deb"
[ "$arch" = "$(dpkg --print-architecture)" ] || fail "architecture $arch"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libgtk-4-1 libadwaita-1-0 libwebkitgtk-6.0-4 libcurl4 libicu; do
  [[ "$depends" == *"$library"* ]] || fail "does not depend on $library: $depends"
done

shopt -s nullglob
desktop=("$root"/usr/share/applications/*.desktop)
[ ${#desktop[@]} -eq 1 ] || { fail "no single desktop file"; exit 1; }
id=$(basename "${desktop[0]}" .desktop)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
for file in usr/bin/ostrel usr/bin/ostrel-skill \
  "usr/share/metainfo/$id.metainfo.xml" \
  "usr/share/icons/hicolor/scalable/apps/$id.svg" "usr/share/icons/hicolor/symbolic/apps/$id-symbolic.svg" \
  "usr/share/gnome-shell/search-providers/$id.search-provider.ini" "usr/share/dbus-1/services/$id.service" \
  "usr/lib/$multiarch/ostrel/web-extensions/libostrel-web-extension.so" \
  usr/share/doc/ostrel/copyright usr/share/doc/ostrel/changelog.gz usr/share/man/man1/ostrel.1.gz; do
  [ -s "$root/$file" ] || fail "missing $file"
done
grep -qx "Exec=/usr/bin/ostrel --gapplication-service" "$root/usr/share/dbus-1/services/$id.service" ||
  fail "the D-Bus service does not start /usr/bin/ostrel"
grep -qx "DBusActivatable=true" "${desktop[0]}" || fail "the desktop file is not D-Bus activatable"
grep -qx "BusName=$id" "$root/usr/share/gnome-shell/search-providers/$id.search-provider.ini" ||
  fail "the search provider names another bus name"

desktop-file-validate "${desktop[0]}" || fail "desktop file invalid"
appstreamcli validate --no-net --explain "$root/usr/share/metainfo/$id.metainfo.xml" >"$root.appstream" 2>&1 ||
  { cat "$root.appstream"; fail "metainfo invalid"; }
rm -f "$root.appstream"

explained=$(LD_LIBRARY_PATH="$root/usr/lib/$multiarch:$root/usr/lib" "$root/usr/bin/ostrel-skill" explain 会议纪要)
case "$explained" in
  *'"searches":["会议纪要"'*) ;;
  *) fail "the unpacked ostrel-skill did not explain the request: $explained" ;;
esac

if command -v lintian >/dev/null; then
  echo "lintian:"
  lintian --tag-display-limit 0 "$deb" || true
fi
[ $status -eq 0 ] && echo "package $(basename "$deb") unpacks, validates and runs"
exit $status
