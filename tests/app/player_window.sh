#!/usr/bin/env bash
# The real program under Xvfb with a temporary home: its window appears with its
# title, and a click on the caption's close button ends it with exit code 0; the
# configuration folder exists afterwards and no file was written into it.
# Usage: player_window.sh PATH_TO_MF_PLAYER
set -euo pipefail
player=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_RUNTIME_DIR=$home/run
mkdir -p "$HOME/Music" "$XDG_CONFIG_HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
export MF_PLAYER_AUDIO_SINK="fakesink sync=false"

xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  "$1" & pid=$!
  wid=
  for _ in $(seq 150); do
    wid=$(xdotool search --name "^沐风音乐播放器\$" 2>/dev/null | head -n 1) || true
    [ -n "$wid" ] && break
    sleep 0.1
  done
  if [ -z "$wid" ]; then echo "FAIL: no window titled 沐风音乐播放器"; kill $pid; exit 1; fi
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  # The close button lies at the right end of the caption bar.
  xdotool mousemove $((X + WIDTH - 18)) $((Y + 16)) click 1
  for _ in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
  if kill -0 $pid 2>/dev/null; then echo "FAIL: still running after the close click"; kill $pid; exit 1; fi
  set +e; wait $pid; code=$?; set -e
  [ $code -eq 0 ] || { echo "FAIL: exit code $code"; exit 1; }
  echo "window shown and closed, exit code 0"
' _ "$player"

[ -d "$XDG_CONFIG_HOME/mf_player" ] || { echo "FAIL: no configuration folder"; exit 1; }
if [ -n "$(ls -A "$XDG_CONFIG_HOME/mf_player")" ]; then echo "FAIL: files were written"; exit 1; fi
echo "configuration folder made, nothing written"
