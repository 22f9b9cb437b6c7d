# Shared steps of the end-to-end scripts. Sourced by the script itself for the
# temporary home, and inside the Xvfb session, after the player was started as $pid,
# for the window.

# A temporary home with an empty Music folder, removed at exit; sets home.
make_temporary_home() {
  home=$(mktemp -d)
  trap 'rm -rf "$home"' EXIT
  export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_RUNTIME_DIR=$home/run
  mkdir -p "$HOME/Music" "$XDG_CONFIG_HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
  unset QT_QPA_PLATFORM XDG_MUSIC_DIR
}

# A private sound server for the temporary home (tests/support/private-pulseaudio): the
# program finds it through XDG_RUNTIME_DIR as it would find the user's. Sets sound_pid;
# stopped and removed at exit with the home. Fails when it does not answer within 15 s.
start_sound_server() {
  "$(dirname "${BASH_SOURCE[0]}")/../support/private-pulseaudio" "$XDG_RUNTIME_DIR" > "$home/sound.log" 2>&1 &
  sound_pid=$!
  trap 'kill $sound_pid 2>/dev/null; wait $sound_pid 2>/dev/null; rm -rf "$home"' EXIT
  for _ in $(seq 150); do
    pactl info > /dev/null 2>&1 && return 0
    kill -0 $sound_pid 2>/dev/null || break
    sleep 0.1
  done
  echo "FAIL: the PulseAudio server did not start (packages pulseaudio, pulseaudio-utils):"
  cat "$home/sound.log"
  exit 1
}

# start_recording FILE: records the server's output as raw 44.1 kHz 16-bit stereo into
# FILE, in real time, from when sound flows on; sets recorder (its process id).
start_recording() {
  parec -d out.monitor --raw --format=s16le --rate=44100 --channels=2 --latency-msec=5 > "$1" &
  recorder=$!
  for _ in $(seq 100); do [ -s "$1" ] && break; sleep 0.1; done
}

# rms FILE FROM COUNT: the RMS level of frames [FROM, FROM + COUNT) of a recording.
rms() {
  sox -t raw -r 44100 -e signed -b 16 -c 2 "$1" -n trim "$2s" "$3s" stat 2>&1 | awk '/^RMS +amplitude/ { print $3 }'
}

fail() { echo "FAIL: $*"; kill "$pid" 2>/dev/null; exit 1; }

# wait_for_window PID: prints the id of the player's main window once it is shown;
# fails (and kills the player) when it does not come within 15 s.
wait_for_window() {
  local id=
  for _ in $(seq 150); do
    id=$(xdotool search --name "^沐风音乐播放器\$" 2>/dev/null | head -n 1) || true
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  echo "FAIL: no window titled 沐风音乐播放器" >&2
  kill -9 "$1"
  return 1
}

# Waits for the main window; sets wid and the window's X, Y, WIDTH and HEIGHT.
wait_for_main_window() {
  wid=$(wait_for_window "$pid") || exit 1
  eval "$(xdotool getwindowgeometry --shell "$wid")"
}

# Places in the main window are given below the 31 pixels of the skin's caption.
top=31

# shot NAME WIDTH HEIGHT LEFT TOP: a picture of that part of the main window, saved as
# $shots/NAME.png.
shot() {
  import -window root -crop "$2x$3+$((X + $4))+$((Y + top + $5))" +repage "$shots/$1.png"
}

# same A B: the pictures A and B are the same, pixel for pixel.
same() { [ "$(compare -metric AE "$shots/$1.png" "$shots/$2.png" null: 2>&1)" = 0 ]; }

# play_row N: double-clicks row N of the playlist.
play_row() {
  xdotool mousemove $((X + 120)) $((Y + top + 144 + 26 + 30 * ($1 - 1) + 15)) click --repeat 2 --delay 80 1
}

# Clicks the close button at the right end of the caption bar; the program must end
# with exit code 0.
close_and_expect_exit_0() {
  xdotool mousemove $((X + WIDTH - 18)) $((Y + 16)) click 1
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "still running after the close click"
  code=0; wait "$pid" || code=$?
  [ $code -eq 0 ] || fail "exit code $code"
}
