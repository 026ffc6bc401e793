#!/usr/bin/env bash
# The run script's wait for program instances: it lasts while the program, or the instance a
# restore restarted, holds the single-instance lock, and ends once none has run for the grace.
#   run_hold.sh <repository root> <bulksms executable>
set -euo pipefail
root=$1
exe=$2
scratch=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT
mkdir -m 700 "$scratch/run"
export XDG_RUNTIME_DIR=$scratch/run XDG_CONFIG_HOME=$scratch/config QT_QPA_PLATFORM=offscreen
source "$root/scripts/instances.sh"
fail() { echo "run_hold: $*"; exit 1; }

# The real program's lock is what the script reads.
cp "$exe" "$scratch/bulksms"
"$scratch/bulksms" >"$scratch/out.log" 2>&1 &
prog=$!
pids+=("$prog")
for _ in $(seq 100); do instance_running && break; sleep 0.1; done
instance_running || { cat "$scratch/out.log"; fail "the running program was not seen"; }
kill "$prog"
wait "$prog" 2>/dev/null || true
instance_running && fail "an ended program was seen as running"

# A restart: the first instance lets the lock go, the second takes it a moment later and runs
# on; the wait ends only after the second has ended.
lock=$(instance_lock)
holder() {  # <delay before taking the lock> <seconds held>
  sleep "$1"
  echo $BASHPID >"$lock"
  sleep "$2"
  rm -f "$lock"
}
holder 0 0.5 &
pids+=($!)
holder 1 2 &
second=$!
pids+=("$second")
hold_while_instances 1
kill -0 "$second" 2>/dev/null && fail "the wait ended while the restarted instance ran"

# With no instance at all, the wait ends after its grace.
start=$SECONDS
hold_while_instances 1
(( SECONDS - start <= 3 )) || fail "the wait outlasted its grace"
echo "run_hold: ok"
