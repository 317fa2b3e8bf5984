#!/bin/sh
# Usage: check-deb.sh CPACK BUILD_DIR APP_ID ICON_SIZE...
# Builds the Debian package from a built tree, unpacks it into a scratch root and checks
# that everything sits where the desktop looks for it and that the installed tool runs.
set -eu
cpack=$1 build=$2 app=$3
shift 3
sizes=$*

for tool in dpkg-deb dpkg-shlibdeps; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool not found (Debian packages dpkg and dpkg-dev)"
        exit 77
    fi
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1; then
    cat "$tmp/cpack.log"
    echo "FAIL: cpack"
    exit 1
fi
set -- "$tmp"/out/*.deb
if [ $# -ne 1 ] || ! [ -f "$1" ]; then
    cat "$tmp/cpack.log"
    echo "FAIL: expected one .deb, found: $*"
    exit 1
fi
deb=$1

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = quelmark ] || fail "Package is '$(field Package)'"
[ "$(field Section)" = editors ] || fail "Section is '$(field Section)'"
[ "$(field Maintainer)" = "Quelmark developers <dev@quelmark.invalid>" ] || fail "Maintainer is '$(field Maintainer)'"
depends=$(field Depends)
for package in libqt6widgets6 libqt6svg6 libc6; do
    printf '%s\n' "$depends" | grep -Eq "(^|[ ,])$package( |,|$)" || fail "Depends lacks $package: $depends"
done

# A path outside /usr means an install rule ignored the prefix.
outside=$(dpkg-deb --contents "$deb" | awk '{print $6}' | grep -Ev '^\./(usr/.*)?$' || true)
[ -z "$outside" ] || fail "files outside /usr: $outside"

root=$tmp/root
dpkg -x "$deb" "$root"
usr=$root/usr
share=$usr/share

[ "$(ls "$usr/bin" | tr '\n' ' ')" = "quelmark quelmark-ini " ] || fail "usr/bin holds: $(ls "$usr/bin" | tr '\n' ' ')"
for program in quelmark quelmark-ini; do
    [ -x "$usr/bin/$program" ] || fail "usr/bin/$program is not executable"
done
# The front end hands what it does not answer itself to the full tool, found next to it.
[ -x "$usr/libexec/quelmark/quelmark-ini-full" ] || fail "usr/libexec/quelmark/quelmark-ini-full is not executable"
[ -s "$share/doc/quelmark/copyright" ] || fail "usr/share/doc/quelmark/copyright missing"
latest=$(gzip -dc "$share/doc/quelmark/changelog.gz" 2>/dev/null | head -n 1)
case $latest in
    "quelmark ($(field Version)) "*) ;;
    *) fail "changelog.gz does not start with version $(field Version): '$latest'" ;;
esac
[ -s "$share/quelmark/Quelmark.hlp" ] || fail "help file usr/share/quelmark/Quelmark.hlp missing or empty"

entry=$share/applications/$app.desktop
if [ -f "$entry" ]; then
    program=$(sed -n 's/^Exec=//p' "$entry")
    [ -x "$usr/bin/$program" ] || fail "Exec=$program is not an installed program"
    icon=$(sed -n 's/^Icon=//p' "$entry")
    [ -s "$share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no scalable icon named '$icon'"
    for size in $sizes; do
        png=$share/icons/hicolor/${size}x$size/apps/$icon.png
        if ! [ -f "$png" ]; then
            fail "no ${size}x$size icon named '$icon'"
            continue
        fi
        magic=$(od -An -tx1 -N8 "$png" | tr -d ' \n')
        [ "$magic" = 89504e470d0a1a0a ] || fail "$png is not a PNG"
        # The IHDR chunk holds width and height as big-endian 32-bit numbers at offset 16.
        dims=$(od -An -tu1 -j16 -N8 "$png" |
               awk '{print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8}')
        [ "$dims" = "${size}x$size" ] || fail "$png is $dims"
    done
else
    fail "desktop entry usr/share/applications/$app.desktop missing"
fi

metainfo=$share/metainfo/$app.metainfo.xml
if [ -f "$metainfo" ]; then
    id=$(sed -n 's:.*<id>\(.*\)</id>.*:\1:p' "$metainfo")
    [ "$id" = "$app" ] || fail "metainfo id is '$id'"
    launchable=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$metainfo")
    [ -f "$share/applications/$launchable" ] || fail "metainfo launches '$launchable', which is not installed"
else
    fail "metainfo usr/share/metainfo/$app.metainfo.xml missing"
fi

# AppStream's own check of the installed tree: the metainfo finds its desktop entry.
if command -v appstreamcli >/dev/null; then
    appstreamcli validate-tree --no-net --strict "$root" >"$tmp/tree.log" 2>&1 ||
        fail "appstreamcli validate-tree: $(cat "$tmp/tree.log")"
fi

for page in quelmark quelmark-ini; do
    gzip -t "$share/man/man1/$page.1.gz" 2>/dev/null || fail "man page usr/share/man/man1/$page.1.gz missing or damaged"
done
# The installed tool, away from the build tree: it must find everything it needs on the system.
status=0
"$usr/bin/quelmark-ini" --help >"$tmp/help" 2>"$tmp/help.err" || status=$?
[ "$status" -eq 0 ] || fail "quelmark-ini --help exited $status: $(cat "$tmp/help.err")"
grep -qi usage "$tmp/help" || fail "quelmark-ini --help printed no usage: $(cat "$tmp/help")"
printf '[s]\nk=v\n' >"$tmp/read.ini"
value=$("$usr/bin/quelmark-ini" get "$tmp/read.ini" s k 2>&1) || fail "quelmark-ini get failed: $value"
[ "$value" = v ] || fail "quelmark-ini get printed '$value', not 'v'"
commands=$(gzip -dc "$share/man/man1/quelmark-ini.1.gz" | sed -n 's/^\.B quelmark\\-ini \([a-z][a-z\\-]*\)$/\1/p' | sed 's/\\-/-/g')
[ -n "$commands" ] || fail "no commands found in the synopsis of quelmark-ini(1)"
for command in $commands; do
    grep -Eq "quelmark-ini $command( |$)" "$tmp/help" ||
        fail "quelmark-ini(1) documents '$command', which --help does not list"
done
for command in $(sed -n 's/^ *quelmark-ini \([a-z][a-z-]*\).*/\1/p' "$tmp/help"); do
    printf '%s\n' "$commands" | grep -qx -- "$command" ||
        fail "--help lists '$command', which quelmark-ini(1) does not document"
done
printf '[one]\na=1\n\n[two]\nb=2\n' >"$tmp/sample.ini"
status=0
"$usr/bin/quelmark-ini" sections "$tmp/sample.ini" >"$tmp/sections" || status=$?
[ "$status" -eq 0 ] && [ "$(cat "$tmp/sections")" = "$(printf 'one\ntwo')" ] ||
    fail "quelmark-ini sections exited $status and printed '$(cat "$tmp/sections")'"

[ "$failed" -eq 0 ] && echo "ok: $(basename "$deb")"
exit "$failed"
