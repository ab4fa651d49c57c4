#!/usr/bin/env bash
# Builds the Debian package from a build folder, has lintian check it when
# asked (no error, no warning), unpacks it into a scratch root with dpkg -x, checks its
# contents and metadata, and runs its tools from there: --help, --version,
# and qzr-camctl search against the packaged qzr-camd on loopback.
# Usage: PackageTest.sh BUILD_DIR [lintian]  (lintian: run lintian too)
set -euo pipefail
build=$1
lintian=${2:-}
scratch=$(mktemp -d /tmp/qzr-package-XXXXXX)
fail() { echo "FAIL: $*" >&2; exit 1; }
source "$(dirname "$0")/Camd.sh"
cleanup() {
  stop_camd
  rm -rf "$scratch"
}
trap cleanup EXIT

cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; fail "cpack"; }
deb=$(ls "$scratch"/out/*.deb)
depends=$(dpkg-deb --field "$deb" Depends)
[[ $depends == *libqt6widgets6* && $depends == *libsodium* ]] || fail "Depends: $depends"
[[ $depends == *fonts-dejavu-core* ]] || fail "no font in Depends: $depends"
[ "$(dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles)" = /etc/qzr/factory.conf ] ||
  fail "factory.conf is no conffile"

# Every tag lintian gives is shown; an error or a warning fails.
if [ "$lintian" = lintian ]; then
  lintian --fail-on error,warning "$deb" || fail "lintian"
fi

root="$scratch/root"
dpkg -x "$deb" "$root"
completions=$(pkg-config --variable=completionsdir bash-completion)
for file in usr/bin/qzr-setup usr/bin/qzr-camctl usr/bin/qzr-camd etc/qzr/factory.conf \
  usr/share/applications/qzr-setup.desktop usr/share/icons/hicolor/scalable/apps/qzr-setup.svg \
  usr/share/metainfo/org.example.qzr_setup.metainfo.xml usr/share/doc/qzr-setup/copyright \
  usr/share/doc/qzr-setup/changelog.gz usr/share/man/man1/qzr-setup.1.gz \
  usr/share/man/man1/qzr-camctl.1.gz usr/share/man/man8/qzr-camd.8.gz \
  "${completions#/}/qzr-camctl"; do
  [ -e "$root/$file" ] || fail "missing $file"
done
[ ! -e "$root/usr/etc" ] || fail "usr/etc in the package"
desktop-file-validate "$root/usr/share/applications/qzr-setup.desktop" || fail "desktop entry"
appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/org.example.qzr_setup.metainfo.xml" ||
  fail "AppStream metadata"
for program in qzr-setup qzr-camctl qzr-camd; do
  [ "$("$root/usr/bin/$program" --version)" = "$program $(dpkg-deb --field "$deb" Version)" ] ||
    fail "$program --version"
done
libraries=$(ldd "$root/usr/bin/qzr-setup")
[[ $libraries != *"not found"* ]] || fail "qzr-setup misses a library: $libraries"

[[ $("$root/usr/bin/qzr-camctl" --help) == *"Usage: qzr-camctl"* ]] || fail "qzr-camctl --help"
[[ $("$root/usr/bin/qzr-camctl" apply --help) == *"A plan names one camera a row"* ]] ||
  fail "qzr-camctl apply --help"
[[ $("$root/usr/bin/qzr-camd" --help) == *"--factory FILE"* ]] || fail "qzr-camd --help"

block=$(loopback_block)
start_camd "$root/usr/bin/qzr-camd" "$root/etc/qzr/factory.conf" 2 "$block" "$scratch"
found=$(QZR_DISCOVERY="$block.1:8480" "$root/usr/bin/qzr-camctl" search)
expected="02 51 5A 00 00 00  $block.20  255.0.0.0  127.0.0.1  wired  qzr
02 51 5A 00 00 01  $block.21  255.0.0.0  127.0.0.1  wireless  qzr"
[ "$found" = "$expected" ] || fail "search found: $found"
echo "package test passed"
