#!/usr/bin/env bash
# Builds the Debian packages vidorra_<version>_amd64.deb and
# vidorra-demo_<version>_amd64.deb (CPack, DEB generator) from the normal
# build tree, into build/packages/.
#   scripts/package.sh [extra cmake args...]
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup-deps.sh
bash scripts/build.sh normal "$@"
rm -f build/packages/*.deb
(cd build && cpack -G DEB >/dev/null)
ls -1 "$PWD"/build/packages/*.deb
