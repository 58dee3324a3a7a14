#!/usr/bin/env bash
# Checks that every `#include "..."` of the project's own headers goes the
# way the table of layers in CODING_GUIDELINES.md allows; the table's rows
# are read from layers.txt beside it. Fails naming each file and line that
# includes a layer it may not. Only the project's folders are read, never
# a build tree.
#   scripts/check-layers.sh [ROOT]      checks ROOT (the checkout by default)
#   scripts/check-layers.sh --self-test plants wrong includes in a copy and
#                                       makes sure each one is caught
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")

check() {
  python3 - "$1" <<'PY'
import os
import re
import sys

root = sys.argv[1]
list_path = os.path.join(root, "layers.txt")


def fail_list(line_no, why):
    print(f"layers.txt:{line_no}: {why}", file=sys.stderr)
    sys.exit(2)


# Each layer: its folders, the row it sits on, and what it may include.
layers = []  # dicts: paths, row, allowed (list of prefixes), any
rows = []  # per row, the layers on it
with open(list_path, encoding="utf-8") as f:
    for line_no, raw in enumerate(f, 1):
        line = raw.split("#", 1)[0].strip()
        if not line:
            continue
        if ">" in line and ":" not in line:
            who, extra = (part.split() for part in line.split(">", 1))
            found = [l for l in layers if set(who) <= set(l["paths"])]
            if not found or not extra:
                fail_list(line_no, "an extra allowance names no layer listed before it")
            found[0]["allowed"] += extra
            continue
        if ":" not in line:
            fail_list(line_no, 'a row needs "LAYER ... : MAY-INCLUDE ..."')
        left, right = line.split(":", 1)
        allowed, any_include = [], False
        for word in right.split():
            if word == "*":
                any_include = True
            elif word == "above":
                allowed += [p for l in layers for p in l["paths"]]
            else:
                allowed.append(word)
        row = []
        for part in left.split(";"):
            paths = part.split()
            if not paths:
                fail_list(line_no, "an empty layer")
            layer = {"paths": paths, "row": len(rows), "allowed": list(allowed), "any": any_include}
            layers.append(layer)
            row.append(layer)
        rows.append(row)


def layer_of(path):
    best, best_len = None, -1
    for layer in layers:
        for p in layer["paths"]:
            held = path.startswith(p) if p.endswith("/") else path == p
            if held and len(p) > best_len:
                best, best_len = layer, len(p)
    return best


def allows(layer, target):
    if layer["any"] or layer_of(target) is layer:
        return True
    return any(target.startswith(p) if p.endswith("/") else target == p for p in layer["allowed"])


include = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
tops = sorted({p.split("/", 1)[0] for l in layers for p in l["paths"]})
bad = 0
checked = 0
for top in tops:
    start = os.path.join(root, top)
    if os.path.isfile(start):
        found = [start]
    else:
        found = []
        for folder, dirs, files in os.walk(start):
            dirs.sort()
            found += [os.path.join(folder, n) for n in sorted(files)]
    for full in found:
        if not full.endswith((".h", ".cpp", ".inc")):
            continue
        path = os.path.relpath(full, root).replace(os.sep, "/")
        layer = layer_of(path)
        if layer is None:
            continue
        checked += 1
        with open(full, encoding="utf-8", errors="replace") as f:
            for line_no, text in enumerate(f, 1):
                m = include.match(text)
                if not m:
                    continue
                target = m.group(1)
                # Only the project's own headers (written from the root) are
                # judged: a generated .moc file belongs to no layer.
                if layer_of(target) is not None and not allows(layer, target):
                    print(f"{path}:{line_no}: includes {target}, which the layers of CODING_GUIDELINES.md "
                          f"(layers.txt) do not allow from {' '.join(layer['paths'])}", file=sys.stderr)
                    bad += 1
if bad:
    print(f"layers: {bad} include(s) against the order of the layers", file=sys.stderr)
    sys.exit(1)
print(f"layers: {checked} files include only what their layer may")
PY
}

self_test() {
  local tmp status=0
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' RETURN
  # A copy of the list and the layered folders (a few megabytes).
  local top
  cp "$root/layers.txt" "$tmp/"
  for top in web skin app ostrel purview demo tests bench; do cp -r "$root/$top" "$tmp/"; done
  if ! check "$tmp" >/dev/null; then
    echo "self-test: the copy of the tree fails before anything is planted" >&2
    return 1
  fi
  # Each case: the file an include is planted in, the include, and whether
  # the check must fail on it.
  local cases=(
    "app/gui/window/main_window.cpp|app/gui/catalogue/catalogue_page.h|fail"  # the window names a page
    "app/gui/toolkit/ui.cpp|app/gui/window/main_window.h|fail"                # the toolkit reaches up
    "app/gui/member/member_page.cpp|app/gui/service/service_page.h|fail"      # a page includes another
    "app/gui/catalogue/catalogue_page.cpp|app/gui/desktop/desktop_page.h|fail"
    "app/core/texts.cpp|skin/metrics.h|fail"                                  # below the widgets
    "app/links/history.cpp|app/catalogue/parse.h|fail"                        # against the libraries' order
    "skin/draw.cpp|web/http/fetch.h|fail"                                     # the skin takes web/text only
    "ostrel/ostrel.cpp|app/core/texts.h|fail"
    "web/text/gbk.cpp|app/core/texts.h|fail"
    "app/gui/desktop/desktop_page.cpp|app/gui/catalogue/catalogue_page.h|pass"  # its one allowance
    "app/gui/links/link_actions.cpp|app/gui/catalogue/catalogue_page.h|pass"    # one page, two folders
    "app/main.cpp|app/gui/member/member_page.h|pass"
    "tests/toolkit_test.cpp|app/gui/shell/make_main_window.h|pass"
  )
  local c file header expect out rc
  for c in "${cases[@]}"; do
    IFS='|' read -r file header expect <<<"$c"
    cp "$root/$file" "$tmp/$file.keep"
    # After the file's first line, so that the planted line is line 2.
    sed -i "1a #include \"$header\"" "$tmp/$file"
    rc=0
    out=$(check "$tmp" 2>&1) || rc=$?
    mv "$tmp/$file.keep" "$tmp/$file"
    if [[ $expect == fail ]]; then
      if ((rc != 1)) || ! grep -qF "$file:2: includes $header" <<<"$out"; then
        echo "self-test: $header planted in $file was not reported at $file:2 (exit $rc):" >&2
        echo "$out" >&2
        status=1
      fi
    elif ((rc != 0)); then
      echo "self-test: $header planted in $file was refused (exit $rc):" >&2
      echo "$out" >&2
      status=1
    fi
  done
  ((status == 0)) && echo "layers self-test: ${#cases[@]} planted includes judged as the table says"
  return "$status"
}

case "${1:-}" in
  --self-test) self_test ;;
  "") check "$root" ;;
  *) check "$1" ;;
esac
