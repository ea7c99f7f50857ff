#!/usr/bin/env bash
# Installs the Debian 12 packages that building the tree and running the console need.
# scripts/install-test-deps.sh adds what the tests need on top.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev
  qt6-base-dev qt6-base-private-dev libqt6sql6-sqlite libqt6sql6-odbc qt6-multimedia-dev libgl-dev qt6-l10n-tools
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good fonts-dejavu-core fonts-liberation2
  xdg-utils  # xdg-open, through which links, maps and the web site open
  liblinphone-dev
  unixodbc unixodbc-dev tdsodbc
  libcurl4-openssl-dev libssh-dev openssh-client
  libsqlitecpp-dev zlib1g-dev mdbtools-dev libxcb-screensaver0-dev libxcb-sync-dev
)

exec "$(dirname "$0")/apt-install.sh" "${packages[@]}"
