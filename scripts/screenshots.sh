#!/usr/bin/env bash
# Renders every tab of the main window (Idle, during and after a run against
# the portal simulator), the "Coda" tab with a held file, its file view and
# its confirmation box (the tab and the view in English too), the message boxes, the credentials
# dialog and the connection test's dialog, then the splash, the configuration
# dialog and the language dialog in Italian and in English (suffix "-en"), the
# main window in English, and a run waiting for the portal with its stop
# button and after the stop, in both languages, into
# docs/screenshots/*.png on Qt's offscreen platform: no display needed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build="$root/build/release"
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target test_gui -j"$(nproc)"
mkdir -p docs/screenshots
QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 TESSAR_SCREENSHOTS_DIR="$root/docs/screenshots" \
  "$build/tests/test_gui" --gtest_filter='Screenshots.*'
ls -1 docs/screenshots/*.png
