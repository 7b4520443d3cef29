#!/usr/bin/env bash
# The desktop file and the AppStream metainfo as configured in the build pass the freedesktop validators.
# Usage: scripts/test.d/desktop.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: desktop.sh BUILD_DIR}
shopt -s nullglob
desktop=("$build"/data/*.desktop)
metainfo=("$build"/data/*.metainfo.xml)
if [ ${#desktop[@]} -eq 0 ] || [ ${#metainfo[@]} -eq 0 ]; then
  echo "no desktop file or metainfo in $build/data (configure with the application)" >&2
  exit 1
fi
desktop-file-validate "${desktop[@]}"
appstreamcli validate --no-net --explain "${metainfo[@]}"
echo "desktop file and metainfo valid"
