#!/usr/bin/env bash
# Usage: check-real-program.sh PROGRAM DESKTOP_ENTRY
# Runs the real program on an X server with an accessibility bus, opens a file with Ctrl+O, and
# checks what the desktop sees: the window class that the desktop entry names, and the section
# tabs on the accessibility bus, by name, as a screen reader finds them.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

if [ "${1:-}" != --inside ]; then
    for tool in xvfb-run dbus-run-session xdotool xprop; do
        if ! command -v "$tool" >/dev/null; then
            echo "SKIP: $tool not found (Debian packages xvfb, dbus-bin, xdotool, x11-utils)"
            exit 77
        fi
    done
    if ! /usr/bin/python3 -c 'import dbus' 2>/dev/null || ! [ -x /usr/libexec/at-spi-bus-launcher ]; then
        echo "SKIP: no accessibility bus (Debian packages at-spi2-core and python3-dbus)"
        exit 77
    fi
    exec xvfb-run -a -s "-screen 0 1024x768x24" dbus-run-session -- "$0" --inside "$@"
fi
program=$2 entry=$3 pid= launcher=
work=$(mktemp -d)
trap 'kill "$pid" "$launcher" 2>/dev/null || true; rm -rf "$work"' EXIT
printf '[general]\nname=x\n[Tom&Jerry]\ncat=Tom\n[cache]\nsize=1\n' > "$work/tabs.ini"

# The bus a desktop session starts; the program joins it only when it is there.
/usr/libexec/at-spi-bus-launcher --launch-immediately &
launcher=$!
for _ in $(seq 50); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
        string:org.a11y.Bus 2>/dev/null | grep -q 'boolean true' && break
    sleep 0.1
done
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1
"$program" &
pid=$!
main=$(timeout 30 xdotool search --sync --onlyvisible --name 'Quelmark  2005' | head -1)
failed=0
fail() { echo "FAIL: $*"; failed=1; }

wm_class=$(sed -n 's/^StartupWMClass=//p' "$entry")
[ -n "$wm_class" ] || fail "$entry has no StartupWMClass"
xprop -id "$main" WM_CLASS | grep -q "\"$wm_class\"\$" || fail "WM_CLASS is $(xprop -id "$main" WM_CLASS), the entry says '$wm_class'"

xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
xdotool key --window "$main" ctrl+o
timeout 30 xdotool search --sync --onlyvisible --name '^Open$' >/dev/null
sleep 0.5
xdotool type --delay 20 "$work/tabs.ini"
xdotool key Return
sleep 2

tree=$(timeout 60 /usr/bin/python3 "$here/atspi_tree.py" Quelmark) || fail "no Quelmark on the accessibility bus"
for tab in general TomJerry cache; do
    printf '%s\n' "$tree" | grep -q "page tab \"$tab\"\$" || fail "no page tab named '$tab'"
done
printf '%s\n' "$tree" | grep -q '^  frame "Quelmark  2005 - ver1.0"$' || fail "the main window is no frame"
printf '%s\n' "$tree" | grep -q 'page tab list "Sections"' || fail "no page tab list named Sections"
[ "$failed" -eq 0 ] || printf '%s\n' "$tree"
[ "$failed" -eq 0 ] && echo "ok: tabs, window role and WM_CLASS as the desktop sees them"
exit "$failed"
