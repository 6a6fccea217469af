#!/usr/bin/env bash
# Builds the fuzz tree (clang-14, libFuzzer with ASan, UBSan and LSan, in fuzz-build/) and runs
# every fuzz target for SECONDS, two at a time. Each run writes its new inputs into a scratch
# folder; afterwards the committed corpus (fuzz/corpus/<name>/) becomes the set cover of itself
# and those inputs (-merge=1), so it stays small and keeps every feature. A crash, leak, time-out or
# out-of-memory input is kept in fuzz/findings/<name>/ and ends that target's run. Prints a table
# target -> seconds -> executions -> findings; the exit status is 1 when anything was found.
#
#   scripts/fuzz.sh SECONDS [TARGET[=SECONDS]...]
#
# Without targets, every target; a target may carry its own time (web_replies=1800).
# FUZZ_JOBS (default 2) runs that many targets at once, FUZZ_BUILD_JOBS (default 4) build jobs.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: $0 SECONDS [TARGET[=SECONDS]...]" >&2
  exit 2
}
[[ $# -ge 1 && $1 =~ ^[0-9]+$ ]] || usage
default_seconds=$1
shift
jobs=${FUZZ_JOBS:-2}
build_jobs=${FUZZ_BUILD_JOBS:-4}

all_targets=$(grep -ho 'norvo_add_fuzzer([a-z0-9_]*' fuzz/*.cmake | sed 's/.*(//' | sort)
declare -A seconds_of=()
targets=()
if [[ $# -eq 0 ]]; then
  for t in $all_targets; do
    targets+=("$t")
    seconds_of[$t]=$default_seconds
  done
else
  for arg in "$@"; do
    t=${arg%%=*}
    s=$default_seconds
    [[ $arg == *=* ]] && s=${arg#*=}
    grep -qx "$t" <<<"$all_targets" || { echo "unknown fuzz target: $t (known: $(echo $all_targets))" >&2; exit 2; }
    [[ $s =~ ^[0-9]+$ ]] || usage
    targets+=("$t")
    seconds_of[$t]=$s
  done
fi

if [[ ! -f fuzz-build/CMakeCache.txt ]]; then
  launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  fi
  CC=clang-14 CXX=clang++-14 cmake -S . -B fuzz-build -DNORVO_FUZZ=ON -DNORVO_TESTS=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
fi
cmake --build fuzz-build -j"$build_jobs" --target "${targets[@]/#/fuzz_}"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
work=fuzz-build/work
mkdir -p "$work"

# The corpus becomes the set cover of itself and the new inputs (libFuzzer's -merge=1 into an
# empty folder): the smallest choice of inputs that keeps every feature. Inputs with names of
# their own (seeds, regressions) always stay; the others are named by their SHA-1.
merge_corpus() {
  local t=$1
  local bin=fuzz-build/bin/fuzz_$t corpus=fuzz/corpus/$t cover=$work/$t.cover
  rm -rf "$cover"
  mkdir -p "$cover"
  if ! "$bin" -merge=1 -max_len=65536 -timeout=10 -rss_limit_mb=2048 "$cover" "$corpus" "$work/$t" \
    >"$work/$t.merge.log" 2>&1; then
    echo "$t: merge failed, corpus unchanged (see $work/$t.merge.log)" >&2
    return
  fi
  local named=()
  while IFS= read -r f; do
    named+=("$(sha1sum "$f" | cut -d' ' -f1)")
  done < <(find "$corpus" -type f -regextype posix-extended ! -regex '.*/[0-9a-f]{40}')
  find "$corpus" -type f -regextype posix-extended -regex '.*/[0-9a-f]{40}' -delete
  for f in "$cover"/*; do
    [[ -f $f ]] || continue
    local name
    name=$(basename "$f")
    printf '%s\n' "${named[@]}" | grep -qx "$name" || cp "$f" "$corpus/$name"
  done
}

# One target: fuzz into a scratch folder, keep what it found, merge the new inputs.
fuzz_one() {
  local t=$1 s=$2
  local bin=fuzz-build/bin/fuzz_$t scratch=$work/$t log=$work/$t.log findings=fuzz/findings/$t
  local dict=(fuzz/*/"$t".dict)
  local dict_arg=()
  [[ -f ${dict[0]} ]] && dict_arg=(-dict="${dict[0]}")
  rm -rf "$scratch" "$work/$t.found"
  mkdir -p "$scratch" "$findings" "$work/$t.found"
  local start=$SECONDS
  "$bin" -max_total_time="$s" -timeout=10 -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 \
    -artifact_prefix="$work/$t.found/" "${dict_arg[@]}" "$scratch" "fuzz/corpus/$t" >"$log" 2>&1 || true
  local took=$((SECONDS - start))
  local found
  found=$(find "$work/$t.found" -type f | wc -l)
  if [[ $found -gt 0 ]]; then
    mv "$work/$t.found"/* "$findings"/
  fi
  merge_corpus "$t"
  local execs
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  if [[ -z $execs ]]; then
    # A run that ended on a finding prints no final statistics: its last status line tells.
    execs=$(grep -o '^#[0-9]*' "$log" | tail -1 | tr -d '#')
  fi
  echo "$t $took ${execs:-0} $found" >"$work/$t.result"
  printf '%-16s %6ss %12s executions %3s findings\n' "$t" "$took" "${execs:-0}" "$found"
}

running=0
for t in "${targets[@]}"; do
  if [[ $running -ge $jobs ]]; then
    wait -n || true
    running=$((running - 1))
  fi
  fuzz_one "$t" "${seconds_of[$t]}" &
  running=$((running + 1))
done
wait

total_found=0
echo
printf '%-16s %10s %14s %10s %9s\n' target seconds executions exec/s findings
for t in "${targets[@]}"; do
  read -r name took execs found <"$work/$t.result"
  rate=$((took > 0 ? execs / took : 0))
  printf '%-16s %10s %14s %10s %9s\n' "$name" "$took" "$execs" "$rate" "$found"
  total_found=$((total_found + found))
done
if [[ $total_found -gt 0 ]]; then
  echo
  echo "$total_found finding(s) in fuzz/findings/; replay one with fuzz-build/bin/fuzz_<target> <file>" >&2
  exit 1
fi
