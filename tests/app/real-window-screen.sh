#!/usr/bin/env bash
# The program under Xvfb with openbox on a 1024x768 screen, the list moved to
# the screen's bottom right corner: every page of the wizard's road (a
# wireless camera) and every dialog of the repair road (a camera that does
# not answer at its address), and the about box, lie within the screen.
# Usage: real-window-screen.sh path/to/qzr-setup path/to/qzr-camd factory.conf
# Exits 77 (skipped) where Xvfb, openbox, xdotool or xprop are missing; under
# CI (CI set) it fails instead.
set -euo pipefail
export PROGRAM=$1 CAMD=$2 FACTORY=$3
source "$(dirname "$0")/real-window-setup.sh"
export QZR_DISCOVERY=$BLOCK.1:8480

xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash -c '
  set -euo pipefail
  shopt -s inherit_errexit
  source "$DISPLAY_HELPERS"
  # Camera 0 is wired, camera 1 wireless, camera 2 does not answer at its
  # address; the list shows them in this order.
  start_cameras --cameras 3 --silent 2
  start_program_under_openbox

  caption="QZR-5500 Series Camera Setup Wizard"
  click() { # window x y
    xdotool mousemove --window "$1" "$2" "$3" click 1
  }
  # The next window named $1 other than $2, activated, checked on screen.
  next_window() {
    local id
    id=$(window_named "$1" "$2")
    xdotool windowactivate --sync "$id" >/dev/null 2>&1 || true
    sleep 0.3
    all_within_screen 1024 768 "$3"
    echo "$id"
  }

  list=$(window_named "$caption")
  sleep 0.5
  # The list (600 x 430) as low and as far right as the screen allows.
  xdotool windowmove --sync "$list" 424 338 || true
  sleep 0.3
  all_within_screen 1024 768 "the list"

  # About (at (370, 378)), then OK (at (360, 188) on the 480 x 240 box).
  click "$list" 420 394
  about=$(next_window "$caption" "$list" "the about box")
  click "$about" 410 204
  list=$(next_window "$caption" "$about" "the list after the about box")

  # The wireless camera through the wizard: the account page (Admin ID at
  # (130, 130), Password at (420, 130)), the address page, the wireless page
  # and its summary; Next at (370, 378) on every page.
  # The first row, then the next one by the keyboard.
  click "$list" 100 113
  xdotool key Down
  click "$list" 70 394
  page=$(next_window "$caption" "$list" "the account page")
  click "$page" 200 143
  xdotool type --delay 20 admin
  click "$page" 490 143
  xdotool type --delay 20 admin
  click "$page" 420 394
  page=$(next_window "$caption" "$page" "the address page")
  click "$page" 420 394
  page=$(next_window "$caption" "$page" "the wireless page")
  click "$page" 420 394
  page=$(next_window "$caption" "$page" "the wireless summary")
  # Back page by page, at (260, 378) on every page.
  click "$page" 310 394
  page=$(next_window "$caption" "$page" "back on the wireless page")
  click "$page" 310 394
  page=$(next_window "$caption" "$page" "back on the address page")
  click "$page" 310 394
  page=$(next_window "$caption" "$page" "back on the account page")
  click "$page" 310 394
  list=$(next_window "$caption" "$page" "the list after the wizard")

  # The repair road on the camera that does not answer: the prompt, the
  # login and the change-address dialog, each checked as it opens.
  click "$list" 100 113
  xdotool key Down Down
  click "$list" 70 394
  prompt=$(next_window "QZR-5500 Series Camera" "none" "the repair prompt")
  xdotool key Return
  login=$(next_window "QZR-5500 Series Camera" "$prompt" "the repair login")
  xdotool type --delay 20 admin
  xdotool key Tab
  xdotool type --delay 20 admin
  xdotool key Tab Return
  next_window "QZR-5500 Series Camera" "$login" "the change-address dialog" >/dev/null
  kill -0 "$program" || fail "the program ended"
'
