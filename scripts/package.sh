#!/usr/bin/env bash
# Builds the Debian package build/release/package/tessar_<version>_<arch>.deb
# from a fresh clone: installs what is missing, configures the release build
# folder for the prefix /usr (or reuses it), builds the program and runs
# cpack. Check the result with scripts/check-package.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=build/release
cmake -S . -B "$build" -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$build" --target tessar tessar_install_data -j"$(nproc)"
rm -f "$build"/package/tessar_*.deb
(cd "$build" && cpack -G DEB -B "$(pwd)/package")
ls -1 "$build"/package/tessar_*.deb
