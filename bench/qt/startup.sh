#!/usr/bin/env bash
# Start-up to the first painted frame: the program against a bare Qt window, each
# started N times in turn under Xvfb (median wall time of the whole process), then
# 10,000 rows (one refresh, and a refresh per row) and a full repaint in the program. Usage: bench/qt/startup.sh BUILD_DIR [N]
set -euo pipefail
build=${1:-build/release}
n=${2:-15}
probe=$build/bench/qt/mf_startup_probe
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
chmod 700 "$XDG_RUNTIME_DIR"
export HOME=$(mktemp -d)

run() {
  xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    probe=$1; n=$2
    median() { sort -n | awk "{a[NR]=\$1} END {print a[int((NR+1)/2)]}"; }
    for mode in bare player; do "$probe" $mode >/dev/null 2>&1 || true; done  # warm the caches
    : > /tmp/mf_bare.$$; : > /tmp/mf_player.$$
    for i in $(seq "$n"); do
      for mode in bare player; do
        s=$(date +%s%N); "$probe" $mode >/dev/null 2>&1; e=$(date +%s%N)
        echo $(( (e - s) / 1000 )) >> /tmp/mf_$mode.$$
      done
    done
    bare=$(median < /tmp/mf_bare.$$); player=$(median < /tmp/mf_player.$$)
    rm -f /tmp/mf_bare.$$ /tmp/mf_player.$$
    echo "first_frame_bare_ms $(awk "BEGIN {printf \"%.1f\", $bare / 1000}")"
    echo "first_frame_player_ms $(awk "BEGIN {printf \"%.1f\", $player / 1000}")"
    echo "ratio $(awk "BEGIN {printf \"%.2f\", $player / $bare}")"
    "$probe" rows 2>/dev/null
    "$probe" rows_each 2>/dev/null | head -n 2
  ' _ "$probe" "$n"
}
run
