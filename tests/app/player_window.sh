#!/usr/bin/env bash
# The real program under Xvfb with a temporary home: its window appears with its
# title, and a click on the caption's close button ends it with exit code 0; the
# configuration folder exists afterwards and no file was written into it.
# Usage: player_window.sh PATH_TO_MF_PLAYER
set -euo pipefail
player=$1
lib=$(dirname "$0")/window_lib.sh
source "$lib"
make_temporary_home
unset MF_PLAYER_AUDIO_SINK
start_sound_server

xvfb-run -a -s "-noreset -screen 0 1024x768x24" bash -c '
  "$1" & pid=$!
  source "$2"
  wait_for_main_window
  close_and_expect_exit_0
  echo "window shown and closed, exit code 0"
' _ "$player" "$lib"

[ -d "$XDG_CONFIG_HOME/mf_player" ] || { echo "FAIL: no configuration folder"; exit 1; }
if [ -n "$(ls -A "$XDG_CONFIG_HOME/mf_player")" ]; then echo "FAIL: files were written"; exit 1; fi
echo "configuration folder made, nothing written"
