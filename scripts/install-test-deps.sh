#!/usr/bin/env bash
# Installs what scripts/install-deps.sh installs, and the outside servers, peers and tools that
# the tests start or read back with.
set -euo pipefail

packages=(
  odbc-postgresql libsqliteodbc postgresql sqlite3
  openssh-server sshpass procps iproute2
  xvfb xauth trayer xdotool x11-utils poppler-utils pulseaudio pulseaudio-utils sox
  sip-tester python3-aiosmtpd
  libsm-dev libice-dev  # a desktop session of the tests' own
  libgstreamer1.0-dev  # the tests' own GStreamer sink, a sound output that never opens
  clang clang-format libclang-rt-14-dev
)

"$(dirname "$0")/install-deps.sh"
exec "$(dirname "$0")/apt-install.sh" "${packages[@]}"
