#!/usr/bin/env bash
# Builds the fuzz harnesses with clang and libFuzzer (address and
# undefined-behaviour sanitizers) in build-fuzz/ and runs each for a
# bounded time, starting from its seed corpus.
#   scripts/fuzz.sh [seconds per harness, default 20]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-${VIDORRA_FUZZ_SECONDS:-20}}
harnesses=(fuzz_text_between fuzz_replace_many fuzz_convert fuzz_regex
           fuzz_ini fuzz_cookies fuzz_url fuzz_list_page fuzz_detail_page fuzz_rpc_answer)
# Whole pages, files and aria2's answers are fuzzed with inputs up to 1 MB;
# the text helpers with short ones.
max_len() {
  case "$1" in
    fuzz_ini|fuzz_cookies|fuzz_url|fuzz_list_page|fuzz_detail_page|fuzz_rpc_answer) echo 1048576 ;;
    *) echo 4096 ;;
  esac
}
jobs=${VIDORRA_JOBS:-$(nproc)}
sanitizers=-fsanitize=address,undefined

cmake -S . -B build-fuzz -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link $sanitizers -fno-sanitize-recover=all -fno-omit-frame-pointer" \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link $sanitizers -fno-sanitize-recover=all -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="$sanitizers" \
  -DVIDORRA_FUZZ=ON -DVIDORRA_TSAN_ONLY=ON >/dev/null
cmake --build build-fuzz -j "$jobs" --target "${harnesses[@]}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# The harnesses run side by side, one per core; each one's report is
# printed whole when it ends, and any failure fails the run.
run_one() {
  local name=$1 work=build-fuzz/corpus/$1
  mkdir -p "$work"
  # New inputs go to the work directory; the seed corpus stays as it is.
  build-fuzz/fuzz/$name -max_total_time="$seconds" -max_len="$(max_len "$name")" -timeout=10 -rss_limit_mb=4096 \
    -print_final_stats=1 "$work" "tests/fuzz/corpus/$name" >"$work.log" 2>&1
}
failed=()
pids=()
names=()
finish_oldest() {
  local status=0
  wait "${pids[0]}" || status=$?
  echo "== fuzzed ${names[0]} for ${seconds}s =="
  tail -n 12 "build-fuzz/corpus/${names[0]}.log"
  if ((status != 0)); then failed+=("${names[0]}"); fi
  pids=("${pids[@]:1}")
  names=("${names[@]:1}")
}
for name in "${harnesses[@]}"; do
  if ((${#pids[@]} >= jobs)); then finish_oldest; fi
  run_one "$name" &
  pids+=($!)
  names+=("$name")
done
while ((${#pids[@]} > 0)); do finish_oldest; done
if ((${#failed[@]} > 0)); then
  echo "fuzzing found a fault in: ${failed[*]}" >&2
  exit 1
fi
