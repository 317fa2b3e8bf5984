#!/usr/bin/env bash
# Usage: expect-leaks.sh CANARY SUPPRESSIONS
# Runs the leak canary with the suppressions the test suite runs with, and passes only if the
# leak check fails it, reporting the leak from the test slot and the one from the event handler.
# A suppression that hid either would hide the same leak in our own code.
set -uo pipefail

report=$(ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=1" \
         LSAN_OPTIONS="suppressions=$2" QT_QPA_PLATFORM=offscreen "$1" 2>&1)
status=$?
fault=0
if [ "$status" -eq 0 ]; then
    echo "FAIL: the canary's leaks went unreported (exit status 0)"
    fault=1
fi
for leaker in 'tst_LeakCanary::leakFromATestSlot' 'LeakOnClick::mousePressEvent'; do
    if ! grep -q "in .*$leaker" <<<"$report"; then
        echo "FAIL: no leak reported from $leaker"
        fault=1
    fi
done
if [ "$fault" -ne 0 ]; then
    printf '%s\n' "$report"
    exit 1
fi
echo "The leak check reported the canary's leaks:"
grep -E 'leak of|LeakSanitizer' <<<"$report"
