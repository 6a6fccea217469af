#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build, test and run Norvo Client.
# Idempotent and quick when everything is there.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config lld
  qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev qt6-tools-dev qt6-translations-l10n
  libqt6svg6 qt6-svg-dev qtkeychain-qt6-dev zlib1g-dev
  clang-14 libclang-rt-14-dev clang-format
  xvfb xauth x11-utils openbox xdotool imagemagick
  nginx-light python3 sox dbus
  desktop-file-utils appstream dpkg-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
