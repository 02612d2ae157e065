#!/bin/sh
# Runs a command with DISPLAY set to an X server of its own, on a private socket folder so that other
# X servers of the machine are neither seen nor disturbed, and with a temporary home folder:
#   with_xvfb.sh <command> [<argument>...]
set -eu

if [ "${1:-}" != "--inside-namespace" ]; then
    exec unshare --mount --net --pid --fork --kill-child --mount-proc -- "$0" --inside-namespace "$@"
fi
shift

mkdir -p /tmp/.X11-unix
mount -t tmpfs tmpfs /tmp/.X11-unix
ip link set lo up
display_file=$(mktemp)
Xvfb -displayfd 3 -nolock -nolisten tcp -screen 0 1920x1200x24 3>"$display_file" >/dev/null 2>&1 &
while [ ! -s "$display_file" ]; do
    sleep 0.05
done
DISPLAY=:$(cat "$display_file")
rm -f "$display_file"
# A home of its own, and no accessibility bus: nothing of the machine's user leaks in or out.
HOME=$(mktemp -d)
NO_AT_BRIDGE=1
export DISPLAY HOME NO_AT_BRIDGE
status=0
"$@" || status=$?
rm -rf "$HOME"
exit $status
