#!/usr/bin/env bash
# Fails unless a shared object defines exactly the given dynamic symbols,
# each spelled in GBK bytes.
#   check_exports.sh NM ICONV LIBRARY NAME...    (NAMEs written in UTF-8)
set -euo pipefail
nm=$1 iconv=$2 lib=$3
shift 3
export LC_ALL=C

expected=$(for n in "$@"; do printf '%s\n' "$n" | "$iconv" -f UTF-8 -t GBK; done | sort)
actual=$("$nm" -D --defined-only "$lib" | awk 'NF { print $NF }' | sort)

show() {
  local name
  while IFS= read -r name; do
    [[ -n $name ]] || continue
    printf '  %s  [%s]\n' "$(printf '%s' "$name" | "$iconv" -c -f GBK -t UTF-8)" \
      "$(printf '%s' "$name" | od -An -tx1 | tr -s ' \n' ' ' | sed 's/^ //;s/ $//')"
  done <<<"$1"
}

echo "dynamic symbols defined by $lib:"
show "$actual"
if [[ "$expected" != "$actual" ]]; then
  echo "expected exactly:"
  show "$expected"
  exit 1
fi
