#!/usr/bin/env bash
# The command-line tool as a whole process beside curl and a Python peer
# (bench/list_peer.py), against the demo catalogue on loopback:
# cli_vs_curl_ratio, cli_vs_python_ratio, cli_start_ratio and the medians
# behind them.
#   bench/figures/cli.sh <benchmark build directory>
set -euo pipefail
build=${1:-build-bench}
exec python3 "$(dirname "$0")/../process_figures.py" cli "$build"
