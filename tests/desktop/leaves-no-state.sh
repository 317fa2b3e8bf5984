#!/bin/sh
# Usage: leaves-no-state.sh QUELMARK
# Drives the real program on an X display (run it under under-window-manager.sh): opens a file and
# appends the scratch pad to another one, both through the file dialogs, with a fresh home and
# configuration folder, and checks that the run wrote nothing under either.
set -eu
quelmark=$1
if ! command -v xdotool >/dev/null; then
    echo "SKIP: xdotool not found (Debian package xdotool)"
    exit 77
fi
# As a desktop runs it, with a session bus of its own: without one, D-Bus would start one on
# demand (where dbus-x11 is installed) and write under the home, which is the machine's doing.
if [ -z "${QUELMARK_PRIVATE_BUS-}" ]; then
    if ! command -v dbus-run-session >/dev/null; then
        echo "SKIP: dbus-run-session not found (Debian package dbus)"
        exit 77
    fi
    QUELMARK_PRIVATE_BUS=1 exec dbus-run-session -- "$0" "$@"
fi

work=$(mktemp -d)
program=
trap '[ -z "$program" ] || kill "$program" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir "$work/home" "$work/config" "$work/files"
printf '[db]\r\nhost=x\r\n' > "$work/files/source.ini"

HOME=$work/home XDG_CONFIG_HOME=$work/config "$quelmark" &
program=$!

window_of() {
    found=$(timeout 20 xdotool search --sync --onlyvisible --name "$1" | head -1)
    if [ -z "$found" ]; then
        echo "FAIL: no window named '$1' came up"
        exit 1
    fi
    echo "$found"
}
answer_file_dialog() { # title path
    window_of "$1" >/dev/null || exit 1
    sleep 0.5
    xdotool type --delay 20 "$2"
    xdotool key Return
    sleep 1
}

main=$(window_of 'Quelmark  2005') || exit 1
sleep 1
xdotool mousemove --window "$main" 50 17 click 1
answer_file_dialog '^Open$' "$work/files/source.ini"
# "Send to ScratchPad" from the key list's context menu, then "Append ScatchPad to Other Ini File".
xdotool mousemove --window "$main" 60 200 click 3
sleep 0.5
xdotool key Down Return
sleep 0.5
xdotool mousemove --window "$main" 450 440 click 1
answer_file_dialog '^Save As$' "$work/files/target.ini"
window_of '^Quelmark$' >/dev/null || exit 1
xdotool key Return
sleep 0.5
kill "$program"
wait "$program" 2>/dev/null || true
program=

if [ "$(cat "$work/files/target.ini")" != "$(printf '[db]\r\nhost=x\r')" ]; then
    echo "FAIL: the dialogs were not driven as meant; target.ini holds:"
    od -c "$work/files/target.ini" 2>&1 | head
    exit 1
fi
left=$(find "$work/home" "$work/config" -mindepth 1)
if [ -n "$left" ]; then
    echo "FAIL: the run left state behind:"
    echo "$left"
    exit 1
fi
echo "PASS: nothing written under the home or configuration folder"
