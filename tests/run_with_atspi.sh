#!/usr/bin/env bash
# Runs a test program as a screen reader's session has it: on a private
# Xvfb display (xcb platform), inside a private D-Bus session with the
# accessibility bus launched, so Qt's accessibility bridge is active.
# Exits 77 (skipped) when a needed tool is missing.
set -u
launcher=/usr/libexec/at-spi-bus-launcher
for tool in dbus-run-session xvfb-run; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is missing" >&2; exit 77; }
done
[ -x "$launcher" ] || { echo "skipped: $launcher is missing (at-spi2-core)" >&2; exit 77; }
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
# On the X display libxkbcommon-x11 hands strndup bounded names from the
# server's replies that carry no terminating NUL; the address sanitizer's
# strict string checks read them as whole C strings and stop the program.
# Those checks are off here; every other sanitizer check stays on.
if [ -n "${ASAN_OPTIONS:-}" ]; then export ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=0"; fi
exec dbus-run-session -- bash -c '
  "$0" --launch-immediately >/dev/null 2>&1 &
  bus=$!
  trap "kill $bus 2>/dev/null" EXIT
  xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
' "$launcher" "$@"
