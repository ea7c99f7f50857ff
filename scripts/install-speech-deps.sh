#!/usr/bin/env bash
# Installs the Debian 12 packages of the desktop's voice (the DV_SPEECH build and its test), apart
# from install-deps.sh: only the speech job needs them.
set -euo pipefail

packages=(
  qt6-speech-dev qt6-speech-speechd-plugin speech-dispatcher speech-dispatcher-espeak-ng qt6-declarative-dev
)

exec "$(dirname "$0")/apt-install.sh" "${packages[@]}"
