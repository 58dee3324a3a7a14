#!/usr/bin/env bash
# Installs what the project needs, builds it normally and with the
# address and undefined-behaviour sanitizers, and runs every test in both
# (plus the web tests under ThreadSanitizer).
# Ends with ctest's summary of the normal build.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup-deps.sh

# The layout of every C++ file, before anything is built.
bash scripts/check-format.sh

export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-/tmp/vidorra-runtime-$UID}
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# Sanitizer findings fail the run.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp:print_suppressions=0}

bash scripts/build.sh asan
# The normal tree also builds the benchmarks: their quick run below keeps
# every figure script working without a tree of its own.
bash scripts/build.sh normal -DVIDORRA_BENCH=ON

# Fuzz the text helpers and the regular-expression object for a bounded time.
bash scripts/fuzz.sh

# The web layer's threads under ThreadSanitizer (non-widget build).
bash scripts/build.sh tsan
echo "== web tests with thread sanitizer =="
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan -L web --output-on-failure -j 2 --timeout 600

# Each figure script once, briefly: fails only when a script breaks, never
# on a figure (the machines are shared and noisy).
echo "== benchmarks, quick run =="
bash bench/run --quick

# The Debian packages from the normal tree: contents, validators, lintian,
# then installed, used as a new user would use them, and removed.
bash scripts/check-package.sh

echo "== tests with address and undefined-behaviour sanitizers =="
ctest --test-dir build-asan --output-on-failure -j 2 --timeout 600

echo "== tests =="
ctest --test-dir build --output-on-failure -j 2 --timeout 600
