# Sourced inside the virtual display by the real-window tests: starting the
# simulated cameras, the window manager and the program, and finding windows.
# Everything started is stopped on exit; a failure prints the windows shown
# and the program's output. PROGRAM, CAMD, FACTORY and BLOCK come from the
# test (see real-window-setup.sh).
camd=
program=
stop_started() {
  for pid in $program $camd; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
}
trap stop_started EXIT

fail() {
  echo "FAIL: $*" >&2
  echo "windows shown:" >&2
  for id in $(xdotool search --onlyvisible --name . 2>/dev/null); do
    echo "  $(xdotool getwindowname "$id" 2>/dev/null) $(xdotool getwindowgeometry "$id" |
      tr "\n" " ")" >&2
  done
  cat "$TMPDIR/program.log" >&2 2>/dev/null || true
  exit 1
}

# Starts qzr-camd on the test's block with the options given, and waits until
# it is ready.
start_cameras() {
  mkfifo "$TMPDIR/ready"
  "$CAMD" --factory "$FACTORY" --first-address "$BLOCK.20" --discovery-address "$BLOCK.1" \
    --state-dir "$TMPDIR" "$@" >"$TMPDIR/ready" &
  camd=$!
  local line
  read -r line <"$TMPDIR/ready"
  [ "$line" = "qzr-camd: ready" ] || fail "qzr-camd did not start: $line"
}

# Starts openbox, then the program: the window manager first, as it places,
# moves, stacks and closes the windows.
start_program_under_openbox() {
  openbox >/dev/null 2>&1 &
  local deadline=$((SECONDS + 60))
  until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "openbox did not start"
    sleep 0.1
  done
  "$PROGRAM" >"$TMPDIR/program.log" 2>&1 &
  program=$!
}

# The visible windows whose caption is exactly $1, one a line.
shown_named() {
  xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true
}

# The one visible window named $1 other than $2, waited for with a generous
# deadline (the machine may be busy).
window_named() {
  local deadline=$((SECONDS + 60)) shown
  while [ "$SECONDS" -lt "$deadline" ]; do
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

# The left, right, top and bottom widths of the window manager's frame
# around window $1 (0 0 0 0 without one).
frame_extents() {
  local extents
  extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n "s/.* = //p" | tr -d ,)
  echo "${extents:-0 0 0 0}"
}

# Where window $1 stands on the screen, without its frame: "x y width
# height".
client_geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
    /^ *Width:/ {w = $NF} /^ *Height:/ {h = $NF} END {print x, y, w, h}'
}

# The centre "x y" of window $1 with its frame.
frame_centre() {
  local left right top bottom x y w h
  read -r left right top bottom <<<"$(frame_extents "$1")"
  read -r x y w h <<<"$(client_geometry "$1")"
  echo "$(((x - left + x + w + right) / 2)) $(((y - top + y + h + bottom) / 2))"
}

# Fails unless every visible window of the program, its window manager's
# frame included, lies within the screen of $1 x $2 pixels; $3 names the
# step for the failure.
all_within_screen() {
  local id x y w h left right top bottom
  for id in $(xdotool search --onlyvisible --pid "$program" 2>/dev/null); do
    read -r x y w h <<<"$(client_geometry "$id")"
    read -r left right top bottom <<<"$(frame_extents "$id")"
    if ((x - left < 0 || y - top < 0 || x + w + right > $1 || y + h + bottom > $2)); then
      fail "$3: the window \"$(xdotool getwindowname "$id")\" at $x,$y ${w}x$h (frame" \
        "$left $right $top $bottom) lies partly off the $1x$2 screen"
    fi
  done
}
