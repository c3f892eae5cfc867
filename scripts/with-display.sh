#!/usr/bin/env bash
# Runs a command with an X display. With DISPLAY already set (a desktop
# session) the command runs as it is; otherwise a private Xvfb server with the
# openbox window manager is started for it and stopped afterwards. JUCE needs a
# window manager: under a bare Xvfb its first top-level window fails with an X
# "BadAtom" error.
#
#   bash scripts/with-display.sh COMMAND [ARGS...]
set -euo pipefail

if [[ -n "${DISPLAY:-}" && "${TOLVO_FORCE_XVFB:-0}" != "1" ]]; then
    exec "$@"
fi

fifo_dir="$(mktemp -d -t tolvo-xvfb.XXXXXX)"
mkfifo "$fifo_dir/display"
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3> "$fifo_dir/display" > "$fifo_dir/xvfb.log" 2>&1 &
xvfb_pid=$!
read -r display_number < "$fifo_dir/display"
export DISPLAY=":$display_number"

openbox > "$fifo_dir/openbox.log" 2>&1 &
wm_pid=$!

cleanup() {
    kill "$wm_pid" "$xvfb_pid" 2> /dev/null || true
    wait "$wm_pid" "$xvfb_pid" 2> /dev/null || true
    rm -rf "$fifo_dir"
}
trap cleanup EXIT

# openbox takes the screen's _NET_SUPPORTING_WM_CHECK once it manages it.
for _ in $(seq 50); do
    if xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q "window id"; then break; fi
    sleep 0.1
done

status=0
"$@" || status=$?
exit $status
