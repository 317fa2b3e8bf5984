#!/bin/sh
# Usage: check-hardening.sh PROGRAM...
# Each program must carry the distribution's hardening, as lintian checks a package for it:
# full RELRO (read-only relocations, bound at start) and the stack protector. Fortified calls
# leave a mark only where a call's buffer size is known when compiling, which our code does
# not give, so the build flags carry that check, not the binary.
set -eu
if ! command -v readelf >/dev/null; then
    echo "SKIP: readelf not found (Debian package binutils)"
    exit 77
fi

failed=0
fail() { echo "FAIL: $*"; failed=1; }
for program in "$@"; do
    readelf -lW "$program" | grep -q 'GNU_RELRO' || fail "$program: no RELRO segment"
    readelf -dW "$program" | grep -Eq '\(FLAGS\).*BIND_NOW|\(BIND_NOW\)' || fail "$program: relocations not bound now"
    symbols=$(readelf --dyn-syms -W "$program")
    printf '%s\n' "$symbols" | grep -q '__stack_chk_fail' || fail "$program: no stack protector"
done
[ "$failed" -eq 0 ] && echo "ok: $*"
exit "$failed"
