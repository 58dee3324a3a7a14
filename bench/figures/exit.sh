#!/usr/bin/env bash
# How soon the program ends once its window is closed while a load and a
# background task wait on stalled servers (whole processes).
#   bench/figures/exit.sh <benchmark build dir>
set -euo pipefail
build=${1:-build-bench}
export QT_QPA_PLATFORM=offscreen
"$build/bench/exit_figure" "$build/bin"
