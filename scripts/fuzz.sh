#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build/fuzz and runs each for the seconds
# given (20 by default) on a copy of its seed corpus in fuzz/corpus/, which
# stays as committed. Fails on the first crash, hang, leak or memory blow-up;
# the input that caused it is left in build/fuzz/findings/<target>/.
# Usage: scripts/fuzz.sh [seconds-per-target] [target...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(ini cmdline convert_line portal_request soap_answer indenta_xml text)
fi
jobs=${FUZZ_JOBS:-$(nproc)}
build=build/fuzz

CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTESSAR_FUZZ=ON -DTESSAR_SANITIZE=ON -DTESSAR_WERROR=ON -DTESSAR_BUILD_TESTS=OFF -DTESSAR_BUILD_BENCH=OFF
executables=()
for t in "${targets[@]}"; do executables+=("tessar_${t}_fuzz"); done
cmake --build "$build" -j"$jobs" --target "${executables[@]}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:symbolize=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
if command -v llvm-symbolizer-14 >/dev/null; then
  export ASAN_SYMBOLIZER_PATH=$(command -v llvm-symbolizer-14)
fi

failed=()
for t in "${targets[@]}"; do
  seeds=fuzz/corpus/$t
  work=$build/corpus/$t
  findings=$build/findings/$t
  rm -rf "$work" "$findings"
  mkdir -p "$work" "$findings"
  cp "$seeds"/* "$work"/
  echo "fuzz: $t for ${seconds}s"
  # Inputs found go to the copy; a crash, hang or leak ends the run with an
  # exit code other than 0 and its input under findings.
  if ! "$build/fuzz/tessar_${t}_fuzz" "$work" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$findings/" >"$build/fuzz-$t.log" 2>&1; then
    failed+=("$t")
    tail -n 60 "$build/fuzz-$t.log" >&2
    echo "fuzz: $t failed; input in $findings/, log in $build/fuzz-$t.log" >&2
  else
    grep -E '^stat::number_of_executed_units|^Done ' "$build/fuzz-$t.log" || true
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: failed: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz: ${#targets[@]} targets passed"
