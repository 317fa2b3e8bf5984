#!/bin/sh
# Usage: validate-desktop-entry.sh FILE
# The validator must pass without a single warning, and the entry must start the program
# without a file: the program takes no arguments, so it declares no file association.
set -eu
entry=$1

if ! command -v desktop-file-validate >/dev/null; then
    echo "SKIP: desktop-file-validate not found (Debian package desktop-file-utils)"
    exit 77
fi

status=0
report=$(desktop-file-validate "$entry" 2>&1) || status=$?
if [ "$status" -ne 0 ] || [ -n "$report" ]; then
    printf 'desktop-file-validate (exit %s):\n%s\n' "$status" "$report"
    exit 1
fi

exec_line=$(sed -n 's/^Exec=//p' "$entry")
case $exec_line in
    *[!a-z-]* | "")
        echo "Exec must name the program alone, with no arguments or field codes: '$exec_line'"
        exit 1 ;;
esac
if grep -q '^MimeType=' "$entry"; then
    echo "the entry declares a MimeType, but the program cannot open a file given to it"
    exit 1
fi
echo "ok: $entry"
