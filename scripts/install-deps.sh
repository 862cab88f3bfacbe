#!/usr/bin/env bash
# Installs the Debian packages the project needs; does nothing when all are there.
set -euo pipefail

PACKAGES=(
  build-essential g++ cmake ninja-build pkg-config git python3
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libjpeg62-turbo-dev libfreeimage-dev libtiff-dev
  libopencv-dev libalglib-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev
  xvfb xauth
  libxcb1-dev   # the window takes the close request itself while a save holds it (X11)
  python3-numpy   # the numpy anchor of scripts/bench-ratios
  dbus-daemon libglib2.0-bin   # the automation service's tests: a private session bus, gdbus
  clang libclang-rt-14-dev   # the fuzz targets (libFuzzer)
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  SUDO=sudo
else
  SUDO=
fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
