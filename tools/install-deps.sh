#!/usr/bin/env bash
# Installs the Debian packages the build, the game and the tests need;
# apt-get runs only for what is missing.
set -euo pipefail
packages=(
  build-essential cmake ninja-build ccache pkg-config python3 clang-format
  clang libclang-rt-14-dev llvm lld
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libx11-dev libdw-dev libelf-dev
  libcurl4-openssl-dev libssl-dev ca-certificates
  liblua5.2-dev lua5.2
  zlib1g-dev libdeflate-dev libpng-dev zip libboost-serialization-dev
  protobuf-compiler libprotobuf-dev
  libimgui-dev libcollada-dom-dev libxml2-dev
  libmsgpack-dev
  libavformat-dev libavcodec-dev libswresample-dev libavutil-dev
  libfreetype-dev libfontconfig-dev fonts-noto-cjk fonts-dejavu-core
  libgl-dev libgl1-mesa-dri xvfb xauth
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd="sudo"; fi
  echo "Installing: ${missing[*]}"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
