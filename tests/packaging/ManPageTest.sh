#!/usr/bin/env bash
# Manual pages: each renders through man with groff's warnings on and none
# given, and tells every option of its program's --help (and of each
# subcommand's), every subcommand, the sections an installer looks for, the
# discovery variables, the pins and the factory settings.
# Usage: ManPageTest.sh PROGRAM PAGE [PROGRAM PAGE]...
set -euo pipefail
fail() { echo "FAIL: $*" >&2; exit 1; }
export LC_ALL=C.UTF-8 MANWIDTH=80

# The subcommands a program's help lists under "Subcommands:".
subcommands() {
  "$1" --help | sed -n '/^Subcommands:/,/^$/s/^  \([a-z][a-z-]*\) .*/\1/p'
}

check_page() {
  local program=$1 page=$2
  [ -f "$page" ] || fail "no manual page $page"
  local warnings text
  warnings=$(man --warnings=w -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$page: $warnings"
  # Plain text, with no emboldening overstrikes and hyphens as typed.
  text=$(man -E ascii -l "$page" 2>/dev/null | col -b)
  local section
  for section in NAME SYNOPSIS DESCRIPTION ENVIRONMENT FILES "EXIT STATUS" EXAMPLES; do
    grep -qx "$section" <<<"$text" || fail "$page has no $section"
  done
  local name option
  for name in QZR_DISCOVERY QZR_ONVIF_DISCOVERY onvif-pins /etc/qzr/factory.conf; do
    [[ $text == *"$name"* ]] || fail "$page does not tell $name"
  done
  local helps
  helps=$("$program" --help)
  for name in $(subcommands "$program"); do
    [[ $text == *"${program##*/} $name"* ]] || fail "$page does not tell the command $name"
    helps+=$'\n'$("$program" "$name" --help)
  done
  for option in $(grep -o -- '--[a-z][a-z0-9-]*' <<<"$helps" | sort -u); do
    [[ $text == *"$option"* ]] || fail "$page does not tell $option"
  done
}

while [ $# -ge 2 ]; do
  check_page "$1" "$2"
  shift 2
done
echo "manual pages passed"
