#!/usr/bin/env bash
# The real program as a user hears it: nothing set, its sound through a sound server (a
# private PulseAudio server whose null sink's monitor is recorded in real time). Under
# Xvfb it plays a song whose frequency steps each second, by a double click; pauses and
# plays on with the play/pause button; seeks with a press and release at 70 % of the
# progress slider; and closes. What was heard tells where the song was at each click
# (heard_steps); the progress slider's thumb is read off the screen.
# Usage: player_sound.sh PATH_TO_MF_PLAYER PATH_TO_HEARD_STEPS
set -euo pipefail
player=$1 heard_steps=$2
lib=$(dirname "$0")/window_lib.sh
source "$lib"
make_temporary_home
unset MF_PLAYER_AUDIO_SINK
start_sound_server

expression=$(sed -n 's/.*kToneStepsExpression = "\(.*\)";/\1/p' "$(dirname "$0")/../support/tone_steps.h")
ffmpeg -v error -y -f lavfi -i "aevalsrc=$expression:s=44100:d=10" -ac 2 -f wav "$home/steps.wav"
lame --quiet -b 192 "$home/steps.wav" "$HOME/Music/steps.mp3"
heard=$home/heard.raw
start_recording "$heard"

xvfb-run -a -s "-noreset -screen 0 1024x768x24" bash -c '
  player=$1 heard=$2 marks=$3
  "$player" & pid=$!
  source "$4"
  wait_for_main_window
  sleep 1.5  # the loader lists the song
  mark() { echo "$1 $(( $(stat -c %s "$heard") / 4 ))" >> "$marks"; }
  # The progress slider (window coordinates, below the 31 pixels of the caption): the
  # thumb (12 pixels) runs from x 62 to 170 on the row y 146.
  slider=62 slider_span=108 slider_y=146
  # Where the thumb is, in percent: the middle of what is drawn 4 pixels above the track.
  thumb() {
    import -window root -depth 8 -crop "120x1+$((X + slider - 6))+$((Y + slider_y - 4))" +repage txt:- |
      awk -F"[(,]" -v span=$slider_span '"'"'NR > 1 && $3 + 0 < 200 { s += $1; n++ }
        END { if (n) printf "%d\n", ((s / n) - 6) * 100 / span + 0.5; else print -1 }'"'"'
  }
  button() { xdotool mousemove $((X + 192)) $((Y + slider_y)) click 1; }

  # Each mark is taken just before its click: xdotool takes a while to return.
  mark play
  xdotool mousemove $((X + 120)) $((Y + 31 + 144 + 26 + 15)) click --repeat 2 --delay 80 1
  sleep 3
  mark pause
  button
  sleep 1
  mark thumb_paused; paused=$(thumb); echo "percent_paused $paused" >> "$marks"
  sleep 0.5
  [ "$(thumb)" = "$paused" ] || fail "the progress slider moved while paused"
  mark resume
  button
  sleep 2
  mark seek
  xdotool mousemove $((X + slider + slider_span * 70 / 100)) $((Y + slider_y)) mousedown 1 sleep 0.1 mouseup 1
  sleep 2
  mark thumb_played; echo "percent_played $(thumb)" >> "$marks"
  mark close
  close_and_expect_exit_0
  sleep 1
' _ "$player" "$heard" "$home/marks" "$lib"

kill $recorder
"$heard_steps" "$heard" "$home/marks"
