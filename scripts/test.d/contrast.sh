#!/usr/bin/env bash
# With increased contrast every text of the style kit reaches 4.5:1 against the surface under it.
# Usage: scripts/test.d/contrast.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/../.."
python3 scripts/contrast
