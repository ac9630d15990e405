#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; does nothing when all are there.
set -euo pipefail
PACKAGES=(
  build-essential cmake ninja-build clang libclang-rt-14-dev lld
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
  libsdl2-dev libsdl2-ttf-dev fonts-dejavu-core
  libcurl4-openssl-dev libboost-dev libssl-dev libsodium-dev
  zlib1g-dev libbz2-dev liblzma-dev libzstd-dev
  python3 python3-nacl python3-websockets python3-cryptography xvfb xdotool x11-utils imagemagick openssl
  7zip zstd
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
