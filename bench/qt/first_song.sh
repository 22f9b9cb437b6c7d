#!/usr/bin/env bash
# The first song of a launch against a later one: the time from a double click on a
# playlist row to the first sound heard. Each round launches the program under Xvfb with
# nothing set, playing to a private PulseAudio server whose null sink's monitor is
# recorded in real time; waits SETTLE seconds (a user finding the song), double-clicks
# song 1, stops it, and double-clicks song 2. Prints each round and the medians.
# Usage: bench/qt/first_song.sh BUILD_DIR [ROUNDS] [SETTLE]
set -euo pipefail
build=$(cd "${1:-build/release}" && pwd)
rounds=${2:-7}
settle=${3:-1.5}
here=$(cd "$(dirname "$0")" && pwd)
lib=$here/../../tests/app/window_lib.sh
player=$build/app/mf_player

work=$(mktemp -d)
. "$lib"
home=$work
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME/Music" "$XDG_CONFIG_HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM XDG_MUSIC_DIR MF_PLAYER_AUDIO_SINK
for song in a b; do
  sox -q -n -r 44100 -c 2 -b 16 "$work/$song.wav" synth 20 sine 440 vol 0.3
  lame --quiet -b 192 "$work/$song.wav" "$HOME/Music/$song.mp3"
done
start_sound_server
trap 'kill $(jobs -p) 2>/dev/null; kill $sound_pid 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT

# onset_ms FILE FRAME: ms from FRAME of the recording to the first sound after it.
onset_ms() {
  local after rest
  after=$(( $(stat -c %s "$1") / 4 - $2 ))
  rest=$(sox -t raw -r 44100 -e signed -b 16 -c 2 "$1" -t raw - trim "$2s" silence 1 1s 1% 2>/dev/null | wc -c)
  echo $(( (after - rest / 4) * 1000 / 44100 ))
}
median() { sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }

echo "From a double click to the first sound, ms: the launch's first song, then a second"
firsts=() seconds=()
for r in $(seq "$rounds"); do
  heard=$work/heard.raw
  start_recording "$heard"
  xvfb-run -a -s "-noreset -screen 0 1024x768x24" bash -c '
    . "$1"; heard=$3 marks=$4 settle=$5
    "$2" & pid=$!
    wait_for_main_window
    sleep "$settle"
    mark() { echo $(( $(stat -c %s "$heard") / 4 )) >> "$marks"; }
    mark; play_row 1; sleep 1.5
    xdotool mousemove $((X + 220)) $((Y + 146)) click 1; sleep 1
    mark; play_row 2; sleep 1.5
    kill $pid; wait $pid 2>/dev/null || true
  ' _ "$lib" "$player" "$heard" "$work/marks" "$settle" > /dev/null 2>&1
  kill "$recorder"; wait "$recorder" 2>/dev/null || true
  mapfile -t marks < "$work/marks"
  first=$(onset_ms "$heard" "${marks[0]}") second=$(onset_ms "$heard" "${marks[1]}")
  echo "round $r: first song $first, second song $second"
  firsts+=("$first") seconds+=("$second")
  rm -f "$work/marks" "$heard"
done
first=$(printf '%s\n' "${firsts[@]}" | median) second=$(printf '%s\n' "${seconds[@]}" | median)
echo "median: first song $first ms, second song $second ms, ratio $(awk -v a="$first" -v b="$second" 'BEGIN {printf "%.2f", a / b}')"
