#!/usr/bin/env bash
# The program under Xvfb with openbox, on one simulated (wired) camera of a
# private loopback block:
# - About, then OK, shows the list again where it stood (twice);
# - after the wizard's Restart, the wait dialog stands centred on the page
#   (its title bar counted), and a window stays on screen from the wait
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
  source "$DISPLAY_HELPERS"
  start_cameras --cameras 1 --boot-delay-ms 200
  start_program_under_openbox

  caption="QZR-5500 Series Camera Setup Wizard"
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
  # The wait dialog, centred on the page title bar and all, then a window
  # all the time until the new list.
  deadline=$((SECONDS + 60))
  until [ -n "$(shown_named "QZR-5500")" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "no wait dialog after Restart"
    sleep 0.05
  done
  sleep 0.3
  wait_dialog=$(shown_named "QZR-5500" | head -1)
  page_centre=$(frame_centre "$page")
  dialog_centre=$(frame_centre "$wait_dialog")
  read -r px py <<<"$page_centre"
  read -r dx dy <<<"$dialog_centre"
  ((dx - px <= 2 && px - dx <= 2 && dy - py <= 2 && py - dy <= 2)) ||
    fail "the wait dialog centred at $dialog_centre, the page at $page_centre"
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
