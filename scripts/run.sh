#!/usr/bin/env bash
# Sets up, builds and runs the viewer: scripts/run.sh [IMAGE]
# Without an image it opens the bundled sample images (made by the build). Without a display
# it runs under a virtual X server, saves a screenshot to build/screenshot.png and stops.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
# Only what the run needs: the viewer (with its help files), the decoder plug-in and the sample
# maker. The test command builds the rest.
VANTIRO_TARGETS="vantiro ifjpegx make-samples" "$top/scripts/build.sh" "$top/build"

file=${1:-}
if [ -z "$file" ]; then
    "$top/build/make-samples" "$top/build/samples" >/dev/null
    file="$top/build/samples/01-landscape.jpg"
fi

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "$top/build/vantiro" "$file"
fi

echo "No display: running under Xvfb; the screenshot goes to build/screenshot.png"
shot="$top/build/screenshot.png"
rm -f "$shot"
xvfb-run -a -s "-screen 0 1600x1000x24" bash -c '
    openbox >/dev/null 2>&1 &
    sleep 1
    "$1" "$2" &
    viewer=$!
    sleep "${VANTIRO_SHOT_DELAY:-4}"
    if ! kill -0 "$viewer" 2>/dev/null; then
        wait "$viewer"
        status=$?
        echo "The viewer ended before the screenshot, with exit status $status" \
            "(1: a viewer already running for this user took the file)" >&2
        exit 1
    fi
    import -window root "$3"
    kill "$viewer" 2>/dev/null || true
    wait "$viewer" 2>/dev/null || true
' _ "$top/build/vantiro" "$file" "$shot"
echo "Screenshot: $shot"
