#!/usr/bin/env bash
# Control-skin figures (CPU time: the machines are shared): painting one
# push button, one edit border and one list view frame (us each, and the
# three together), and showing the list page with its skinned controls (ms).
#   bench/figures/controls.sh <benchmark build dir>
set -euo pipefail
build=${1:-build-bench}
repeat=(--benchmark_repetitions=5)
[[ -n "${VIDORRA_BENCH_QUICK:-}" ]] && repeat=(--benchmark_repetitions=2 --benchmark_min_time=0.02)
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
"$build/bench/controls_bench" --benchmark_format=csv "${repeat[@]}" \
    --benchmark_report_aggregates_only=true 2>/dev/null |
  awk -F, '
    function us(v, unit) { return unit == "ms" ? v * 1000 : (unit == "ns" ? v / 1000 : v) }
    $1 == "\"pushButton_median\"" { b = us($4, $5); printf "control_paint_us_push_button %.1f us\n", b }
    $1 == "\"editBorder_median\"" { e = us($4, $5); printf "control_paint_us_edit_border %.1f us\n", e }
    $1 == "\"listFrame_median\""  { l = us($4, $5); printf "control_paint_us_list_frame %.1f us\n", l }
    $1 == "\"pageSwitch_median\"" { printf "page_switch_ms %.3f ms\n", $4 }
    END { if (b + e + l > 0) printf "control_paint_us %.1f us\n", b + e + l }'
