#!/usr/bin/env bash
# CPU use of the window over five idle seconds with the suggestion page
# shown and with another page shown.
#   bench/figures/service.sh <benchmark build directory>
set -euo pipefail
build=${1:-build-bench}
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$build/bench/animation_cpu"
