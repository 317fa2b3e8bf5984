#!/bin/sh
# Usage: check-man-pages.sh PAGE.gz...
# Each page must format without a groff warning, and its NAME line must name the page itself.
set -eu
if ! command -v groff >/dev/null; then
    echo "SKIP: groff not found (Debian package groff-base)"
    exit 77
fi

failed=0
for page in "$@"; do
    name=$(basename "$page" .1.gz)
    warnings=$(gzip -dc "$page" | LC_ALL=C.UTF-8 groff -man -t -ww -z -Tutf8 2>&1) || failed=1
    if [ -n "$warnings" ]; then
        printf '%s:\n%s\n' "$page" "$warnings"
        failed=1
    fi
    # The whatis database takes the line after .SH NAME: "name \- summary".
    whatis=$(gzip -dc "$page" | sed -n '/^\.SH NAME/{n;p;q;}')
    case $whatis in
        "$(printf '%s' "$name" | sed 's/-/\\-/g') \\- "?*) ;;
        *) echo "$page: NAME line '$whatis' does not start with '$name \\- '"; failed=1 ;;
    esac
done
[ "$failed" -eq 0 ] && echo "ok: $*"
exit "$failed"
