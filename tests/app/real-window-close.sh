#!/usr/bin/env bash
# The program under Xvfb with openbox: the about box closed through the window
# manager (Alt+F4) leaves the camera list; the list closed the same way ends
# the program. Usage: real-window-close.sh path/to/qzr-setup
# Exits 77 (skipped) where Xvfb, openbox, xdotool or xprop are missing; under
# CI (CI set) it fails instead, so that a missing tool is never passed over
# unseen.
set -euo pipefail
program=$1
source "$(dirname "$0")/real-window-setup.sh"
# Searches a loopback port where no camera answers: the list stays empty.
export QZR_DISCOVERY=127.0.0.1:9
export PROGRAM=$program

xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" bash -c '
  set -euo pipefail
  source "$DISPLAY_HELPERS"
  # Alt+F4 reaches the program only through a running window manager.
  start_program_under_openbox
  caption="QZR-5500 Series Camera Setup Wizard"
  close_by_window_manager() {
    xdotool windowactivate --sync "$1"
    xdotool key --clearmodifiers alt+F4
  }
  list=$(window_named "$caption")
  # About: the window is 600 x 430, its About button at (370, 378) 100 x 32.
  xdotool mousemove --window "$list" 420 394 click 1
  about=$(window_named "$caption" "$list")
  close_by_window_manager "$about"
  back=$(window_named "$caption" "$about")
  [ "$back" = "$list" ] || fail "the list did not come back"
  kill -0 "$program"
  close_by_window_manager "$list"
  for _ in $(seq 50); do
    kill -0 "$program" 2>/dev/null || break
    sleep 0.1
  done
  ! kill -0 "$program" 2>/dev/null || fail "the program still runs without a window"
  wait "$program" || fail "the program failed"
'
