#!/usr/bin/env bash
# Builds the Debian package from a build folder, unpacks it into a scratch
# root with dpkg -x, checks its contents, and runs its tools from there:
# --help, and qzr-camctl search against the packaged qzr-camd on loopback.
# Usage: PackageTest.sh BUILD_DIR
set -euo pipefail
build=$1
scratch=$(mktemp -d /tmp/qzr-package-XXXXXX)
camd_pid=
cleanup() {
  if [ -n "$camd_pid" ]; then
    kill "$camd_pid" 2>/dev/null || true
    wait "$camd_pid" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; fail "cpack"; }
deb=$(ls "$scratch"/out/*.deb)
depends=$(dpkg-deb --field "$deb" Depends)
[[ $depends == *libqt6widgets6* && $depends == *libsodium* ]] || fail "Depends: $depends"
[[ $depends == *fonts-dejavu-core* ]] || fail "no font in Depends: $depends"
[ "$(dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles)" = /etc/qzr/factory.conf ] ||
  fail "factory.conf is no conffile"

root="$scratch/root"
dpkg -x "$deb" "$root"
for file in usr/bin/qzr-setup usr/bin/qzr-camctl usr/bin/qzr-camd etc/qzr/factory.conf \
  usr/share/applications/qzr-setup.desktop usr/share/icons/hicolor/scalable/apps/qzr-setup.svg; do
  [ -e "$root/$file" ] || fail "missing $file"
done
[ ! -e "$root/usr/etc" ] || fail "usr/etc in the package"
desktop-file-validate "$root/usr/share/applications/qzr-setup.desktop" || fail "desktop entry"
libraries=$(ldd "$root/usr/bin/qzr-setup")
[[ $libraries != *"not found"* ]] || fail "qzr-setup misses a library: $libraries"

[[ $("$root/usr/bin/qzr-camctl" --help) == *"Usage: qzr-camctl"* ]] || fail "qzr-camctl --help"
[[ $("$root/usr/bin/qzr-camctl" apply --help) == *"A plan names one camera a row"* ]] ||
  fail "qzr-camctl apply --help"
[[ $("$root/usr/bin/qzr-camd" --help) == *"--factory FILE"* ]] || fail "qzr-camd --help"

# A loopback block of its own, from the process id.
block="127.$((($$ / 250) % 250 + 1)).$(($$ % 250 + 1))"
mkfifo "$scratch/ready"
"$root/usr/bin/qzr-camd" --factory "$root/etc/qzr/factory.conf" --cameras 2 \
  --first-address "$block.20" --discovery-address "$block.1" --state-dir "$scratch" \
  >"$scratch/ready" &
camd_pid=$!
read -r line <"$scratch/ready"
[ "$line" = "qzr-camd: ready" ] || fail "qzr-camd did not start: $line"
found=$(QZR_DISCOVERY="$block.1:8480" "$root/usr/bin/qzr-camctl" search)
expected="02 51 5A 00 00 00  $block.20  255.0.0.0  127.0.0.1  wired  qzr
02 51 5A 00 00 01  $block.21  255.0.0.0  127.0.0.1  wireless  qzr"
[ "$found" = "$expected" ] || fail "search found: $found"
echo "package test passed"
