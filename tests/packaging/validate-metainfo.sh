#!/bin/sh
# Usage: validate-metainfo.sh FILE VERSION
# Strict validation (only pedantic hints allowed), and the project's version must have a release.
set -eu
metainfo=$1 version=$2

if ! command -v appstreamcli >/dev/null; then
    echo "SKIP: appstreamcli not found (Debian package appstream)"
    exit 77
fi

appstreamcli validate --no-net --strict --explain "$metainfo"

if ! grep -Eq "<release version=\"$version\" date=\"[0-9]{4}-[0-9]{2}-[0-9]{2}\"" "$metainfo"; then
    echo "no dated <release version=\"$version\"> in $metainfo: add one when the version changes"
    exit 1
fi
echo "ok: $metainfo"
