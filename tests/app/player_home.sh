# Sourced by the end-to-end scripts: a temporary home for the real program (removed on
# exit), and waiting for its window.

# Makes the home and points HOME, the configuration folder and the runtime folder at it.
make_player_home() {
  home=$(mktemp -d)
  trap 'rm -rf "$home"' EXIT
  export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_RUNTIME_DIR=$home/run
  mkdir -p "$HOME/Music" "$XDG_CONFIG_HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
  unset QT_QPA_PLATFORM
}

# wait_for_window PID: prints the id of the player's main window once it is shown;
# fails (and kills the player) when it does not come within 15 s.
wait_for_window() {
  local wid=
  for _ in $(seq 150); do
    wid=$(xdotool search --name "^沐风音乐播放器\$" 2>/dev/null | head -n 1) || true
    [ -n "$wid" ] && { echo "$wid"; return 0; }
    sleep 0.1
  done
  echo "FAIL: no window titled 沐风音乐播放器" >&2
  kill -9 "$1"
  return 1
}
