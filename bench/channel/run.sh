#!/usr/bin/env bash
# Builds and runs the chat-window benchmarks against the local server: the channel flood, the
# crowded channel, the dialog flood and many dialogs at once, each with the automatic log off
# and on. Each run starts its own server. Last, the chat display alone: a pass into a display at its
# line limit against one into a short display.
# Usage: bench/channel/run.sh [build-folder]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-bench}
cmake -S . -B "$build" -DNORVO_BENCH=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target bench_channel norvo-localserver >/dev/null
for scenario in flood crowd diaflood dialogs; do
  for log in "" --log; do
    "$build/bench/bench_channel" "$scenario" $log
  done
done
# The engine's scroll check lets only the first lines of a single flooding partner through; with
# two partners in turn every line reaches a dialog window.
for log in "" --log; do
  "$build/bench/bench_channel" diaflood --partners 2 $log
done
"$build/bench/bench_channel" display
