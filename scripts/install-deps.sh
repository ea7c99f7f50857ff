#!/usr/bin/env bash
# Installs every Debian 12 package that the build, the console and the tests need.
set -euo pipefail

packages=(
  cmake g++ pkg-config libgtest-dev libgmock-dev
  qt6-base-dev libqt6sql6-sqlite libqt6sql6-odbc qt6-multimedia-dev libgl-dev qt6-l10n-tools
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good fonts-dejavu-core
  liblinphone-dev
  unixodbc unixodbc-dev odbc-postgresql libsqliteodbc tdsodbc
  libcurl4-openssl-dev libssh-dev
  openssh-client openssh-server sshpass procps iproute2
  xvfb xauth trayer xdotool poppler-utils pulseaudio pulseaudio-utils sox
  sip-tester postgresql python3-aiosmtpd
  libsqlitecpp-dev zlib1g-dev mdbtools-dev sqlite3 fonts-liberation2
  clang clang-format libclang-rt-14-dev
)

exec "$(dirname "$0")/apt-install.sh" "${packages[@]}"
