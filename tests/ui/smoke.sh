#!/usr/bin/env bash
# Starts the built program in a scratch folder on a virtual display, waits for its login window,
# takes a screenshot of it and ends the program.
#   smoke.sh <bulksms executable> [screenshot.png]
set -euo pipefail
exe=$1
shot=${2:-}

if [[ -z ${SMOKE_ON_DISPLAY:-} ]]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24" env SMOKE_ON_DISPLAY=1 "$0" "$@"
fi

scratch=$(mktemp -d)
pid=""
cleanup() {
  if [[ -n $pid ]]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

# The program keeps its database beside the executable, and its lock in the runtime folder.
cp "$exe" "$scratch/bulksms"
mkdir -m 700 "$scratch/run"
export XDG_RUNTIME_DIR=$scratch/run XDG_CONFIG_HOME=$scratch/config QT_QPA_PLATFORM=xcb
"$scratch/bulksms" >"$scratch/out.log" 2>&1 &
pid=$!

window=""
for _ in $(seq 100); do
  # The tree is read whole first: an awk that exits at the first match would leave xwininfo to die
  # writing the rest, and under pipefail that ends the script.
  tree=$(xwininfo -root -tree)
  window=$(awk '/"系统登录\.\.\."/ {print $1; exit}' <<<"$tree")
  [[ -n $window ]] && break
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "smoke: the program ended before its login window appeared"; cat "$scratch/out.log"; exit 1
  fi
  sleep 0.2
done
if [[ -z $window ]]; then
  echo "smoke: no login window after 20 s"; cat "$scratch/out.log"; exit 1
fi
echo "smoke: login window $window is up"
[[ -f $scratch/tavolin.db ]] || { echo "smoke: no database was created beside the executable"; exit 1; }

if [[ -n $shot ]]; then
  sleep 0.5  # let the window paint
  import -window "$window" "$shot"
  echo "smoke: screenshot in $shot"
fi
