#!/usr/bin/env bash
# Starts the local server and the desktop client under Xvfb, fills in the login window with a
# demo account (and logs in where the engine can), and saves PNG screenshots of the login
# window, the frame and the status log.
#
#   scripts/screenshots.sh [OUTPUT_DIR] [BUILD_DIR]
#
# OUTPUT_DIR defaults to build/screenshots, BUILD_DIR to build.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/screenshots}
build=${2:-build}
server=$build/bin/norvo-localserver
client=$build/bin/norvo-client
for prog in "$server" "$client"; do
  [ -x "$prog" ] || { echo "screenshots: $prog is not built (run scripts/build.sh)" >&2; exit 1; }
done
command -v Xvfb >/dev/null || { echo "screenshots: Xvfb is missing (scripts/setup.sh installs it)" >&2; exit 1; }

mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d)
display=:$((90 + RANDOM % 100))
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
"$server" >"$work/server.log" 2>&1 &
pids+=($!)
sleep 1

# A fresh data folder with the tips pane switched on, so the frame shows all its parts.
mkdir -p "$work/data"
cat >"$work/data/global.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<global ID="" xmlns="urn:schemas-quillmoor:norvo-globals-v1">
  <prop ID="lastuser"></prop>
  <prop ID="autoshowlogin" value="false"/>
  <tips value="true">
    <tip>Mit Strg+Tab wechselst du zwischen den offenen Fenstern, mit Alt+Ziffer springst du direkt zu einem.</tip>
    <tip>Ein Doppelklick auf die Lag-Anzeige misst die Verzögerung zum Chatserver neu.</tip>
  </tips>
</global>
XML

DISPLAY=$display QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$work \
  "$client" --data-dir "$work/data" --screenshots "$out" --demo-account "Anna:anna"

for f in login.png frame.png status.png; do
  [ -s "$out/$f" ] || { echo "screenshots: $f was not written" >&2; exit 1; }
  echo "$out/$f"
done
