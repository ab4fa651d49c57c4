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
  caption="QZR-5500 Series Camera Setup Wizard"
  openbox >/dev/null 2>&1 &
  # Alt+F4 reaches the program only through a running window manager.
  deadline=$((SECONDS + 60))
  until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
    [ "$SECONDS" -lt "$deadline" ] || { echo "openbox did not start" >&2; exit 1; }
    sleep 0.1
  done
  "$PROGRAM" >"$TMPDIR/program.log" 2>&1 &
  program=$!
  # The one visible window with the caption, once there is exactly one.
  only_window() {
    for _ in $(seq 100); do
      local shown
      shown=$(xdotool search --onlyvisible --name "$caption" 2>/dev/null || true)
      if [ "$(printf "%s" "$shown" | grep -c .)" = 1 ] && [ "$shown" != "${1:-}" ]; then
        echo "$shown"
        return
      fi
      sleep 0.1
    done
    echo "no single window ($shown)" >&2
    return 1
  }
  close_by_window_manager() {
    xdotool windowactivate --sync "$1"
    xdotool key --clearmodifiers alt+F4
  }
  list=$(only_window)
  # About: the window is 600 x 430, its About button at (370, 378) 100 x 32.
  xdotool mousemove --window "$list" 420 394 click 1
  about=$(only_window "$list")
  close_by_window_manager "$about"
  back=$(only_window "$about")
  [ "$back" = "$list" ] || { echo "the list did not come back" >&2; exit 1; }
  kill -0 "$program"
  close_by_window_manager "$list"
  for _ in $(seq 50); do
    kill -0 "$program" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$program" 2>/dev/null; then
    echo "the program still runs without a window" >&2
    kill "$program"
    exit 1
  fi
  wait "$program" || { cat "$TMPDIR/program.log" >&2; exit 1; }
'
