#!/usr/bin/env bash
# The run script's look for a display: a DISPLAY whose server does not answer counts as none (the
# script then falls back to xvfb-run), one that answers counts.
#   run_display.sh <repository root>
set -euo pipefail
root=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -m 700 "$scratch/run"
export XDG_RUNTIME_DIR=$scratch/run
source "$root/scripts/instances.sh"
fail() { echo "run_display: $*"; exit 1; }

unset WAYLAND_DISPLAY
# A display number no server listens on, and a stale socket file as a server that went away leaves.
n=$((500 + RANDOM % 400))
while [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]]; do n=$((n + 1)); done
DISPLAY=:$n display_answers && fail "DISPLAY=:$n without a server was taken for a display"
(unset DISPLAY; display_answers) && fail "no DISPLAY was taken for a display"
WAYLAND_DISPLAY=gone-wayland DISPLAY=:$n display_answers && fail "a missing Wayland socket was taken for a display"

# A running server answers.
xvfb-run -a bash -c 'source "$1/scripts/instances.sh"; display_answers' _ "$root" \
  || fail "the display of xvfb-run was not seen"
echo "run_display: ok"
