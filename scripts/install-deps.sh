#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Idempotent: quiet
# when everything is already present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang lld
  liblua5.4-dev nlohmann-json3-dev libcurl4-openssl-dev libssl-dev zlib1g-dev
  libzip-dev liblzma-dev libpng-dev libjpeg-dev libfreetype-dev libbox2d-dev
  libbullet-dev libcpp-httplib-dev libsdl2-dev libavformat-dev libavcodec-dev
  libswscale-dev libswresample-dev libplist-dev fonts-dejavu-core
  fonts-wqy-microhei libgtest-dev libgmock-dev libbenchmark-dev libvorbis-dev xz-utils
  nginx-light curl
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
