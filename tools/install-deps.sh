#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the program need.
# Usage: tools/install-deps.sh [extra-package ...]
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-serialport-dev libgl-dev
  qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools qt6-translations-l10n
  libqcustomplot-dev
  libmosquitto-dev mosquitto mosquitto-clients openssl
  desktop-file-utils appstream dpkg-dev file
  libgtest-dev libbenchmark-dev
  clang libclang-rt-14-dev
  fonts-wqy-microhei
  mbpoll python3-pymodbus python3-serial python3-serial-asyncio
  qt6-httpserver-dev qt6-websockets-dev prometheus-cpp-dev libtomlplusplus-dev
  prometheus influxdb
  gnumeric dbus udev systemd
  dbus-daemon dbus-bin  # a private session bus and dbus-monitor for the notification test
  xvfb xauth
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  # No pipe into grep -q: under pipefail its early exit can fail the query.
  if [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" != "install ok installed" ]; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages. Install them with:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
