#!/usr/bin/env bash
# Makes the 13 event sounds of the theme "default" (short sine-tone figures) with sox.
# Run from the repository root: scripts/make_sounds.sh
set -euo pipefail
out=data/themes/default
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# tone NAME SECONDS-PER-NOTE FREQ... (a frequency of 0 is a rest)
tone() {
  local name=$1 dur=$2
  shift 2
  local parts=() i=0
  for f in "$@"; do
    sox -q -n -r 22050 -c 1 -b 16 "$tmp/n$i.wav" synth "$dur" sine "$f" fade q 0.01 "$dur" 0.03 vol 0.45
    parts+=("$tmp/n$i.wav")
    i=$((i + 1))
  done
  sox -q "${parts[@]}" "$out/$name.wav"
}

tone connect 0.09 523 659 784
tone disconnect 0.09 784 659 523
tone dialog 0.12 880 1175
tone ringup 0.08 988 0 988 0 988
tone friendon 0.1 660 880
tone friendoff 0.1 880 660
tone join 0.1 440 554
tone leave 0.1 554 440
tone mail 0.1 1047 784 1047
tone kick 0.15 220 165
tone warning 0.12 330 330
tone type 0.03 1500
tone highlight 0.1 1319 1568
