#!/usr/bin/env bash
# The program under Xvfb with openbox, on one simulated (wired) camera of a
# private loopback block:
# - About, then OK, shows the list again where it stood (twice);
# - after the wizard's Restart, a window stays on screen from the wait
#   dialog to the new list: the list is shown while it searches.
# Usage: real-window-place.sh path/to/qzr-setup path/to/qzr-camd factory.conf
# Exits 77 (skipped) where Xvfb, openbox, xdotool or xprop are missing; under
# CI (CI set) it fails instead.
set -euo pipefail
export PROGRAM=$1 CAMD=$2 FACTORY=$3
source "$(dirname "$0")/real-window-setup.sh"
export QZR_DISCOVERY=$BLOCK.1:8480

xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" bash -c '
  set -euo pipefail
  camd=; program=
  cleanup() {
    for pid in $program $camd; do
      kill "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    done
  }
  trap cleanup EXIT
  fail() {
    echo "FAIL: $*" >&2
    echo "windows shown:" >&2
    for id in $(xdotool search --onlyvisible --name . 2>/dev/null); do
      echo "  $(xdotool getwindowname "$id" 2>/dev/null) $(xdotool getwindowgeometry "$id" |
        tr "\n" " ")" >&2
    done
    cat "$TMPDIR/program.log" >&2 || true
    exit 1
  }
  mkfifo "$TMPDIR/ready"
  "$CAMD" --factory "$FACTORY" --cameras 1 --first-address "$BLOCK.20" \
    --discovery-address "$BLOCK.1" --state-dir "$TMPDIR" --boot-delay-ms 200 >"$TMPDIR/ready" &
  camd=$!
  read -r line <"$TMPDIR/ready"
  [ "$line" = "qzr-camd: ready" ] || fail "qzr-camd did not start: $line"
  openbox >/dev/null 2>&1 &
  deadline=$((SECONDS + 60))
  until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "openbox did not start"
    sleep 0.1
  done
  "$PROGRAM" >"$TMPDIR/program.log" 2>&1 &
  program=$!

  caption="QZR-5500 Series Camera Setup Wizard"
  # The visible windows whose caption is exactly $1, one a line.
  shown_named() {
    xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true
  }
  # The one visible window named $1 other than $2, waited for.
  window_named() {
    local deadline=$((SECONDS + 60))
    while [ "$SECONDS" -lt "$deadline" ]; do
      local shown
      shown=$(shown_named "$1" | grep -v -x -e "${2:-none}" || true)
      if [ "$(printf "%s" "$shown" | grep -c .)" = 1 ]; then
        echo "$shown"
        return
      fi
      sleep 0.1
    done
    fail "no single window \"$1\""
  }
  position() {
    xdotool getwindowgeometry "$1" | sed -n "s/.*Position: \([0-9-]*,[0-9-]*\).*/\1/p"
  }
  click() { # window x y
    xdotool mousemove --window "$1" "$2" "$3" click 1
  }

  list=$(window_named "$caption")
  xdotool windowactivate --sync "$list"
  sleep 0.5
  start=$(position "$list")

  # About, then OK (the list is 600 x 430, About at (370, 378); the about box
  # 480 x 240, OK at (360, 188)), twice.
  for round in 1 2; do
    click "$list" 420 394
    about=$(window_named "$caption" "$list")
    xdotool windowactivate --sync "$about" || true
    click "$about" 410 204
    list=$(window_named "$caption" "$about")
    sleep 0.5
    [ "$(position "$list")" = "$start" ] ||
      fail "round $round: the list stood at $start and came back at $(position "$list")"
  done

  # The camera (the only row) through the wizard: the account page
  # (600 x 430: Admin ID at (130, 130), Password at (420, 130), Next at (370,
  # 378)), the address page as it is, then Restart on the summary (at (480,
  # 378)).
  click "$list" 100 125
  click "$list" 70 394
  page=$(window_named "$caption" "$list")
  xdotool windowactivate --sync "$page" || true
  click "$page" 200 143
  xdotool type --delay 20 admin
  click "$page" 490 143
  xdotool type --delay 20 admin
  click "$page" 420 394
  page=$(window_named "$caption" "$page")
  sleep 0.5
  click "$page" 420 394
  page=$(window_named "$caption" "$page")
  sleep 0.5
  click "$page" 530 394
  # The wait dialog, then a window all the time until the new list.
  deadline=$((SECONDS + 60))
  until [ -n "$(shown_named "QZR-5500")" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "no wait dialog after Restart"
    sleep 0.05
  done
  deadline=$((SECONDS + 60))
  empty=0
  while [ -n "$(shown_named "QZR-5500")" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the wait did not end"
    sleep 0.05
  done
  # Every look from here on finds a window, until the list has its rows.
  for _ in $(seq 40); do
    if [ -z "$(shown_named "$caption")" ]; then
      empty=$((empty + 1))
      [ "$empty" -lt 3 ] || fail "no window on screen after the wait"
    else
      empty=0
    fi
    sleep 0.03
  done
  kill -0 "$program" || fail "the program ended"
'
