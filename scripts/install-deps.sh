#!/usr/bin/env bash
# Installs the Debian 12 packages that a part of the work needs, by group:
#   build          compile the program (both fronts) and its install data
#   package        make the Debian packages (scripts/package.sh: dpkg-buildflags,
#                  dpkg-shlibdeps, cpack's file type checks)
#   check-package  check them (scripts/check-package.sh: lintian, the desktop
#                  entry, the units, the manual page, the portal simulator)
#   window         what the window program uses at run time beside its libraries
#                  (the package tessar recommends them): the desktop's opener
#                  for the guide, Qt's own translations (file dialogs, menus)
#   test           the tests, the benchmarks and the demo (scripts/test.sh, demo.sh)
#   fuzz           the fuzz build (scripts/fuzz.sh)
#   bash scripts/install-deps.sh [GROUP...]      (default: every group)
# Idempotent: packages already present are not touched, apt is not even asked.
set -euo pipefail
build=(build-essential cmake pkg-config g++ git
       libcurl4-openssl-dev libpugixml-dev nettle-dev libfmt-dev qt6-base-dev)
package=(dpkg-dev file)
simulator=(libcpp-httplib-dev libssl-dev)
check_package=("${simulator[@]}" lintian desktop-file-utils man-db systemd)
window=(xdg-utils qt6-translations-l10n)
test=("${simulator[@]}" "${window[@]}" libgtest-dev libgmock-dev libbenchmark-dev
      tinyproxy openssl curl hostname procps util-linux clang-format
      fonts-dejavu-core xdg-utils xvfb xauth x11-utils
      prometheus)
fuzz=(clang-14 libfuzzer-14-dev llvm-14)

groups=("$@")
[ ${#groups[@]} -gt 0 ] || groups=(build package check-package window test fuzz)
pkgs=()
for g in "${groups[@]}"; do
  case "$g" in
  build) pkgs+=("${build[@]}") ;;
  package) pkgs+=("${package[@]}") ;;
  check-package) pkgs+=("${check_package[@]}") ;;
  window) pkgs+=("${window[@]}") ;;
  test) pkgs+=("${build[@]}" "${test[@]}") ;;
  fuzz) pkgs+=("${build[@]}" "${fuzz[@]}") ;;
  *)
    echo "install-deps: unknown group '$g' (build, package, check-package, window, test, fuzz)" >&2
    exit 2
    ;;
  esac
done
missing=()
for p in $(printf '%s\n' "${pkgs[@]}" | sort -u); do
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
