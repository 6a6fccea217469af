#!/usr/bin/env bash
# Builds everything with AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer (g++,
# NORVO_SANITIZE) into build-asan/ and runs the whole ctest suite there. Every process the tests
# start, the client, norvo-cli and norvo-localserver included, stops at its first report and
# writes it into build-asan/sanitizer-reports/ (leaks inside system libraries are suppressed by
# cmake/lsan.supp). Passes only when every test passes and no report was written.
#
#   scripts/sanitize.sh [ctest arguments...]      e.g. -R tst_profile
#
# SANITIZE_JOBS (default 4) build and test jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${SANITIZE_JOBS:-4}

if [[ ! -f build-asan/CMakeCache.txt ]]; then
  launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNORVO_SANITIZE=ON "${launcher[@]}" >/dev/null
fi
cmake --build build-asan -j"$jobs"

reports=$PWD/build-asan/sanitizer-reports
rm -rf "$reports"
mkdir -p "$reports"
# The tests carry these themselves (cmake/NorvoHelpers.cmake); set here too for the few that
# are plain commands.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=1:log_path=$reports/asan"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$reports/ubsan"
export LSAN_OPTIONS="suppressions=$PWD/cmake/lsan.supp:print_suppressions=0"
export CI=${CI:-1}

status=0
(cd build-asan && ctest --output-on-failure -j"$jobs" "$@") || status=$?

shopt -s nullglob
found=("$reports"/*)
if [[ ${#found[@]} -gt 0 ]]; then
  for f in "${found[@]}"; do
    echo "==== $f"
    cat "$f"
  done
  echo "sanitize.sh: ${#found[@]} sanitizer report(s) in $reports" >&2
  exit 1
fi
if [[ $status -ne 0 ]]; then
  echo "sanitize.sh: ctest failed (status $status), no sanitizer report" >&2
  exit "$status"
fi
echo "sanitize.sh: all tests passed, no sanitizer report"
