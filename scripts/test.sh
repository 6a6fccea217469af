#!/usr/bin/env bash
# Sets up, builds and runs every test suite; ends with ctest's summary.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
cd build
# Skipped suites are listed in the summary as "(Skipped)". Under CI (CI set) the tests that need
# a tool from setup.sh fail instead of skipping, so this stays a plain ctest run and its
# summary stays the last lines.
ctest --output-on-failure -j"$(nproc 2>/dev/null || echo 2)"
