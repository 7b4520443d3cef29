#!/bin/sh
# Moves installers and archives older than 30 days from ~/Downloads into ~/Downloads/归档.
# With --dry-run it only lists them.
set -eu
source="${XDG_DOWNLOAD_DIR:-$HOME/Downloads}"
archive="$source/归档"
find "$source" -maxdepth 1 -type f -mtime +30 \( -name '*.zip' -o -name '*.tar.gz' -o -name '*.deb' \) |
while IFS= read -r file; do
  if [ "${1:-}" = "--dry-run" ]; then
    echo "$file"
  else
    mkdir -p "$archive"
    mv -n "$file" "$archive/"
  fi
done
