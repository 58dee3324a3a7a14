#!/bin/sh
# Runs a test program on a session bus of its own (dbus-run-session), so
# that what it owns and sends there never meets the desktop's bus. Without
# dbus-run-session the program runs with no session bus at all, and its
# tests that need one skip.
if command -v dbus-run-session >/dev/null 2>&1; then
  exec dbus-run-session -- "$@"
fi
DBUS_SESSION_BUS_ADDRESS=disabled: exec "$@"
