#!/usr/bin/env bash
# Throughput of the row pattern over a ~1 MB GBK list page, reading every
# group: the regular-expression object, and std::regex as the baseline.
#   bench/figures/regex.sh <benchmark build directory>
set -euo pipefail
build=${1:-build-bench}
min_time=1
[[ -n "${VIDORRA_BENCH_QUICK:-}" ]] && min_time=0.05
"$build/bench/regex_bench" --benchmark_format=json --benchmark_min_time=$min_time 2>/dev/null |
  python3 -c '
import json, sys
names = {"BM_RegexObjectListPage": "regex_list_page_mbps", "BM_StdRegexListPage": "regex_std_mbps"}
for b in json.load(sys.stdin)["benchmarks"]:
    if b["name"] in names:
        print("%s %.1f MB/s" % (names[b["name"]], b["bytes_per_second"] / 1e6))
'
