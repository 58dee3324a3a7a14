#!/usr/bin/env bash
# Installs what the project needs, builds it and opens the program.
# Without a display it starts a virtual one (Xvfb) for the window.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup-deps.sh
bash scripts/build.sh normal

export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-/tmp/vidorra-runtime-$UID}
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

pids=()
run_dir=$(mktemp -d "${TMPDIR:-/tmp}/vidorra-run-XXXXXX")
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$run_dir"
}
trap cleanup EXIT

# The demo sites stand in for the catalogue, member and service sites. They
# take free ports (the fixed ones may be busy) and write a settings file
# pointing the program at them.
build/bin/vidorra-demo-sites --port-base 0 --settings-out "$run_dir/settings.ini" >"$run_dir/sites.txt" &
pids+=($!)
for _ in $(seq 200); do
  [[ $(wc -l <"$run_dir/sites.txt") -ge 3 ]] && break
  kill -0 "${pids[-1]}" 2>/dev/null || { echo "The demo sites did not start." >&2; exit 1; }
  sleep 0.05
done
[[ $(wc -l <"$run_dir/sites.txt") -ge 3 ]] || { echo "The demo sites did not start in time." >&2; exit 1; }
echo "Demo sites (catalogue, member, service):"
sed 's/^/  /' "$run_dir/sites.txt"
export VIDORRA_SETTINGS="$run_dir/settings.ini"

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && "${QT_QPA_PLATFORM:-}" != offscreen ]]; then
  display=:77
  Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  export DISPLAY=$display
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  echo "No display found: the program runs on the virtual display $DISPLAY."
fi

build/bin/Vidorra
