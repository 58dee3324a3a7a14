#!/usr/bin/env bash
# Skin frame figures: full frame render at scale factors 1 and 2 (ms;
# frame_render_ms is the scale-1 figure) and
# one caption-button fade step (us); the navigation bar's whole render (ms)
# (cached icon-and-text layers, and drawn afresh) and one item's hover fade
# step (us). CPU time: the machines are shared, so
# wall time mostly measures the neighbours.
#   bench/figures/skin.sh <benchmark build dir>
set -euo pipefail
build=${1:-build-bench}
repeat=(--benchmark_repetitions=5)
[[ -n "${VIDORRA_BENCH_QUICK:-}" ]] && repeat=(--benchmark_repetitions=2 --benchmark_min_time=0.02)
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
"$build/bench/skin_bench" --benchmark_format=csv "${repeat[@]}" \
    --benchmark_report_aggregates_only=true 2>/dev/null |
  awk -F, '
    $1 == "\"frameRender/1_median\""     { printf "frame_render_ms %.3f ms\n", $4
                                          printf "frame_render_ms_scale1 %.3f ms\n", $4 }
    $1 == "\"frameRender/2_median\""     { printf "frame_render_ms_scale2 %.3f ms\n", $4 }
    $1 == "\"captionGlowStep_median\""   { printf "caption_glow_step_us %.1f us\n", $4 }
    $1 == "\"navRender_median\""         { printf "nav_render_ms %.3f ms\n", $4 }
    $1 == "\"navRenderCold_median\""     { printf "nav_render_cold_ms %.3f ms\n", $4 }
    $1 == "\"navHoverStep_median\""      { printf "nav_hover_step_us %.1f us\n", $4 }'
