#!/usr/bin/env bash
# The real program under Xvfb plays from a Music folder with lyric files in two
# encodings and a song deleted after it was listed. Checked on screen, by comparing
# parts of the window:
# - the missing song leaves the play picture and "00:00/00:00" as they were;
# - a song with a UTF-8 lyric file (LF line ends) shows the same lyric lines, pixel
#   for pixel, as a song whose lyric file holds them in GBK with CR LF.
# Usage: player_songs.sh PATH_TO_MF_PLAYER
set -euo pipefail
player=$1
lib=$(dirname "$0")/window_lib.sh
source "$lib"
make_temporary_home
unset MF_PLAYER_AUDIO_SINK
start_sound_server

music=$HOME/Music
for song in a b c; do sox -q -n -r 22050 -c 2 "$music/$song.wav" synth 30 sine 440 vol 0.1; done
printf '[00:00]第一行歌词\n[00:01]第二行\n' > "$music/a.lrc"
printf '[00:00]第一行歌词\r\n[00:01]第二行\r\n' | iconv -f UTF-8 -t GBK > "$music/b.lrc"

xvfb-run -a -s "-noreset -screen 0 1024x768x24" bash -c '
  player=$1 music=$2 shots=$3
  "$player" & pid=$!
  source "$4"
  wait_for_main_window
  sleep 2  # the loader lists the three songs
  # The lyric labels, the play/pause button and the time label.
  take() {
    shot "lyrics-$1" 310 34 26 64
    shot "button-$1" 24 24 180 104
    shot "time-$1" 80 16 246 40
  }

  take start
  rm "$music/c.wav"
  play_row 3
  sleep 1.5
  take missing
  same button-start button-missing || fail "the missing song shows the pause picture"
  same time-start time-missing || fail "the missing song shows a running clock"

  play_row 1
  sleep 2.5  # line 2 (at 1 s) is shown from about 1.2 s on
  take utf8
  same button-start button-utf8 && fail "a song that plays shows the play picture"
  same time-start time-utf8 && fail "a song that plays shows no time"
  same lyrics-start lyrics-utf8 && fail "no lyrics shown for the UTF-8 lyric file"

  play_row 2
  sleep 2.5  # line 2 (at 1 s) is shown from about 1.2 s on
  take gbk
  same lyrics-utf8 lyrics-gbk || fail "the UTF-8 lyric lines differ from the same lines in GBK"

  close_and_expect_exit_0
  echo "missing song stopped, UTF-8 lyrics shown as GBK ones, exit code 0"
' _ "$player" "$music" "$home" "$lib"
