#!/usr/bin/env bash
# The window: startup_ms (start of the program to its first shown frame,
# offscreen platform, demo sites up), idle_rss_mb (resident memory of the
# idle window after start-up) and rows_10k_rss_mb (what 10,000 list rows
# add to it).
#   bench/figures/window.sh <benchmark build directory>
set -euo pipefail
build=${1:-build-bench}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
python3 "$(dirname "$0")/../process_figures.py" window "$build"
"$build/bench/rows_memory"
