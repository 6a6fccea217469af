#!/usr/bin/env bash
# Starts the local server and the desktop client under Xvfb, fills in the login window with a
# demo account and logs in, while two more demo users (norvo-cli) join the channel, talk and
# write to the account. Saves PNG screenshots of the login window, the frame, the status log,
# the channel window, the dialog and the channel's find bar, once with the desktop's light
# palette (OUTPUT_DIR/light) and once with a dark one (OUTPUT_DIR/dark: Qt's KDE theme reading a
# Breeze Dark colour scheme from a kdeglobals file of the run's own).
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
cli=$build/bin/norvo-cli
for prog in "$server" "$client" "$cli"; do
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

# A demo user through norvo-cli: JSON calls go into a FIFO held open here, its events into a file.
declare -A user_in
start_user() { # nick password
  local dir=$work/users/$1
  mkdir -p "$dir"
  mkfifo "$dir/in"
  "$cli" --data-dir "$dir" --maker-host 127.0.0.1:8081 <"$dir/in" >"$dir/out" 2>"$dir/err" &
  pids+=($!)
  local fd
  exec {fd}>"$dir/in"
  user_in[$1]=$fd
  say "$1" "{\"call\":\"Initialize\",\"args\":[\"$1\",\"$2\",\"127.0.0.1\",\"127.0.0.1:8080\",3003,\"\",\"\"]}"
  say "$1" '{"call":"Connect","args":[false]}'
  await "$1" '"event":"ConfirmConnect"'
}
say() { printf '%s\n' "$2" >&"${user_in[$1]}"; }
await() { # nick pattern: waits up to 20 s for an event line holding the pattern
  for _ in $(seq 200); do
    grep -qF -- "$2" "$work/users/$1/out" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "screenshots: $1 never saw $2; norvo-cli printed:" >&2
  cat "$work/users/$1/out" "$work/users/$1/err" >&2
  return 1
}
stop_user() {
  say "$1" '{"call":"quit","args":[]}'
  local fd=${user_in[$1]}
  exec {fd}>&-
  rm -rf "$work/users/$1"
}

# A Breeze Dark colour scheme for Qt's built-in KDE theme.
mkdir -p "$work/dark"
cat >"$work/dark/kdeglobals" <<'INI'
[General]
ColorScheme=BreezeDark

[KDE]
widgetStyle=Fusion

[Colors:Button]
BackgroundNormal=49,54,59
BackgroundAlternate=64,69,74
ForegroundNormal=252,252,252
ForegroundInactive=161,169,177
ForegroundActive=61,174,233
ForegroundLink=29,153,243
ForegroundVisited=155,89,182

[Colors:Selection]
BackgroundNormal=61,174,233
BackgroundAlternate=29,153,243
ForegroundNormal=252,252,252
ForegroundInactive=161,169,177

[Colors:Tooltip]
BackgroundNormal=49,54,59
ForegroundNormal=252,252,252

[Colors:View]
BackgroundNormal=27,30,32
BackgroundAlternate=35,38,41
ForegroundNormal=252,252,252
ForegroundInactive=161,169,177
ForegroundActive=61,174,233
ForegroundLink=29,153,243
ForegroundVisited=155,89,182

[Colors:Window]
BackgroundNormal=42,46,50
BackgroundAlternate=49,54,59
ForegroundNormal=252,252,252
ForegroundInactive=161,169,177
ForegroundActive=61,174,233
ForegroundLink=29,153,243
ForegroundVisited=155,89,182
INI

shoot() { # palette: light or dark
  local folder=$out/$1 data=$work/data-$1
  mkdir -p "$folder"
  # A fresh data folder with the tips pane switched on, so the frame shows all its parts.
  mkdir -p "$data"
  cat >"$data/global.xml" <<'XML'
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
  start_user Bob bob
  start_user Carl carl
  say Bob '{"call":"Join","args":["Lobby","",""]}'
  await Bob '"event":"ChnJoin","args":["Lobby","Bob"'
  say Carl '{"call":"Join","args":["Lobby","",""]}'
  await Carl '"event":"ChnJoin","args":["Lobby","Carl"'

  local theme=()
  [ "$1" = dark ] && theme=(QT_QPA_PLATFORMTHEME=kde KDE_SESSION_VERSION=5 XDG_CONFIG_HOME="$work/dark")
  env DISPLAY="$display" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work" "${theme[@]}" \
    "$client" --data-dir "$data" --screenshots "$folder" --demo-account "Anna:anna" &
  local shots=$!
  # Once Anna is in the channel, the others talk there and Bob writes to her.
  if await Bob '"event":"ChnJoin","args":["Lobby","Anna"'; then
    say Bob '{"call":"ChnMsg","args":["Lobby","Hallo zusammen! Wer kommt heute Abend mit ins Kino?",97]}'
    say Carl '{"call":"ChnMsg","args":["Lobby","Ich bin dabei, wenn es nicht zu spät wird.",97]}'
    say Bob '{"call":"ChnMsg","args":["Lobby","Anna, du auch? Der Film fängt um acht an: www.example.org/kino",97]}'
    say Carl '{"call":"ChnMsg","args":["Lobby","holt Popcorn",99]}'
    say Bob '{"call":"ChnMsg","args":["Lobby","Super, dann treffen wir uns um halb acht am Eingang.",97]}'
    say Bob '{"call":"DiaMsg","args":["Anna","Hi Anna, hast du die Karten schon?",97]}'
    say Bob '{"call":"DiaMsg","args":["Anna","Sonst bestelle ich sie gleich online.",97]}'
  fi
  wait "$shots"
  stop_user Bob
  stop_user Carl
  for f in login.png frame.png status.png channel.png dialog.png findbar.png; do
    [ -s "$folder/$f" ] || { echo "screenshots: $1/$f was not written" >&2; exit 1; }
    echo "$folder/$f"
  done
}

shoot light
shoot dark
