#!/usr/bin/env bash
# The real program under Xvfb with a temporary home: its window appears with its
# title, and a click on the caption's close button ends it with exit code 0; the
# configuration folder exists afterwards and no file was written into it.
# Usage: player_window.sh PATH_TO_MF_PLAYER
set -euo pipefail
player=$1
here=$(dirname "$0")
. "$here/player_home.sh"
make_player_home
export MF_PLAYER_AUDIO_SINK="fakesink sync=false"

xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  . "$2/player_home.sh"
  "$1" & pid=$!
  wid=$(wait_for_window $pid) || exit 1
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  # The close button lies at the right end of the caption bar.
  xdotool mousemove $((X + WIDTH - 18)) $((Y + 16)) click 1
  for _ in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
  if kill -0 $pid 2>/dev/null; then echo "FAIL: still running after the close click"; kill $pid; exit 1; fi
  set +e; wait $pid; code=$?; set -e
  [ $code -eq 0 ] || { echo "FAIL: exit code $code"; exit 1; }
  echo "window shown and closed, exit code 0"
' _ "$player" "$here"

[ -d "$XDG_CONFIG_HOME/mf_player" ] || { echo "FAIL: no configuration folder"; exit 1; }
if [ -n "$(ls -A "$XDG_CONFIG_HOME/mf_player")" ]; then echo "FAIL: files were written"; exit 1; fi
echo "configuration folder made, nothing written"
