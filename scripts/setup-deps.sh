#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test.
# Idempotent: packages already present are left alone.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  clang llvm libclang-rt-14-dev clang-format-14
  qt6-base-dev qt6-base-dev-tools libqt6svg6-dev libgl-dev
  qt6-qpa-plugins libxkbcommon-x11-0 xvfb xauth x11-utils
  qt6-wayland weston xdotool
  dbus at-spi2-core python3-pyatspi
  fonts-arphic-uming
  libcurl4-openssl-dev
  libpcre2-dev zlib1g-dev
  libopencc-dev opencc
  libsqlcipher-dev sqlcipher
  libgtest-dev libgmock-dev libbenchmark-dev
  libcpp-httplib-dev nlohmann-json3-dev
  libjpeg-turbo-progs python3 python3-pil imagemagick
  aria2 curl
  dpkg-dev desktop-file-utils appstream lintian groff-base
  # A private session bus for the desktop tests (dbus-run-session), and gio
  # to open a link through the desktop in the package check.
  dbus-daemon libglib2.0-bin
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
