#!/usr/bin/env bash
# Our channel window beside the peer IRC clients on the same machine state: the flood and the
# crowded channel of bench_channel (with the automatic log off and on) interleaved with
#   ../shared/peers/run.sh hexchat flood, irssi big, hexchat big
# for ROUNDS rounds, then one table of medians and the ratios the performance goals name.
#
# Usage: bench/compare.sh [build-folder] [rounds]
#   build-folder  a build with -DNORVO_BENCH=ON in which bench_channel and norvo-localserver are
#                 built (default: build-bench, as bench/channel/run.sh makes it); this script
#                 does not build.
#   rounds        default 3
# Environment: PEERS (default ../shared/peers beside the repository), FLOOD_LINES, BIG_NAMES,
#   BIG_EVENTS (sizes for both sides; defaults 100000, 10000, 5000), NO_INSTALL=1 (do not install
#   missing peers), RESULTS (result folder, default a fresh temporary one, kept).
# The peers run as the user nobody and are installed with apt where missing (needs root), as the
# peers' README shows. A benchmark, run on demand on a quiet machine; never part of the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
rounds=${2:-3}
peers=${PEERS:-$(cd .. && pwd)/shared/peers}
bench="$build/bench/bench_channel"
[ -x "$bench" ] || { echo "compare.sh: $bench is missing (build bench_channel with NORVO_BENCH=ON)" >&2; exit 2; }
[ -x "$build/bin/norvo-localserver" ] || { echo "compare.sh: $build/bin/norvo-localserver is missing" >&2; exit 2; }
[ -x "$peers/run.sh" ] || { echo "compare.sh: no peers at $peers (set PEERS)" >&2; exit 2; }
results=${RESULTS:-$(mktemp -d -t norvo-compare.XXXXXX)}
mkdir -p "$results/ours"
export FLOOD_LINES=${FLOOD_LINES:-100000} BIG_NAMES=${BIG_NAMES:-10000} BIG_EVENTS=${BIG_EVENTS:-5000}

# The peers and what their driver needs, from the distribution, only where missing.
need=()
command -v hexchat >/dev/null || need+=(hexchat)
command -v irssi >/dev/null || need+=(irssi)
command -v Xvfb >/dev/null || need+=(xvfb)
command -v tmux >/dev/null || need+=(tmux)
command -v xdotool >/dev/null || need+=(xdotool)
if [ ${#need[@]} -gt 0 ]; then
    if [ -n "${NO_INSTALL:-}" ]; then
        echo "compare.sh: missing ${need[*]} (NO_INSTALL is set)" >&2
        exit 2
    fi
    echo "compare.sh: installing ${need[*]}" >&2
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi

ours() { # scenario log-flag round
    local out="$results/ours/$1${2:+-log}-$3.txt"
    "$bench" "$1" $2 >"$out" 2>"$out.err" || { echo "compare.sh: bench_channel $1 $2 failed:" >&2; cat "$out.err" >&2; exit 1; }
    grep '^scenario=' "$out" >&2
}
peer() { # client scenario round
    RESULTS="$results/peers" FIRST_RUN=$3 "$peers/run.sh" "$1" "$2" 1 >&2 ||
        echo "compare.sh: $1 $2 round $3 failed (left out of the medians)" >&2
}

for ((r = 1; r <= rounds; r++)); do
    echo "== round $r of $rounds" >&2
    ours flood "" "$r"
    peer hexchat flood "$r"
    ours crowd "" "$r"
    peer irssi big "$r"
    ours flood --log "$r"
    peer hexchat big "$r"
    ours crowd --log "$r"
done

python3 - "$results" <<'EOF'
import glob, json, os, re, statistics, sys

results = sys.argv[1]

def med(vals):
    return statistics.median(vals) if vals else None

def ours(name):
    cpu, rss = [], []
    for path in glob.glob(os.path.join(results, "ours", name + "-[0-9]*.txt")):
        m = re.search(r"cpu_s=([\d.]+).*peak_rss_mb=([\d.]+)", open(path).read())
        if m:
            cpu.append(float(m.group(1)))
            rss.append(float(m.group(2)))  # bench_channel prints KiB / 1024, i.e. MiB
    return med(cpu), med(rss), len(cpu)

def peer(client, scenario):
    cpu, rss = [], []
    for path in glob.glob(os.path.join(results, "peers", client, scenario + "-[0-9]*.json")):
        r = json.load(open(path))
        if not r.get("ok"):
            continue
        cpu.append(r.get("cpu_s"))
        hwm = (r.get("settled") or {}).get("hwm_kib")
        if hwm is not None:
            rss.append(hwm / 1024.0)
    return med([c for c in cpu if c is not None]), med(rss), len(cpu)

def f(v, nd=2):
    return "-" if v is None else "%.*f" % (nd, v)

def ratio(a, b):
    return "-" if a is None or not b else "%.2f" % (a / b)

rows = [("flood", "norvo-client", ours("flood")), ("flood", "norvo-client, log on", ours("flood-log")),
        ("flood", "hexchat", peer("hexchat", "flood")),
        ("crowd", "norvo-client", ours("crowd")), ("crowd", "norvo-client, log on", ours("crowd-log")),
        ("crowd", "irssi", peer("irssi", "big")), ("crowd", "hexchat", peer("hexchat", "big"))]
print("| scenario | client | runs | CPU s (median) | peak RSS MiB (median) |")
print("|---|---|---|---|---|")
for sc, name, (cpu, rss, n) in rows:
    print("| %s | %s | %d | %s | %s |" % (sc, name, n, f(cpu, 3), f(rss, 1)))
fo, fl, fh = ours("flood"), ours("flood-log"), peer("hexchat", "flood")
co, cl, ci, ch = ours("crowd"), ours("crowd-log"), peer("irssi", "big"), peer("hexchat", "big")
print()
print("| ratio | value | goal |")
print("|---|---|---|")
print("| flood CPU, ours / HexChat | %s | <= 0.5 |" % ratio(fo[0], fh[0]))
print("| flood peak RSS, ours / HexChat | %s | <= 1 |" % ratio(fo[1], fh[1]))
print("| crowd CPU, ours / irssi | %s | <= 1 |" % ratio(co[0], ci[0]))
print("| crowd peak RSS, ours / HexChat | %s | <= 1 |" % ratio(co[1], ch[1]))
print("| flood CPU, log on / off | %s | <= 1.1 |" % ratio(fl[0], fo[0]))
print("| crowd CPU, log on / off | %s | <= 1.1 |" % ratio(cl[0], co[0]))
print()
print("results: %s" % results)
EOF
