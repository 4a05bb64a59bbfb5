#!/usr/bin/env bash
# The house rules that no compiler checks: scripts/check-tree.sh
#   - every C++ file is formatted by the project's .clang-format;
#   - the rooms include only downwards: codecs/ and platform/ never include from widgets/ or
#     from the program's folders (app/, cache/, view/, dialogs/), widgets/ never from the
#     program's folders, and codecs/ includes no Qt Widgets header;
#   - no include cycle in any room, nor across rooms (a file's header and source count as one).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
status=0

files=$(git ls-files '*.cpp' '*.h' | grep -v '^tests/data/' || true)
report=$(mktemp)
if ! echo "$files" | xargs clang-format --dry-run --Werror 2>"$report"; then
    grep -E '^[^ ].*: (error|warning)' "$report" | sed 's/:.*//' | sort -u | sed 's/^/not formatted (clang-format -i FILE): /'
    status=1
fi
rm -f "$report"

forbid() { # folder, pattern of forbidden includes, what is wrong
    local hits
    hits=$(grep -rnE "^#include [\"<]($2)" "$1" || true)
    if [ -n "$hits" ]; then
        echo "$hits" | sed "s|^|$3: |"
        status=1
    fi
}
forbid codecs 'app/|cache/|view/|dialogs/|widgets/' "codecs/ reaches up"
forbid platform 'app/|cache/|view/|dialogs/|widgets/' "platform/ reaches up"
forbid widgets 'app/|cache/|view/|dialogs/' "widgets/ reaches up"
forbid codecs 'QtWidgets|Q(Widget|Application|Label|MessageBox|Dialog|MainWindow|Menu|Style)\b' "codecs/ uses Qt Widgets"

# The include graph of the program's rooms, one node for each header and its source: tsort
# names every loop it finds.
rooms=$(git ls-files '*.cpp' '*.h' | grep -vE '^(tests|bench|fuzz|tools)/' | grep / || true)
edges=$(echo "$rooms" | xargs grep -HoE '^#include "[a-z]+/[^"]+"' \
    | sed -E 's|^([a-z]+/[^.:]+)\.[a-z]+:#include "([a-z]+/[^".]+)\.[a-z]+"|\1 \2|' | awk '$1 != $2' || true)
loop=$(echo "$edges" | tsort 2>&1 >/dev/null | grep -v 'input contains a loop' || true)
if [ -n "$loop" ]; then
    echo "include cycle, through (each loop from its start):"
    echo "$loop" | sed 's|^tsort: |    |'
    status=1
fi

# The first header a file includes, as written.
firstInclude() {
    grep -m1 -E '^#include ' "$1" | sed -E 's/^#include [<"]([^">]*)[">].*/\1/'
}
# Whether file includes a header of room first, directly or through a first header of the
# tests' own (beside it, or at the top of tests/).
includesRoomFirst() { # file, room, depth
    local inc
    inc=$(firstInclude "$1")
    case "$inc" in "$2"/*) return 0 ;; esac
    [ "$3" -gt 0 ] || return 1
    local dir
    for dir in "$(dirname "$1")" tests; do
        if [ -f "$dir/$inc" ]; then
            includesRoomFirst "$dir/$inc" "$2" $(($3 - 1))
            return
        fi
    done
    return 1
}
for dir in tests/*/; do
    room=$(basename "$dir")
    [ -d "$room" ] || continue
    for test in $(git ls-files "$dir" | grep -E "^$dir[^/]+\.cpp\$" || true); do
        if ! includesRoomFirst "$test" "$room" 3; then
            echo "a test outside its room's folder: $test includes $(firstInclude "$test") first, not a header of $room/"
            status=1
        fi
    done
done

if [ $status -ne 0 ]; then
    echo "check-tree: the tree breaks the house rules above" >&2
fi
exit $status
