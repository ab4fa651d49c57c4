#!/usr/bin/env bash
# The program under Xvfb with openbox, on two simulated cameras of a private
# loopback block, neither of which answers at its address:
# - a click on the picture surface, press and release at once, starts no
#   window-manager move: the window stays when the pointer moves on;
# - a press moved with the button down still drags the window;
# - the repair prompt stays above the list when the list is clicked.
# Usage: real-window-drag.sh path/to/qzr-setup path/to/qzr-camd factory.conf
# Exits 77 (skipped) where Xvfb, openbox, xdotool or xprop are missing; under
# CI (CI set) it fails instead.
set -euo pipefail
export PROGRAM=$1 CAMD=$2 FACTORY=$3
source "$(dirname "$0")/real-window-setup.sh"
export QZR_DISCOVERY=$BLOCK.1:8480

xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" bash -c '
  set -euo pipefail
  source "$DISPLAY_HELPERS"
  start_cameras --cameras 2 --silent 0 --silent 1
  start_program_under_openbox

  list=$(window_named "QZR-5500 Series Camera Setup Wizard")
  xdotool windowactivate --sync "$list"
  start=$(position "$list")

  # A click on the heading of the picture, released at once.
  xdotool mousemove --window "$list" 300 40 mousedown 1 mouseup 1
  # The pointer moves on for a while, with the button up: a move started
  # after the release would have the window follow it.
  for _ in $(seq 20); do
    xdotool mousemove_relative -- 15 10
    sleep 0.1
    [ "$(position "$list")" = "$start" ] || fail "the window followed the pointer after a click"
  done

  # A real drag still moves it.
  xdotool mousemove --window "$list" 300 40 mousedown 1
  for _ in $(seq 10); do
    xdotool mousemove_relative -- 10 6
    sleep 0.05
  done
  xdotool mouseup 1
  moved=
  deadline=$((SECONDS + 30))
  while [ "$SECONDS" -lt "$deadline" ]; do
    x=$(position "$list"); x=${x%,*}
    if [ $((x - ${start%,*})) -ge 50 ]; then moved=yes; break; fi
    sleep 0.1
  done
  [ -n "$moved" ] || fail "a drag did not move the window: $start to $(position "$list")"

  # Wizard on a camera that does not answer at its address: the prompt. The
  # list is 600 x 430; its rows from (20, 90) on; Wizard at (20, 378), 100 x 32.
  xdotool mousemove --window "$list" 100 125 click 1
  xdotool mousemove --window "$list" 70 394 click 1
  prompt=$(window_named "QZR-5500 Series Camera")
  # The list clicked meanwhile: the prompt stays above it.
  xdotool mousemove --window "$list" 100 145 click 1
  xdotool mousemove --window "$list" 300 300 click 1
  for _ in $(seq 20); do
    stacking=$(xprop -root _NET_CLIENT_LIST_STACKING | sed "s/.*# //; s/,//g")
    above=$(for id in $stacking; do printf "%d\n" "$id"; done | grep -x -e "$list" -e "$prompt" |
      tail -n 1)
    [ "$above" = "$prompt" ] || fail "the prompt went behind the list"
    sleep 0.05
  done
  kill -0 "$program" || fail "the program ended"
'
