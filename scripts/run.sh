#!/usr/bin/env bash
# Sets up, builds, starts the local community server in the background and the desktop client
# against it. The server stops when the client ends.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh

server=build/bin/norvo-localserver
client=build/bin/norvo-client
for prog in "$server" "$client"; do
  if [ ! -x "$prog" ]; then
    echo "run: $prog is not built yet (it does not exist in this version of the source)." >&2
  fi
done
[ -x "$server" ] && [ -x "$client" ] || exit 1

"$server" &
server_pid=$!
trap 'kill $server_pid 2>/dev/null || true' EXIT
sleep 0.5
"$client" "$@"
