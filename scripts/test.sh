#!/usr/bin/env bash
# Sets up, builds and runs the tests: scripts/test.sh [--quick]
# The full run also builds the tests with AddressSanitizer + UndefinedBehaviorSanitizer and
# the threading tests with ThreadSanitizer, and checks an installed tree.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"

export QT_QPA_PLATFORM=offscreen
# The tests need every target, whatever a run of the run command asked for.
unset VANTIRO_TARGETS
jobs=$(nproc)

echo "== house rules"
"$top/scripts/check-tree.sh"

echo "== build (warnings are errors) and tests"
"$top/scripts/build.sh" "$top/build" -DVANTIRO_WERROR=ON
ctest --test-dir "$top/build" --output-on-failure --parallel "$jobs"

if [ "${1:-}" = "--quick" ]; then
    exit 0
fi

if [ -x "$top/scripts/check-install.sh" ]; then
    echo "== installed tree"
    "$top/scripts/check-install.sh" "$top/build"
fi

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
"$top/scripts/build.sh" "$top/build-asan" -DVANTIRO_ASAN=ON
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$top/build-asan" --output-on-failure --parallel "$jobs"

echo "== soak: the AddressSanitizer viewer stepping through a hostile folder on a virtual X server"
VANTIRO_SOAK_BUILD="$top/build-asan" "$top/fuzz/soak.sh" 1

echo "== fuzz: one minute of the split JPEG decode's entry-point finder and decode against one decode"
"$top/fuzz/run.sh" 60 jpeg_split

echo "== ThreadSanitizer (the decoders, the loader, the picture control's scaling threads, the listing's threads)"
"$top/scripts/build.sh" "$top/build-tsan" -DVANTIRO_TSAN=ON
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$top/tests/tsan.supp" \
    ctest --test-dir "$top/build-tsan" --output-on-failure --parallel "$jobs" -R '^(codecs|platform|widgets|cache|view)\.'
