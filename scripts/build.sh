#!/usr/bin/env bash
# Configures and builds one variant of the project.
#   scripts/build.sh [normal|asan|tsan] [extra cmake args...]
# normal -> build/, asan -> build-asan/ (address + undefined behaviour
# sanitizers), tsan -> build-tsan/ (thread sanitizer, tests of the
# non-widget code only).
set -euo pipefail
cd "$(dirname "$0")/.."

variant=${1:-normal}
shift || true
case "$variant" in
  normal) dir=build; flags=() ;;
  asan) dir=build-asan; flags=(-DVIDORRA_SANITIZE=ON) ;;
  tsan) dir=build-tsan; flags=(-DVIDORRA_TSAN=ON -DVIDORRA_TSAN_ONLY=ON) ;;
  *) echo "unknown variant: $variant" >&2; exit 2 ;;
esac

jobs=${VIDORRA_JOBS:-$(nproc)}
# A compiler cache, when the machine has one, makes rebuilds in other
# checkouts of the same tree cheap.
if command -v ccache >/dev/null 2>&1; then
  flags+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$dir" -G Ninja "${flags[@]}" "$@" >/dev/null
cmake --build "$dir" -j "$jobs"
