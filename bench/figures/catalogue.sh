#!/usr/bin/env bash
# Catalogue figures: list_parse_mbps (and list_parse_rules_mbps, the same
# page pattern by pattern), detail_clean_us, list_load_ms,
# list_load_ratio. Argument: the benchmark build directory.
set -euo pipefail
build=${1:-build-bench}
min_time=1
[[ -n "${VIDORRA_BENCH_QUICK:-}" ]] && min_time=0.05
json=$("$build/bench/catalogue_bench" --benchmark_format=json --benchmark_min_time=$min_time 2>/dev/null)
python3 -c '
import json, sys
runs = {b["name"]: b for b in json.loads(sys.stdin.read())["benchmarks"]}
scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}
print("list_parse_mbps %.1f MB/s" % (runs["BM_ListParseSmart"]["bytes_per_second"] / 1e6))
print("list_parse_rules_mbps %.1f MB/s" % (runs["BM_ListParseSmartByRules"]["bytes_per_second"] / 1e6))
d = runs["BM_DetailClean"]
print("detail_clean_us %.1f us" % (d["real_time"] * scale[d["time_unit"]]))
' <<<"$json"
"$build/bench/catalogue_load_bench"
