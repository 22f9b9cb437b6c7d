#!/usr/bin/env bash
# The real program under Xvfb where nothing can be heard, with nothing set:
# - no sound server (and no sound card): a double click on a song with loop play on shows
#   the stopped display after the pass over the list, and holds no song file open;
# - a sound server that stopped answering: the double click gives up, and a click on the
#   close button ends the program within a few seconds.
# Usage: player_no_output.sh PATH_TO_MF_PLAYER
set -euo pipefail
player=$1
lib=$(dirname "$0")/window_lib.sh
source "$lib"
make_temporary_home
unset MF_PLAYER_AUDIO_SINK
[ -e /proc/asound/card0 ] && { echo "SKIP: a sound card here plays without a server"; exit 0; }

music=$HOME/Music
for song in a b c; do sox -q -n -r 22050 -c 2 "$music/$song.wav" synth 30 sine 440 vol 0.1; done
mkdir -p "$XDG_CONFIG_HOME/mf_player"
printf '[设置]\r\n循环播放=真\r\n' | iconv -f UTF-8 -t GBK > "$XDG_CONFIG_HOME/mf_player/config.ini"

echo "== no sound server"
xvfb-run -a -s "-noreset -screen 0 1024x768x24" bash -c '
  player=$1 music=$2 shots=$3
  "$player" & pid=$!
  source "$4"
  wait_for_main_window
  sleep 2  # the loader lists the three songs
  take() { shot "button-$1" 24 24 180 104; shot "time-$1" 80 16 246 40; }
  take start
  play_row 1
  sleep 3  # loop play tries each song once
  take after
  same button-start button-after || fail "a song is shown playing with no output"
  same time-start time-after || fail "the clock runs with no output"
  held=$(ls -l /proc/$pid/fd 2>/dev/null | grep -c "$music/" || true)
  [ "$held" = 0 ] || fail "$held song files held open"
  close_and_expect_exit_0
  echo "stopped display, no song file open, exit code 0"
' _ "$player" "$music" "$home" "$lib"

echo "== a sound server that stopped answering"
start_sound_server
kill -STOP "$sound_pid"
trap 'kill -CONT $sound_pid 2>/dev/null; kill $sound_pid 2>/dev/null; wait $sound_pid 2>/dev/null; rm -rf "$home"' EXIT
xvfb-run -a -s "-noreset -screen 0 1024x768x24" bash -c '
  player=$1
  "$player" & pid=$!
  source "$2"
  wait_for_main_window
  sleep 2  # the loader lists the three songs
  play_row 1
  sleep 0.5
  started=$(date +%s%N)
  xdotool mousemove $((X + WIDTH - 18)) $((Y + 16)) click 1
  for _ in $(seq 150); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "still running 15 s after the close click"
  code=0; wait "$pid" || code=$?
  [ $code -eq 0 ] || fail "exit code $code"
  took=$(( ($(date +%s%N) - started) / 1000000 ))
  [ $took -le 8000 ] || fail "the close took $took ms"
  echo "closed $took ms after the click, exit code 0"
' _ "$player" "$lib"
kill -CONT "$sound_pid"
