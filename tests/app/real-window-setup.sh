# Sourced by the real-window tests. Checks the tools they need: where one is
# missing the test is skipped (exit 77), or fails under CI (CI set), so that a
# missing tool is never passed over unseen. Then gives the program a scratch
# home and a private runtime folder, removed on exit, and a loopback block of
# its own from the process id (BLOCK). Inside the virtual display, the test
# sources DISPLAY_HELPERS (real-window-display.sh).
for tool in xvfb-run openbox xdotool xprop; do
  if ! command -v "$tool" >/dev/null; then
    if [[ -n ${CI:-} && $CI != false ]]; then
      echo "cannot run under CI: $tool is not installed"
      exit 1
    fi
    echo "skipped: $tool is not installed"
    exit 77
  fi
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -m 700 "$scratch/xdg"
export HOME=$scratch TMPDIR=$scratch XDG_RUNTIME_DIR=$scratch/xdg
# Under the sanitizers, the desktop's D-Bus library keeps one buffer to the
# end: not the program's leak.
printf 'leak:libdbus-1.so\n' >"$scratch/lsan.supp"
export LSAN_OPTIONS=suppressions=$scratch/lsan.supp
export BLOCK="127.$((($$ / 250) % 250 + 1)).$(($$ % 250 + 1))"
export DISPLAY_HELPERS
DISPLAY_HELPERS="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/real-window-display.sh"
