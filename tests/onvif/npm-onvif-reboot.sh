#!/usr/bin/env bash
# npm onvif (0.8.3), the most used JavaScript ONVIF client, reboots a camera
# simulated by qzr-camd: it posts SystemReboot to the DeviceIO service's
# address that the camera advertises. Loopback only.
# Usage: npm-onvif-reboot.sh path/to/qzr-camd path/to/factory.conf build-folder
# Installs the client with npm into build-folder/npm-onvif once; exits 77
# (skipped) with the reason where node or npm is missing or the registry
# cannot be reached.
set -euo pipefail
camd=$1
factory=$2
work=$3/npm-onvif
skip() {
  echo "skipped: $1"
  exit 77
}
command -v node >/dev/null || skip "node is not installed"
command -v npm >/dev/null || skip "npm is not installed"
if [[ ! -f $work/node_modules/onvif/package.json ]]; then
  mkdir -p "$work"
  if ! timeout 180 npm install --prefix "$work" --no-audit --no-fund --no-save onvif@0.8.3 \
    >"$work/install.log" 2>&1; then
    skip "npm could not install onvif@0.8.3: $(tail -n 1 "$work/install.log")"
  fi
fi

scratch=$(mktemp -d)
camd_pid=
cleanup() {
  [[ -n $camd_pid ]] && kill "$camd_pid" 2>/dev/null && wait "$camd_pid" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

# A loopback address and port of this run's own.
address=127.$((RANDOM % 200 + 30)).$((RANDOM % 250)).20
port=$((20000 + RANDOM % 20000))
"$camd" --factory "$factory" --onvif-only --first-address "$address" --onvif-port "$port" \
  --onvif-https-port 0 --onvif-discovery-port 0 --boot-delay-ms 1500 >"$scratch/camd.log" 2>&1 &
camd_pid=$!
for _ in $(seq 100); do
  grep -q "qzr-camd: ready" "$scratch/camd.log" && break
  kill -0 "$camd_pid" 2>/dev/null || { cat "$scratch/camd.log"; exit 1; }
  sleep 0.1
done
grep -q "qzr-camd: ready" "$scratch/camd.log" || { echo "qzr-camd did not start"; exit 1; }

answers() { timeout 1 bash -c "exec 3<>/dev/tcp/$address/$port" 2>/dev/null; }

cat >"$scratch/reboot.js" <<'JS'
const { Cam } = require(process.env.ONVIF_MODULE);
new Cam({ hostname: process.env.CAMERA, port: Number(process.env.PORT), username: 'admin',
          password: 'admin', timeout: 5000 }, function (error) {
  if (error) {
    console.error('connect: ' + error.message);
    process.exit(1);
  }
  this.systemReboot(function (error, message) {
    if (error) {
      console.error('systemReboot: ' + error.message);
      process.exit(1);
    }
    console.log('systemReboot: ' + message);
    process.exit(0);
  });
});
JS
ONVIF_MODULE=$work/node_modules/onvif CAMERA=$address PORT=$port \
  timeout 30 node "$scratch/reboot.js"

# The camera leaves, and comes back.
for _ in $(seq 20); do
  answers || break
  sleep 0.05
done
if answers; then
  echo "the camera did not reboot"
  exit 1
fi
for _ in $(seq 100); do
  answers && break
  sleep 0.1
done
answers || { echo "the camera did not come back"; exit 1; }
echo "npm onvif rebooted the camera"
