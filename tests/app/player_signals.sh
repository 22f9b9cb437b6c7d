#!/usr/bin/env bash
# The real program under Xvfb: SIGTERM, SIGINT and SIGHUP (a desktop session sends
# them at log-out) close the player as its close button does: the exit code is 0, a
# song that plays is faded out first (50 steps of at least 10 ms from the start-up
# volume), a modal file dialog that is open does not keep it, and nothing is left in
# the configuration folder. The sound goes through a private sound server, nothing set,
# and the fade is checked as it was heard.
# Usage: player_signals.sh PATH_TO_MF_PLAYER
set -euo pipefail
player=$1
here=$(dirname "$0")
. "$here/window_lib.sh"
make_temporary_home
unset MF_PLAYER_AUDIO_SINK
start_sound_server
sox -n -r 8000 -c 1 "$HOME/Music/song.wav" synth 30 sine 440 vol 0.1
heard=$home/heard.raw signal_at=$home/signal_at
start_recording "$heard"

xvfb-run -a -s "-noreset -screen 0 1024x768x24" bash -c '
  set -u
  . "$2/window_lib.sh"
  heard=$3 signal_at=$4
  now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
  # run SIGNAL WHAT: starts the player; WHAT 1 plays its first song, 2 opens the
  # settings window and its file dialog; sends the signal and prints how long the
  # player took to end after it.
  run() {
    "$1" & pid=$!
    wid=$(wait_for_window $pid) || return 1
    if [ "$3" = 1 ]; then
      # The play button (where the first layout puts it), once the list holds the song.
      sleep 1
      eval "$(xdotool getwindowgeometry --shell "$wid")"
      xdotool mousemove $((X + 191)) $((Y + 146)) click 1
      for _ in $(seq 100); do
        ls -l /proc/$pid/fd 2>/dev/null | grep -q "song.wav" && break
        sleep 0.1
      done
      ls -l /proc/$pid/fd | grep -q "song.wav" || { echo "FAIL: the song did not start" >&2; kill -9 $pid; return 1; }
      sleep 0.5
      echo $(( $(stat -c %s "$heard") / 4 )) > "$signal_at"  # the frame heard at the signal
    elif [ "$3" = 2 ]; then
      # The settings button, then the button that changes the background picture.
      eval "$(xdotool getwindowgeometry --shell "$wid")"
      xdotool mousemove $((X + 180)) $((Y + 434)) click 1
      sleep 1
      swid=$(xdotool search --name "^设置\$" 2>/dev/null | head -n 1) || true
      [ -n "$swid" ] || { echo "FAIL: no settings window" >&2; kill -9 $pid; return 1; }
      eval "$(xdotool getwindowgeometry --shell "$swid")"
      xdotool mousemove $((X + 194)) $((Y + 158)) click 1
      for _ in $(seq 50); do
        xdotool search --name "^选择图片\$" >/dev/null 2>&1 && break
        sleep 0.1
      done
      xdotool search --name "^选择图片\$" >/dev/null 2>&1 || { echo "FAIL: no file dialog" >&2; kill -9 $pid; return 1; }
    fi
    start=$(now_ms)
    kill -s "$2" $pid
    for _ in $(seq 200); do kill -0 $pid 2>/dev/null || break; sleep 0.05; done
    if kill -0 $pid 2>/dev/null; then echo "FAIL: still running after $2" >&2; kill -9 $pid; return 1; fi
    took=$(( $(now_ms) - start ))
    set +e; wait $pid; code=$?; set -e
    [ $code -eq 0 ] || { echo "FAIL: exit code $code after $2" >&2; return 1; }
    echo "$took"
  }
  set -e
  for sig in TERM INT HUP; do
    took=$(run "$1" $sig 0)
    echo "SIG$sig: closed, exit code 0 (${took} ms)"
  done
  took=$(run "$1" TERM 1)
  [ "$took" -ge 500 ] || { echo "FAIL: SIGTERM while playing ended in ${took} ms, without the fade"; exit 1; }
  echo "SIGTERM while playing: faded out and closed, exit code 0 (${took} ms)"
  took=$(run "$1" HUP 2)
  echo "SIGHUP with the file dialog open: closed, exit code 0 (${took} ms)"
' _ "$player" "$here" "$heard" "$signal_at"
sleep 0.3
kill $recorder

# What was heard from the signal on, in windows of 50 ms: the level falls step by step
# to silence over the fade, and stays silent.
at=$(cat "$signal_at") window=2205
before=$(rms "$heard" $((at - 4 * window)) $((4 * window)))
levels=()
for k in $(seq 0 29); do levels+=("$(rms "$heard" $((at + k * window)) $window)"); done
echo "heard before the signal: $before; from it, every 50 ms: ${levels[*]}"
awk -v before="$before" -v levels="${levels[*]}" 'BEGIN {
  n = split(levels, w, " ")
  if (before < 0.005) { print "FAIL: the song was not heard when the signal came"; exit 1 }
  for (k = 1; k <= n && w[k] > 0.00001; k++)
    if (k > 1 && w[k] > w[k - 1] * 1.05 + 0.0001) { print "FAIL: the level rose during the fade"; exit 1 }
  silent_ms = (k - 1) * 50
  if (silent_ms < 400) { print "FAIL: silent " silent_ms " ms after the signal: the fade was cut"; exit 1 }
  if (w[5] > before * 0.9 || w[5] < before * 0.1) { print "FAIL: no step between the level and silence"; exit 1 }
  for (; k <= n; k++) if (w[k] > 0.00001) { print "FAIL: sound after the fade"; exit 1 }
  print "the fade was heard, silent from " silent_ms " ms after the signal on"
}'

leftover=$(ls -A "$XDG_CONFIG_HOME/mf_player")
[ -z "$leftover" ] || { echo "FAIL: left in the configuration folder: $leftover"; exit 1; }
echo "nothing left behind"
