#!/usr/bin/env bash
# Peak and held memory of the player with a large background picture, under Xvfb:
# the player alone, then with an 8192 x 8192 PNG as its configured background.
# Usage: bench/qt/background_memory.sh BUILD_DIR
set -euo pipefail
# Runs itself again inside a virtual X server.
[ -n "${MF_BENCH_IN_XVFB:-}" ] || exec env MF_BENCH_IN_XVFB=1 xvfb-run -a -s "-noreset -screen 0 1280x1024x24" "$0" "$@"
build=${1:-build/release}
player=$build/app/mf_player
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
convert -size 8192x8192 gradient:navy-gold -depth 8 "$work/big.png"

measure() {  # measure LABEL PICTURE
  local home="$work/home"
  rm -rf "$home"; mkdir -p "$home/.config/mf_player" "$home/Music"
  printf '[设置]\r\n背景图片=%s\r\n' "$2" | iconv -f UTF-8 -t GB18030 > "$home/.config/mf_player/config.ini"
  HOME=$home XDG_CONFIG_HOME=$home/.config XDG_RUNTIME_DIR=$work MF_PLAYER_AUDIO_SINK=fakesink "$player" >/dev/null 2>&1 &
  local pid=$!
  sleep 4
  awk -v label="$1" '/VmHWM/ {peak=$2} /VmRSS/ {held=$2} END {printf "%s peak_mb %.1f held_mb %.1f\n", label, peak/1024, held/1024}' /proc/$pid/status
  kill $pid; wait $pid 2>/dev/null || true
}
measure no_picture /nonexistent.png
measure png_8192x8192 "$work/big.png"
