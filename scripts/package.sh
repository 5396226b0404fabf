#!/usr/bin/env bash
# Builds the Debian packages build/release/package/tessar-nox_<version>_<arch>.deb
# (the program without a desktop) and tessar_<version>_<arch>.deb (its window)
# from a fresh clone: installs what the build needs and nothing else (not the
# test tools), configures the release build folder for the prefix /usr with
# Debian's hardening flags (or reuses it, keeping its tests), builds the two
# programs and runs cpack. Check the result with scripts/check-package.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh build package
build=build/release
options=(-DCMAKE_INSTALL_PREFIX=/usr -DTESSAR_HARDENING=ON)
# A fresh folder builds only what the packages hold: the tests, the
# benchmarks and the portal simulator need packages a packaging machine
# does not install.
[ -f "$build/CMakeCache.txt" ] ||
  options+=(-DTESSAR_BUILD_TESTS=OFF -DTESSAR_BUILD_BENCH=OFF -DTESSAR_BUILD_PORTAL_SIM=OFF)
cmake -S . -B "$build" "${options[@]}" >/dev/null
cmake --build "$build" --target tessar tessar_window tessar_install_data -j"$(nproc)"
rm -f "$build"/package/tessar_*.deb "$build"/package/tessar-nox_*.deb
(cd "$build" && cpack -G DEB -B "$(pwd)/package")
ls -1 "$build"/package/tessar-nox_*.deb "$build"/package/tessar_*.deb
