# Sourced by the packaging tests: simulated cameras on a loopback block of
# the test's own. Needs fail() and a cleanup that stops $camd_pid.

camd_pid=

# A loopback block 127.X.Y of this process's own, from its id.
loopback_block() {
  echo "127.$((($$ / 250) % 250 + 1)).$(($$ % 250 + 1))"
}

# start_camd CAMD FACTORY CAMERAS BLOCK FOLDER: CAMERAS cameras from
# BLOCK.20 on, discovery at BLOCK.1:8480, their settings kept in FOLDER.
# Returns once the daemon says it is ready.
start_camd() {
  local camd=$1 factory=$2 cameras=$3 block=$4 folder=$5 line
  mkfifo "$folder/ready"
  "$camd" --factory "$factory" --cameras "$cameras" --first-address "$block.20" \
    --discovery-address "$block.1" --state-dir "$folder" >"$folder/ready" &
  camd_pid=$!
  read -r line <"$folder/ready"
  [ "$line" = "qzr-camd: ready" ] || fail "qzr-camd did not start: $line"
}

stop_camd() {
  if [ -n "$camd_pid" ]; then
    kill "$camd_pid" 2>/dev/null || true
    wait "$camd_pid" 2>/dev/null || true
  fi
}
