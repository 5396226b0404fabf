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
      clang-14 libfuzzer-14-dev llvm-14
      prometheus)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  # prometheus is here for its promtool, which checks /status /prometheus; no
  # smaller Debian package ships it. Its server has no business running on a
  # build machine: where no policy says otherwise, no service starts during
  # the install, and the unit is left disabled.
  policy=""
  if [ ! -e /usr/sbin/policy-rc.d ]; then
    policy=/usr/sbin/policy-rc.d
    printf '#!/bin/sh\nexit 101\n' | $SUDO tee "$policy" >/dev/null
    $SUDO chmod 0755 "$policy"
    trap '$SUDO rm -f "$policy"' EXIT
  fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
  if [ -n "$policy" ]; then
    $SUDO rm -f "$policy"
    trap - EXIT
  fi
  if [[ " ${missing[*]} " == *" prometheus "* ]] && command -v systemctl >/dev/null; then
    $SUDO systemctl disable prometheus.service >/dev/null 2>&1 || true
    if [ -d /run/systemd/system ]; then $SUDO systemctl stop prometheus.service >/dev/null 2>&1 || true; fi
  fi
fi
