#!/usr/bin/env bash
# vidorra-cli harvest as whole processes against the demo sites:
# harvest_speedup (--jobs 1 over --jobs 4 at 20 ms latency),
# harvest_entries_per_second, harvest_vs_python_ratio (Python peer
# bench/harvest_peer.py) and harvest_rss_mb (5,000 entries).
#   bench/figures/harvest.sh <benchmark build directory>
set -euo pipefail
build=${1:-build-bench}
exec python3 "$(dirname "$0")/../harvest_figures.py" "$build"
