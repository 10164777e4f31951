#!/usr/bin/env bash
# Synthesises the four alert sounds of the settings page into app/assets/sounds/velmora/.
# Every note is made here from plain waveforms (sox), then encoded to MP3 (lame), so the sounds
# carry no outside material. Needs the Debian packages sox and lame.
# Usage: bash tools/sounds/make_alert_sounds.sh
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
out="$root/app/assets/sounds/velmora"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

# note <file> <seconds> <frequency> <wave>: one note with a soft attack and a decaying tail.
note() {
  sox -n -r 44100 -c 1 -b 16 "$1" synth "$2" "$4" "$3" fade q 0.01 "$2" "$(echo "$2 * 0.7" | bc -l)" vol 0.45
}

# melody <name> <wave> <seconds per note> <frequencies...>: the notes one after another.
melody() {
  local name="$1" wave="$2" length="$3"
  shift 3
  local parts=()
  local i=0
  for f in "$@"; do
    if [ "$f" = "rest" ]; then
      sox -n -r 44100 -c 1 -b 16 "$work/$name-$i.wav" trim 0 "$length"
    else
      note "$work/$name-$i.wav" "$length" "$f" "$wave"
    fi
    parts+=("$work/$name-$i.wav")
    i=$((i + 1))
  done
  sox "${parts[@]}" "$work/$name-raw.wav"
  # A little room and a gentle fade-out, then the MP3 (mono, 96 kbit/s).
  sox "$work/$name-raw.wav" "$work/$name.wav" reverb 30 50 60 fade 0 -0 0.3 norm -3
  lame --quiet -m m -b 96 "$work/$name.wav" "$out/$name.mp3"
}

melody Tobrin_Ghost_Dance sine 0.22 659 784 988 784 659 rest 880 988 1175 rest
melody Tobrin_Glowloop triangle 0.18 523 659 784 1047 784 659 523 659 784 1047
melody Midnight_Monkey square 0.16 392 rest 392 494 587 rest 494 392 rest 587 784
melody Midnight_Monkey_Mischief sawtooth 0.14 440 554 659 554 440 rest 659 740 880 rest 880 740 659 554 440

ls -l "$out"
