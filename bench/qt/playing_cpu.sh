#!/usr/bin/env bash
# CPU while playing: the program itself (under Xvfb, playing a three-minute 192 kbit/s MP3
# from its Music folder, started by a click on the row's play cell) beside a bare playbin
# playing the same file to the same kind of sink. Both run at once and are measured over
# the same seconds, so the machine's other load weighs on both alike; CPU time is the sum
# over all threads (/proc/PID/task/*/schedstat). Prints each round and the median ratio.
# Usage: bench/qt/playing_cpu.sh BUILD_DIR [ROUNDS] [SECONDS]
# Both play as a user does, nothing set, to a private PulseAudio server with a null sink;
# with PULSE_SERVER set, to that server instead; with MF_PLAYER_AUDIO_SINK set, to that
# sink (for example "fakesink sync=true": real time, no server).
set -euo pipefail
build=$(cd "${1:-build/release}" && pwd)
rounds=${2:-7}
secs=${3:-30}
here=$(cd "$(dirname "$0")" && pwd)
lib=$here/../../tests/app/window_lib.sh
player=$build/app/mf_player

song=$build/bench-song.mp3
if [ ! -s "$song" ]; then
  # Two tones with a slow tremolo: MP3 decoding costs about the same whatever the music.
  sox -n -r 44100 -c 2 -b 16 "$song.wav" synth 180 sine 220 sine 330 \
      tremolo 3 40 vol 0.4 2>/dev/null
  lame --quiet -b 192 "$song.wav" "$song" && rm -f "$song.wav"
fi

work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME/Music" "$XDG_CONFIG_HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM XDG_MUSIC_DIR
cp "$song" "$HOME/Music/song.mp3"
if [ -n "${MF_PLAYER_AUDIO_SINK:-}" ]; then
  export MF_PLAYER_AUDIO_SINK; sink=$MF_PLAYER_AUDIO_SINK
else
  sink=autoaudiosink
  if [ -n "${PULSE_SERVER:-}" ]; then
    sink=pulsesink
  else
    . "$lib"
    home=$work start_sound_server
    trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
  fi
fi

cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{s += $1} END {print s}'; }
median() { sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }

echo "CPU while playing, $secs s a round, the program and a bare playbin at once (sink: $sink)"
ratios=()
for r in $(seq "$rounds"); do
  xvfb-run -a -s "-noreset -screen 0 1024x768x24" bash -c '
    . "$1"
    "$2" & pid=$!
    echo $pid > "$3/pid"
    wait_for_main_window
    sleep 1
    xdotool mousemove $((X + 191)) $((Y + 146)) click 1
    wait $pid
  ' _ "$lib" "$player" "$work" >/dev/null 2>&1 &
  session=$!
  gst-launch-1.0 -q playbin uri="file://$HOME/Music/song.mp3" audio-sink="$sink" video-sink=fakesink \
      >/dev/null 2>&1 &
  bare=$!
  sleep 6  # start-up, the click and the first seconds of both
  pid=$(cat "$work/pid")
  if ! ls -l /proc/"$pid"/fd 2>/dev/null | grep -q song.mp3; then echo "round $r: the program is not playing"; exit 1; fi
  p0=$(cpu_ns "$pid"); b0=$(cpu_ns "$bare")
  sleep "$secs"
  p1=$(cpu_ns "$pid"); b1=$(cpu_ns "$bare")
  kill "$pid" "$bare"; wait "$session" "$bare" 2>/dev/null || true
  ratio=$(awk -v p=$((p1 - p0)) -v b=$((b1 - b0)) 'BEGIN {printf "%.2f", p / b}')
  ratios+=("$ratio")
  awk -v r="$r" -v p=$((p1 - p0)) -v b=$((b1 - b0)) -v s="$secs" -v x="$ratio" 'BEGIN {
    printf "round %d: program %.2f %% of a core, playbin %.2f %%, program / playbin %sx\n", r, p / s / 1e7, b / s / 1e7, x }'
done
echo "median program / playbin: $(printf '%s\n' "${ratios[@]}" | median)x"
