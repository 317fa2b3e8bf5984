#!/bin/sh
# Usage: check-web-address.sh ADDRESS_HEADER METAINFO COPYRIGHT HOMEPAGE
# The address the program's link opens is the one the package metadata names: the AppStream
# homepage and screenshots, the copyright file's Source, and the package's Homepage field.
set -eu
header=$1 metainfo=$2 copyright=$3 homepage=$4

address=$(sed -n 's/.*MakerWebAddress = "\([^"]*\)".*/\1/p' "$header")
failed=0
fail() { echo "FAIL: $*"; failed=1; }
[ -n "$address" ] || fail "no MakerWebAddress in $header"
[ "$homepage" = "$address" ] || fail "package Homepage $homepage, the link opens $address"
grep -q "<url type=\"homepage\">$address</url>" "$metainfo" || fail "$metainfo: homepage is not $address"
others=$(grep -o 'https\?://[^<"]*' "$metainfo" | grep -v "^$address" | grep -v '^https://www.debian.org/' || true)
[ -z "$others" ] || fail "$metainfo names other addresses: $others"
grep -q "^Source: $address\$" "$copyright" || fail "$copyright: Source is not $address"
[ "$failed" -eq 0 ] && echo "ok: $address"
exit "$failed"
