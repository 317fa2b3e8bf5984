#!/bin/sh
# Usage: under-window-manager.sh COMMAND [ARG...]
# Runs a command on a real X display (Xvfb) managed by a real window manager (openbox), with Qt's
# X11 platform: window frames and placement then come from the window manager, as on a desktop.
set -eu
for tool in xvfb-run openbox xprop; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool not found (Debian packages xvfb, openbox and x11-utils)"
        exit 77
    fi
done
if [ "${UNDER_WINDOW_MANAGER_INSIDE:-}" != 1 ]; then
    UNDER_WINDOW_MANAGER_INSIDE=1 exec xvfb-run -a -s '-screen 0 1280x1024x24' "$0" "$@"
fi

openbox >/dev/null 2>&1 &
wm=$!
trap 'kill "$wm" 2>/dev/null || true' EXIT
# The window manager is ready once it names itself on the root window.
tries=100
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    tries=$((tries - 1))
    if [ "$tries" -eq 0 ]; then
        echo "FAIL: openbox did not start"
        exit 1
    fi
    sleep 0.1
done
QT_QPA_PLATFORM=xcb "$@"
