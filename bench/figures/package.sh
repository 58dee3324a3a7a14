#!/usr/bin/env bash
# Package figures: package_build_s (CPack making both Debian packages from
# the built tree: staging, stripping, dpkg-shlibdeps, compression),
# package_installed_kib (the vidorra package's Installed-Size),
# package_demo_installed_kib and package_deb_kib (the vidorra .deb file).
# Argument: the benchmark build directory (already built).
set -euo pipefail
build=${1:-build-bench}
version=$(sed -n 's/^project(Vidorra VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../../CMakeLists.txt")
rounds=3
[[ -n "${VIDORRA_BENCH_QUICK:-}" ]] && rounds=1
log=$(mktemp)
trap 'rm -f "$log"' EXIT
times=()
for _ in $(seq "$rounds"); do
  rm -f "$build"/packages/*.deb
  start=$(date +%s.%N)
  (cd "$build" && cpack -G DEB >"$log" 2>&1) || { cat "$log" >&2; exit 1; }
  times+=("$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')")
done
median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((rounds + 1) / 2))p")
main=$build/packages/vidorra_${version}_amd64.deb
demo=$build/packages/vidorra-demo_${version}_amd64.deb
[[ -f $main && -f $demo ]] || { echo "package.sh: the packages were not made" >&2; exit 1; }
printf 'package_build_s %.1f s\n' "$median"
echo "package_installed_kib $(dpkg-deb -f "$main" Installed-Size) KiB"
echo "package_demo_installed_kib $(dpkg-deb -f "$demo" Installed-Size) KiB"
echo "package_deb_kib $(($(stat -c %s "$main") / 1024)) KiB"
