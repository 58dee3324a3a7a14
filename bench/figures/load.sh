#!/usr/bin/env bash
# Load control in the window: cancel_latency_ms (Esc to the end of a list
# load whose server stalls), walk_pages_per_second (every page of the demo
# catalogue's 20-page category, demo sites on loopback) and filter_ms (a
# one-character change of the list filter over 10,000 rows).
#   bench/figures/load.sh <benchmark build directory>
set -euo pipefail
build=${1:-build-bench}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
"$build/bench/load_figures"
