#!/usr/bin/env bash
# Runs the peer harness (viewer-latency of the peer-bench folder) with Vantiro beside the
# reference viewer (ref-cached, ref-ondemand), the Qt start-up floor (qt-hello) and whichever
# peers of its viewers.conf are installed, in one run, and prints targets 1 to 3 as ratios.
#
#   bench/run-peers.sh [PEER_BENCH_DIR] [harness options...]
#   bench/run-peers.sh --report RESULTS.json...  ratios of earlier runs only (pooled)
#
# The peer-bench folder is the first argument, else $PEER_BENCH, else ../shared/peer-bench
# beside the repository. It needs its images/ (make-images.sh there builds them) and its bin/
# (built here with make when missing). Harness options go through as they are, e.g.
#   bench/run-peers.sh "$PEER_BENCH" --sets jpg24,jpg2 --rounds 2
#
# Environment:
#   VANTIRO   the viewer to run (default: build/vantiro of this repository)
#   FIT       the fit code of the viewer's settings for the run (default 0, fit to window:
#             the harness reads the screen centre, and the maximized window must keep the
#             picture centred there)
#   RESULTS   folder for the run's JSON and Markdown (default: $TMPDIR/vantiro-peers)
#   CORES     processors to pin the whole run to (taskset -c, e.g. "4,5" for a two-core run):
#             the harness, its X server and every viewer
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
here="$top/bench"

if [ "${1:-}" = "--report" ]; then
    shift
    [ $# -gt 0 ] || { echo "usage: run-peers.sh --report RESULTS.json..." >&2; exit 2; }
    exec python3 "$here/peer-ratios.py" "$@"
fi

peer_bench=${PEER_BENCH:-$top/../shared/peer-bench}
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then
    peer_bench=$1
    shift
fi
peer_bench=$(cd "$peer_bench" && pwd)
harness="$peer_bench/viewer-latency"
[ -x "$harness" ] || { echo "no harness at $harness" >&2; exit 2; }
if [ ! -f "$peer_bench/images/manifest.tsv" ]; then
    echo "$peer_bench has no images/: copy the folder somewhere writable and run its make-images.sh there" >&2
    exit 2
fi
if [ ! -x "$peer_bench/bin/refviewer" ] || [ ! -x "$peer_bench/bin/qt-hello" ]; then
    make -C "$peer_bench" >/dev/null
fi

vantiro=${VANTIRO:-$top/build/vantiro}
vantiro=$(cd "$(dirname "$vantiro")" && pwd)/$(basename "$vantiro")
[ -x "$vantiro" ] || { echo "no viewer at $vantiro (build it, or set VANTIRO)" >&2; exit 2; }

# The viewer's settings for the run, apart from any settings file of the developer's.
settings_dir=$(mktemp -d)
trap 'rm -rf "$settings_dir"' EXIT
printf '[Window]\nFit=%s\n' "${FIT:-0}" > "$settings_dir/vantiro.ini"
export VANTIRO_SETTINGS="$settings_dir/vantiro.ini"

# The installed peers of viewers.conf, with the reference viewer and the Qt floor.
only="vantiro,ref-cached,ref-ondemand,qt-hello"
while IFS='|' read -r name _ command; do
    read -r name _ <<< "$name"
    read -r program _ <<< "$command"
    case "$name" in ''|\#*|ref-*|qt-hello) continue ;; esac
    if command -v "$program" >/dev/null 2>&1; then
        only="$only,$name"
    fi
done < "$peer_bench/viewers.conf"

results=${RESULTS:-${TMPDIR:-/tmp}/vantiro-peers}
mkdir -p "$results"
report="$results/run-$(date +%Y%m%d-%H%M%S).json"
echo "viewers: $only"
pin=()
if [ -n "${CORES:-}" ]; then
    pin=(taskset -c "$CORES")
    echo "pinned to processors $CORES"
fi
# The Qt floor of a cached step, built beside the viewer with the benchmarks.
floors=()
qtstep="$(dirname "$vantiro")/bench/qt-step"
if [ -x "$qtstep" ]; then
    floors=(--viewer "qt-step|Right|$qtstep {files}")
    only="$only,qt-step"
fi
"${pin[@]}" python3 "$harness" --viewer "vantiro|Right|$vantiro {file}" "${floors[@]}" --only "$only" \
    --launch-timeout 60 --out "$report" "$@"

python3 "$here/peer-ratios.py" "$report"
