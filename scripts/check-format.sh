#!/usr/bin/env bash
# Checks that every C++ file the project keeps is laid out as .clang-format
# says, with the formatter the set-up installs (Debian 12's clang-format 14:
# another version lays some constructs out differently). Fails listing the
# files that differ; `clang-format -i FILE` mends one.
set -euo pipefail
cd "$(dirname "$0")/.."

format=${CLANG_FORMAT:-clang-format-14}
command -v "$format" >/dev/null || format=clang-format
mapfile -t files < <(git ls-files '*.cpp' '*.h')
bad=()
for f in "${files[@]}"; do
  "$format" --dry-run --Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done
if ((${#bad[@]})); then
  echo "formatting differs from .clang-format in ${#bad[@]} file(s):" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
echo "formatting: ${#files[@]} files as .clang-format says"
