#!/usr/bin/env bash
# Configures and builds one build tree: scripts/build.sh [DIR [cmake options...]]
# Builds every target unless VANTIRO_TARGETS names some (separated by spaces). The build uses
# CMAKE_BUILD_PARALLEL_LEVEL jobs when that is set, else one for each processor.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-"$top/build"}
shift || true
cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
targets=()
if [ -n "${VANTIRO_TARGETS:-}" ]; then
    read -r -a names <<<"$VANTIRO_TARGETS"
    targets=(--target "${names[@]}")
fi
cmake --build "$dir" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" "${targets[@]}"
