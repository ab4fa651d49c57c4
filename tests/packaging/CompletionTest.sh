#!/usr/bin/env bash
# The bash completion of qzr-camctl, as bash-completion loads it: the
# subcommands, the options of a subcommand, the values of an option with a
# choice, files after an option that takes a file, and the cameras of a
# search (simulated on loopback) after a command that takes a camera.
# Usage: CompletionTest.sh COMPLETION_SCRIPT QZR_CAMCTL QZR_CAMD FACTORY
set -uo pipefail
script=$1 camctl=$(realpath "$2") camd=$3 factory=$4
scratch=$(mktemp -d /tmp/qzr-completion-XXXXXX)
fail() { echo "FAIL: $*" >&2; exit 1; }
source "$(dirname "$0")/Camd.sh"
cleanup() {
  stop_camd
  rm -rf "$scratch"
}
trap cleanup EXIT

source /usr/share/bash-completion/bash_completion || fail "no bash-completion"
source "$script" || fail "$script"
mkdir "$scratch/bin"
ln -s "$camctl" "$scratch/bin/qzr-camctl"
PATH="$scratch/bin:$PATH"

# The completions of a command line with the cursor at its end, one a line.
completions() {
  COMP_LINE=$1
  COMP_POINT=${#1}
  read -ra COMP_WORDS <<<"$1"
  [[ $1 == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _qzr_camctl qzr-camctl "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sort
}

expect() {
  local line=$1 expected=$2 found
  found=$(completions "$line")
  [ "$found" = "$expected" ] || fail "\"$line\" completes to:
$found
not to:
$expected"
}

expect "qzr-camctl con" "configure"
expect "qzr-camctl " "$(printf '%s\n' apply configure repair search show)"
expect "qzr-camctl search --" "$(printf '%s\n' --csv --help --json)"
expect "qzr-camctl configure --wlan-mode " "$(printf '%s\n' 80211adhoc adhoc infrastructure)"
expect "qzr-camctl configure --wep-format h" "hex"
expect "qzr-camctl repair --password-f" "--password-file"
touch "$scratch/admin.pw" "$scratch/plan.csv"
expect "qzr-camctl apply --password-file $scratch/adm" "$scratch/admin.pw"
expect "qzr-camctl apply $scratch/pl" "$scratch/plan.csv"
expect "qzr-camctl configure --id " ""

block=$(loopback_block)
start_camd "$camd" "$factory" 2 "$block" "$scratch"
export QZR_DISCOVERY="$block.1:8480"
expect "qzr-camctl show " "$(printf '%s\n' 02:51:5A:00:00:00 02:51:5A:00:00:01 "$block.20" "$block.21")"
expect "qzr-camctl configure --id admin $block.2" "$(printf '%s\n' "$block.20" "$block.21")"
echo "completion passed"
