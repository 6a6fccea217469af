#!/usr/bin/env bash
# Builds and runs the list benchmark offscreen: the channel list and friends windows in the frame
# against norvo-localserver (20 000 channels under 100 filter changes, 2 000 friends under 10 000
# online/offline changes), then the same models alone in plain list views, then the status log
# alone (a line per pass into an empty and into a full log).
# Usage: bench/lists/run.sh [build-folder]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-bench}
cmake -S . -B "$build" -DNORVO_BENCH=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target bench_lists >/dev/null
echo "== windows"
"$build/bench/bench_lists" windows
echo "== models"
"$build/bench/bench_lists" models
echo "== status log"
"$build/bench/bench_lists" statuslog
