#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the local backend need.
# Quick when everything is already present: apt is only called for what is missing.
set -euo pipefail

PACKAGES=(
  cmake ninja-build ccache g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-websockets-dev qt6-charts-dev
  qt6-multimedia-dev qt6-positioning-dev qt6-connectivity-dev qt6-speech-dev
  qt6-tools-dev qt6-l10n-tools qt6-translations-l10n
  libqt6svg6 qt6-qpa-plugins
  # QtKeychain loads libsecret when it is first used, to reach the Secret Service; its own
  # package does not pull it in.
  libzxing-dev qtkeychain-qt6-dev libsecret-1-0
  fonts-dejavu-core fonts-noto-color-emoji
  libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev xvfb xauth zbar-tools
  postgresql libpq-dev
  dbus-daemon curl wrk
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
