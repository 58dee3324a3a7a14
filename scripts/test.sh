#!/usr/bin/env bash
# Installs what the project needs, builds it normally and with the
# address and undefined-behaviour sanitizers, and runs every test in both
# (plus the web tests under ThreadSanitizer).
# Ends with each stage's time and ctest's summary of the normal build.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each stage's name and seconds, printed at the end (also when a stage
# fails) so that a change can see where the run's time goes.
stage_names=()
stage_seconds=()
stage_started=$SECONDS
stage_now=
stage() {
  if [[ -n $stage_now ]]; then
    stage_names+=("$stage_now")
    stage_seconds+=($((SECONDS - stage_started)))
  fi
  stage_now=$1
  stage_started=$SECONDS
}
stage_table() {
  local status=$?
  stage ""
  local total=0 i
  echo "== stage times =="
  for i in "${!stage_names[@]}"; do
    printf '%-40s %4d:%02d\n' "${stage_names[$i]}" $((stage_seconds[i] / 60)) $((stage_seconds[i] % 60))
    total=$((total + stage_seconds[i]))
  done
  printf '%-40s %4d:%02d\n' "total" $((total / 60)) $((total % 60))
  return $status
}
trap stage_table EXIT

stage "set-up (packages)"
bash scripts/setup-deps.sh

# The layout of every C++ file, before anything is built.
stage "format"
bash scripts/check-format.sh

# Every include of the project's headers against the order of the layers.
stage "layers"
bash scripts/check-layers.sh

export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-/tmp/vidorra-runtime-$UID}
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# Sanitizer findings fail the run. The leak checker finds dynamic TLS
# through the thread's own pointers: GCC 12's tracking of __tls_get_addr
# records bogus ranges once the toolkit's libraries are loaded, and its
# tracer then crashes at the exit of a program that made a window.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1:intercept_tls_get_addr=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp:print_suppressions=0}

stage "build: sanitizers"
bash scripts/build.sh asan
# The normal tree also builds the benchmarks: their quick run below keeps
# every figure script working without a tree of its own.
stage "build: normal"
bash scripts/build.sh normal -DVIDORRA_BENCH=ON

# Fuzz the text helpers and the regular-expression object for a bounded time.
stage "fuzz (build and runs)"
bash scripts/fuzz.sh

# The web layer's threads under ThreadSanitizer (non-widget build).
stage "build: thread sanitizer"
bash scripts/build.sh tsan
stage "tests: web under thread sanitizer"
echo "== web tests with thread sanitizer =="
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan -L web --output-on-failure -j 2 --timeout 600

# Each figure script once, briefly: fails only when a script breaks, never
# on a figure (the machines are shared and noisy).
stage "benchmarks, quick run"
echo "== benchmarks, quick run =="
bash bench/run --quick

# The Debian packages from the normal tree: contents, validators, lintian,
# then installed, used as a new user would use them, and removed.
stage "package check"
bash scripts/check-package.sh

stage "tests: sanitizers"
echo "== tests with address and undefined-behaviour sanitizers =="
ctest --test-dir build-asan --output-on-failure -j 2 --timeout 600

# The normal tests last: their summary closes the run, after the times.
stage "tests: normal"
echo "== tests =="
trap - EXIT
set +e
ctest --test-dir build --output-on-failure -j 2 --timeout 600 2>&1 | tee build/ctest-output.log
status=${PIPESTATUS[0]}
set -e
stage_table
# ctest's own summary line closes the run.
grep -E '^[0-9]+% tests passed' build/ctest-output.log | tail -n 1
exit "$status"
