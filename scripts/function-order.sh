#!/usr/bin/env bash
# Writes cmake/function-order.txt: the functions of our code that a client runs from its start to
# idle, then those a login, a channel flood and a crowded channel (bench_channel, small sizes,
# with the automatic log off and on) run besides, as callgrind sees them. The build lays the
# functions out in this order (with lld), so the code a start needs sits together and so does the
# code a chat needs: the system maps code in 64 KiB runs around each page a program touches.
# A function renamed since the list was made is only laid out elsewhere; run this again after
# larger changes. Needs valgrind and Xvfb.
# Usage: scripts/function-order.sh [build-folder] [seconds]
#   build-folder  default build-bench (configured with -DNORVO_BENCH=ON and built here)
#   seconds       how long the client runs under callgrind before it is ended (default 40)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
seconds=${2:-40}
for tool in valgrind Xvfb; do
    command -v "$tool" >/dev/null || { echo "function-order: $tool is missing" >&2; exit 2; }
done
cmake -S . -B "$build" -DNORVO_BENCH=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target norvo-client bench_channel norvo-localserver >/dev/null
work=$(mktemp -d -t norvo-order.XXXXXX)
trap 'rm -rf "$work"' EXIT

# The start: the client on its own display until it has long been idle.
exec {fd}>"$work/display"
Xvfb -displayfd "$fd" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
exec {fd}>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
mkdir -p "$work/home/runtime" && chmod 700 "$work/home/runtime"
env -i PATH=/usr/bin:/bin LANG=C.UTF-8 HOME="$work/home" DISPLAY=":$(cat "$work/display")" \
    XDG_RUNTIME_DIR="$work/home/runtime" \
    valgrind --tool=callgrind --demangle=no --callgrind-out-file="$work/start.%p" \
    "$build/bin/norvo-client" --data-dir "$work/data" >"$work/start.log" 2>&1 &
client=$!
sleep "$seconds"
kill "$client"
wait "$client" 2>/dev/null || true
kill "$xvfb" 2>/dev/null || true
# Only the client's own profile: a child it forks writes one of its own.
mv "$work/start.$client" "$work/start.out"
rm -f "$work"/start.[0-9]*

# A chat: login, join, flood, crowd.
export FLOOD_LINES=3000 BIG_NAMES=2000 BIG_EVENTS=1000
n=0
for scenario in flood crowd; do
    for log in "" --log; do
        n=$((n + 1))
        valgrind --tool=callgrind --demangle=no --callgrind-out-file="$work/chat$n.out" \
            "$build/bench/bench_channel" $scenario $log >"$work/chat$n.log" 2>&1 ||
            { echo "function-order: bench_channel $scenario $log failed" >&2; cat "$work/chat$n.log" >&2; exit 1; }
    done
done

python3 - "$work" cmake/function-order.txt <<'PY'
import glob, re, sys
work, target = sys.argv[1], sys.argv[2]
OURS = re.compile(r"/(bin/norvo-client|bench/bench_channel)$")

def functions(path):
    """The functions of our executables that ran, from a callgrind profile (compressed names)."""
    objects, names, found, current = {}, {}, set(), None
    for line in open(path, errors="replace"):
        m = re.match(r"^(c?ob)=\((\d+)\)(?: (.*))?$", line.rstrip("\n"))
        if m:
            if m.group(3):
                objects[m.group(2)] = m.group(3)
            if m.group(1) == "ob":
                current = objects.get(m.group(2), "")
            continue
        m = re.match(r"^(c?fn)=\((\d+)\)(?: (.*))?$", line.rstrip("\n"))
        if m:
            if m.group(3):
                names[m.group(2)] = m.group(3)
            if m.group(1) == "fn" and current and OURS.search(current):
                found.add(names[m.group(2)])
    # Only symbols: callgrind also names code it has no symbol for.
    return {f for f in found if re.match(r"^[A-Za-z_][\w.$]*$", f)}

start = functions(f"{work}/start.out")
chat = set()
for path in sorted(glob.glob(f"{work}/chat*.out")):
    chat |= functions(path)
chat -= start
with open(target, "w") as out:
    out.write("# Written by scripts/function-order.sh: the order in which the build lays out our functions.\n")
    out.write(f"# {len(start)} run from the start to idle, then {len(chat)} more a login and a chat run.\n")
    for name in sorted(start) + sorted(chat):
        out.write(name + "\n")
print(f"function-order: {len(start)} start functions, {len(chat)} chat functions -> {target}")
PY
