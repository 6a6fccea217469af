#!/usr/bin/env bash
# The idle client's memory beside an empty Qt window's: both start on their own Xvfb display
# (1280x1024x24, as the peers' benchmark runs its GUI clients) with a clean environment and a
# fresh home, wait, and their /proc figures are read. Prints VmRSS per round, the medians, and
# where the resident memory lies (own code, Qt, other libraries, files, heap, backing store).
# Usage: bench/idle/run.sh [build-folder] [seconds] [rounds]
#   build-folder  default build-bench (configured with -DNORVO_BENCH=ON and built here)
#   seconds       wait after the start before reading (default 8)
#   rounds        default 3
# Environment: KEEP=DIR keeps each run's /proc/PID/smaps in DIR.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-bench}
wait_s=${2:-8}
rounds=${3:-3}
command -v Xvfb >/dev/null || { echo "idle: Xvfb is missing (apt-get install xvfb)" >&2; exit 2; }
cmake -S . -B "$build" -DNORVO_BENCH=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target norvo-client bench_emptywindow >/dev/null
work=$(mktemp -d -t norvo-idle.XXXXXX)
trap 'rm -rf "$work"' EXIT
keep=${KEEP:-}
[ -z "$keep" ] || mkdir -p "$keep"

measure() { # name program args...
    local name=$1 home
    shift
    home=$(mktemp -d "$work/home.XXXXXX")
    mkdir -p "$home/data" "$home/config" "$home/cache" "$home/runtime"
    chmod 700 "$home/runtime"
    exec {fd}>"$home/display"
    Xvfb -displayfd "$fd" -screen 0 1280x1024x24 -nolisten tcp >"$home/xvfb.log" 2>&1 &
    local xvfb=$!
    exec {fd}>&-
    for _ in $(seq 100); do [ -s "$home/display" ] && break; sleep 0.05; done
    env -i PATH=/usr/bin:/bin LANG=C.UTF-8 HOME="$home" DISPLAY=":$(cat "$home/display")" \
        XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" XDG_DATA_HOME="$home/data" \
        XDG_RUNTIME_DIR="$home/runtime" "$@" >"$home/out.log" 2>&1 &
    local pid=$!
    sleep "$wait_s"
    if ! cp "/proc/$pid/smaps" "$work/$name.smaps" 2>/dev/null; then
        echo "idle: $name ended before it was measured:" >&2
        cat "$home/out.log" >&2
        kill "$xvfb" 2>/dev/null || true
        exit 1
    fi
    grep -E '^(VmRSS|Threads):' "/proc/$pid/status" | tr -s ' \t' ' ' | tr '\n' ' ' >"$work/$name.status"
    [ -z "$keep" ] || cp "$work/$name.smaps" "$keep/"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
    echo "$name: $(cat "$work/$name.status")" >&2
}

for ((r = 1; r <= rounds; r++)); do
    measure "window-$r" "$build/bench/bench_emptywindow"
    measure "client-$r" "$build/bin/norvo-client" --data-dir "$work/client-data-$r"
done

python3 - "$work" "$(cd "$build" && pwd)" "$rounds" <<'PY'
import re, statistics, sys
work, build, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
CATS = ["own code", "Qt libraries", "other libraries", "fonts, translations, caches",
        "heap and stacks", "backing store"]

def category(name):
    if name.startswith(build):
        return "own code"
    if name.startswith("/memfd:") or name.startswith("/SYSV") or name.startswith("/dev/shm"):
        return "backing store"
    if name in ("", "[heap]", "[stack]") or name.startswith("[anon") or name.startswith("[stack"):
        return "heap and stacks"
    if name.startswith("["):
        return "heap and stacks"
    if "/libQt6" in name or "/qt6/plugins/" in name:
        return "Qt libraries"
    if re.search(r"\.so(\.[0-9.]+)?( \(deleted\))?$", name):
        return "other libraries"
    return "fonts, translations, caches"

def breakdown(path):
    cats = dict.fromkeys(CATS, 0)
    name = None
    for line in open(path):
        m = re.match(r"^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$", line)
        if m:
            name = m.group(1).strip()
        elif line.startswith("Rss:"):
            cats[category(name)] += int(line.split()[1])
    return cats

table = {}
for who in ("window", "client"):
    runs = [breakdown(f"{work}/{who}-{r}.smaps") for r in range(1, rounds + 1)]
    totals = [sum(run.values()) for run in runs]
    # The round with the median total stands for the breakdown.
    mid = sorted(range(rounds), key=lambda i: totals[i])[rounds // 2]
    table[who] = (statistics.median(totals), runs[mid])
print(f"{'resident (KiB)':32} {'empty window':>12} {'norvo-client':>12} {'difference':>11}")
for cat in CATS:
    w, c = table["window"][1][cat], table["client"][1][cat]
    print(f"{cat:32} {w:12d} {c:12d} {c - w:+11d}")
w, c = table["window"][0], table["client"][0]
print(f"{'total, median of ' + str(rounds):32} {w:12.0f} {c:12.0f} {c - w:+11.0f}")
print(f"{'total MiB':32} {w / 1024:12.1f} {c / 1024:12.1f} {(c - w) / 1024:+11.1f}")
PY
