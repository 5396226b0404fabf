#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests, the demo and the
# Debian package (scripts/package.sh and its checks) and the fuzz build
# (scripts/fuzz.sh) need.
# Idempotent: packages already present are not touched, apt is not even asked.
set -euo pipefail
pkgs=(build-essential cmake pkg-config g++ git
      libcurl4-openssl-dev libpugixml-dev nettle-dev libfmt-dev
      libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev libssl-dev
      tinyproxy openssl curl hostname procps util-linux clang-format
      qt6-base-dev fonts-dejavu-core xdg-utils xvfb xauth x11-utils
      dpkg-dev file lintian desktop-file-utils man-db systemd
      clang-14 libfuzzer-14-dev llvm-14)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
