#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds, runs every test,
# builds the Debian packages from the same build and checks them, then builds
# and runs the tests again under AddressSanitizer +
# UndefinedBehaviorSanitizer, once more under ThreadSanitizer, and runs each
# fuzz target for 20 seconds on its seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/check-format.sh
jobs=$(nproc)

# The hardening of the package build, so that the packages hold the program
# the tests ran; the tests, benchmarks and simulator even where package.sh
# made the folder first.
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSAR_WERROR=ON -DCMAKE_INSTALL_PREFIX=/usr \
  -DTESSAR_HARDENING=ON -DTESSAR_BUILD_TESTS=ON -DTESSAR_BUILD_BENCH=ON -DTESSAR_BUILD_PORTAL_SIM=ON
cmake --build build/release -j"$jobs"
ctest --test-dir build/release --output-on-failure -j"$jobs"
bash scripts/package.sh
bash scripts/check-package.sh build/release

cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DTESSAR_SANITIZE=ON -DTESSAR_BUILD_BENCH=OFF -DTESSAR_WERROR=ON
cmake --build build/asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan --output-on-failure -j"$jobs"

cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSAR_TSAN=ON -DTESSAR_BUILD_BENCH=OFF -DTESSAR_WERROR=ON
cmake --build build/tsan -j"$jobs"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build/tsan --output-on-failure -j"$jobs"

bash scripts/fuzz.sh 20
