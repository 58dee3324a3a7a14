#!/usr/bin/env bash
# Figures of the web layer: visitPage overhead against bare libcurl, the
# longest event-loop stall during a slow download, and abort latency.
#   bench/figures/http.sh <benchmark build dir>
set -euo pipefail
build=${1:-build-bench}
"$build/bench/http_figures"
