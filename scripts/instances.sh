# Sourced by scripts/run: whether an instance of the program runs, by its single-instance lock
# (the lock file in the runtime folder holds the running program's process id on its first line),
# and whether there is a display to show it on.

instance_lock() {
  echo "${XDG_RUNTIME_DIR:-/tmp/runtime-$(id -un)}/NimoKT_CORVALENT.lock"
}

instance_running() {
  local lock pid
  lock=$(instance_lock)
  [[ -f $lock ]] || return 1
  pid=$(head -n 1 "$lock" 2>/dev/null || true)
  [[ $pid =~ ^[0-9]+$ ]] && kill -0 "$pid" 2>/dev/null
}

# Returns once no instance has run for <grace> seconds (default 5): a restore restarts the
# program, and the new instance takes the lock a moment after the old one let it go.
hold_while_instances() {
  local grace=${1:-5} idle=0
  while (( idle < grace * 10 )); do
    if instance_running; then idle=0; else idle=$((idle + 1)); fi
    sleep 0.1
  done
}

# True when the program can open a window: a Wayland socket, or an X server that answers on
# DISPLAY. A DISPLAY naming a server that is gone would make Qt abort at start.
display_answers() {
  if [[ -n ${WAYLAND_DISPLAY:-} ]]; then
    local socket=$WAYLAND_DISPLAY
    [[ $socket == /* ]] || socket=${XDG_RUNTIME_DIR:-/nonexistent}/$socket
    [[ -S $socket ]] && return 0
  fi
  [[ -n ${DISPLAY:-} ]] || return 1
  timeout 5 xdpyinfo >/dev/null 2>&1
}
