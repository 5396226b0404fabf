#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds, runs every test,
# builds the Debian packages from the same build and checks them, then builds
# and runs the tests again under AddressSanitizer +
# UndefinedBehaviorSanitizer, once more under ThreadSanitizer, and runs each
# fuzz target for 20 seconds on its seed corpus.
#
#   bash scripts/test.sh                         every stage, in that order
#   bash scripts/test.sh --stage asan [--stage tsan ...]
#                                                only those stages
#   bash scripts/test.sh --stage plain --label unit
#                                                only the tests with that label
#                                                (unit, process, gui, slow)
#
# Stages: format, plain, package, asan, tsan, fuzz. Packages already present
# are not installed again (apt is not even asked).
set -euo pipefail
cd "$(dirname "$0")/.."

stages=()
labels=()
while [ $# -gt 0 ]; do
  case "$1" in
    --stage) stages+=("$2"); shift 2 ;;
    --stage=*) stages+=("${1#--stage=}"); shift ;;
    --label) labels+=("$2"); shift 2 ;;
    --label=*) labels+=("${1#--label=}"); shift ;;
    -h|--help) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "test.sh: unknown argument '$1' (see --help)" >&2; exit 2 ;;
  esac
done
[ ${#stages[@]} -eq 0 ] && stages=(format plain package asan tsan fuzz)
for s in "${stages[@]}"; do
  case "$s" in
    format|plain|package|asan|tsan|fuzz) ;;
    *) echo "test.sh: unknown stage '$s' (format, plain, package, asan, tsan, fuzz)" >&2; exit 2 ;;
  esac
done
wants() {
  local s
  for s in "${stages[@]}"; do [ "$s" = "$1" ] && return 0; done
  return 1
}
label_args=()
for l in "${labels[@]}"; do label_args+=(-L "$l"); done

bash scripts/install-deps.sh
jobs=$(nproc)

if wants format; then
  bash scripts/check-format.sh
fi

if wants plain || wants package; then
  # The hardening of the package build, so that the packages hold the program
  # the tests ran; the tests, benchmarks and simulator even where package.sh
  # made the folder first.
  cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSAR_WERROR=ON -DCMAKE_INSTALL_PREFIX=/usr \
    -DTESSAR_HARDENING=ON -DTESSAR_BUILD_TESTS=ON -DTESSAR_BUILD_BENCH=ON -DTESSAR_BUILD_PORTAL_SIM=ON
  cmake --build build/release -j"$jobs"
fi
if wants plain; then
  ctest --test-dir build/release --output-on-failure -j"$jobs" "${label_args[@]}"
fi
if wants package; then
  bash scripts/package.sh
  bash scripts/check-package.sh build/release
fi

if wants asan; then
  cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DTESSAR_SANITIZE=ON -DTESSAR_BUILD_BENCH=OFF -DTESSAR_WERROR=ON
  cmake --build build/asan -j"$jobs"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build/asan --output-on-failure -j"$jobs" "${label_args[@]}"
fi

if wants tsan; then
  cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSAR_TSAN=ON -DTESSAR_BUILD_BENCH=OFF -DTESSAR_WERROR=ON
  cmake --build build/tsan -j"$jobs"
  # Uninstrumented system libraries (Qt, GLib, the session bus) are
  # suppressed for every program the tests start, not only the window tests.
  TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/gui/tsan.supp" \
    ctest --test-dir build/tsan --output-on-failure -j"$jobs" "${label_args[@]}"
fi

if wants fuzz; then
  bash scripts/fuzz.sh 20
fi
