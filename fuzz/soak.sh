#!/usr/bin/env bash
# A soak of the viewer on a hostile folder: fuzz/soak.sh [MINUTES]   (default 15)
#
# Makes a folder of a few hundred broken pictures from good ones (bit flips, cuts at many
# offsets, patched sizes, bit counts and marker lengths; the project's corpus and the samples
# of make-samples), plus special entries named like pictures: a FIFO, a directory called
# x.jpg and a dangling link. Then runs the AddressSanitizer build of the viewer on a virtual
# X server of its own (with openbox when installed) and steps through the folder, in bursts
# of fast steps (each sent as soon as the last one showed) and slow ones (a pause after
# each, so the read-ahead and the idle pass run), for the given minutes. Error boxes that
# the viewer shows for files that do not decode are closed with Return.
#
# Fails on: the viewer ending early (a crash), a sanitizer report, a step that takes more
# than 10 s to show (the viewer stopped answering), resident memory above the pixel budget
# (three quarters of the memory available at the start, over the viewer's resident set with
# its first picture shown), or an end by Esc that does not end the program.
#
# Environment: VANTIRO_SOAK_BUILD (default build-asan; configured with -DVANTIRO_ASAN=ON and
# built when needed), SOAK_SEED (the mutations' seed, default 1), SOAK_NO_SPECIAL=1 leaves the
# FIFO out, SOAK_KEEP=1 keeps the work folder, SOAK_STEP_LIMIT (seconds, default 10).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
minutes=${1:-15}
build=${VANTIRO_SOAK_BUILD:-$top/build-asan}
step_limit=${SOAK_STEP_LIMIT:-10}

for tool in Xvfb xdotool xprop python3; do
    command -v "$tool" >/dev/null || { echo "soak: $tool is missing (scripts/setup.sh installs it)" >&2; exit 2; }
done

if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTIRO_ASAN=ON >/dev/null
fi
cmake --build "$build" --target vantiro make-samples >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/vantiro-soak.XXXXXX")
xvfb_pid=
wm_pid=
viewer_pid=
cleanup() {
    for pid in $viewer_pid $wm_pid $xvfb_pid; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    if [ "${SOAK_KEEP:-0}" = 1 ]; then
        echo "soak: work folder kept: $work"
    else
        rm -rf "$work"
    fi
}
trap cleanup EXIT

# ---- the folder
samples=$work/samples
folder=$work/hostile
mkdir -p "$samples" "$folder"
"$build/make-samples" "$samples" >/dev/null
SOAK_SEED=${SOAK_SEED:-1} python3 - "$folder" "$top/tests/data/corpus" "$samples" <<'PY'
import os, random, struct, sys

folder, corpus, samples = sys.argv[1], sys.argv[2], sys.argv[3]
rng = random.Random(int(os.environ["SOAK_SEED"]))

def sources():
    found = []
    for root, _, names in os.walk(corpus):
        for n in sorted(names):
            if n.lower().endswith((".jpg", ".jpeg", ".bmp")):
                found.append(os.path.join(root, n))
    found.sort()
    # A sample of the corpus, and every made sample but the 24-megapixel one (its copies
    # alone would fill the cache); that one is kept whole once.
    picked = rng.sample(found, min(len(found), 20))
    made = [os.path.join(samples, n) for n in sorted(os.listdir(samples))
            if n.endswith((".jpg", ".bmp")) and "24mp" not in n]
    return picked + made

count = 0
def put(data, ext, what):
    global count
    count += 1
    with open(os.path.join(folder, "%04d-%s%s" % (count, what, ext)), "wb") as f:
        f.write(data)

def flips(data, n, span):
    b = bytearray(data)
    for _ in range(n):
        i = rng.randrange(min(len(b), span))
        b[i] ^= 1 << rng.randrange(8)
    return bytes(b)

def jpeg_patches(data):
    out = []
    i = 2
    while i + 4 <= len(data) and data[i] == 0xFF:
        marker, length = data[i + 1], struct.unpack(">H", data[i + 2:i + 4])[0]
        if marker in (0xC0, 0xC1, 0xC2) and i + 10 <= len(data):
            for w, h in ((0, 480), (65535, 65535), (1, 60000), (40000, 40000)):
                b = bytearray(data)
                b[i + 5:i + 9] = struct.pack(">HH", h, w)
                out.append(("size", bytes(b)))
            for precision in (0, 12, 16):
                b = bytearray(data); b[i + 4] = precision; out.append(("bits", bytes(b)))
            for comps in (0, 2, 4, 255):
                b = bytearray(data); b[i + 9] = comps; out.append(("comps", bytes(b)))
        if marker in (0xC4, 0xDB, 0xDD, 0xC0, 0xC2):
            for l in (0, 1, 2, length - 1, length + 7, 65535):
                b = bytearray(data); b[i + 2:i + 4] = struct.pack(">H", l & 0xFFFF)
                out.append(("len%02x" % marker, bytes(b)))
        if marker == 0xDA:
            break
        i += 2 + length
    return out

def bmp_patches(data):
    out = []
    if len(data) < 54 or data[:2] != b"BM":
        return out
    for w, h in ((0, 10), (-5, 10), (100000, 100000), (16384, 16385), (3, -2147483648)):
        b = bytearray(data); b[18:26] = struct.pack("<ii", w, h); out.append(("size", bytes(b)))
    for bits in (0, 2, 3, 7, 33, 64, 65535):
        b = bytearray(data); b[28:30] = struct.pack("<H", bits); out.append(("bits", bytes(b)))
    for comp in (1, 2, 3, 99):
        b = bytearray(data); b[30:34] = struct.pack("<I", comp); out.append(("comp", bytes(b)))
    for off in (0, 13, len(data) + 100, 0xFFFFFFFF):
        b = bytearray(data); b[10:14] = struct.pack("<I", off & 0xFFFFFFFF); out.append(("offbits", bytes(b)))
    for colours in (1 << 20, 0xFFFFFFFF):
        b = bytearray(data); b[46:50] = struct.pack("<I", colours); out.append(("colours", bytes(b)))
    return out

for path in sources():
    data = open(path, "rb").read()
    if len(data) < 16:
        continue
    ext = os.path.splitext(path)[1].lower()
    put(data, ext, "good")
    for _ in range(2):
        put(flips(data, rng.randint(1, 4), 1024), ext, "flip-head")
    put(flips(data, rng.randint(8, 64), len(data)), ext, "flip-body")
    cuts = sorted({1, 2, 10, 60, len(data) // 3, len(data) - 1} | {rng.randrange(1, len(data)) for _ in range(2)})
    for cut in cuts:
        if 0 < cut < len(data):
            put(data[:cut], ext, "cut")
    patches = jpeg_patches(data) if ext in (".jpg", ".jpeg") else bmp_patches(data)
    for what, patched in rng.sample(patches, min(len(patches), 4)):
        put(patched, ext, what)
    put(data, ".bmp" if ext != ".bmp" else ".jpg", "wrong-ext")
# The 24-megapixel sample once, whole and cut.
for n in os.listdir(samples):
    if "24mp" in n:
        data = open(os.path.join(samples, n), "rb").read()
        put(data, ".jpg", "good-24mp")
        put(data[: len(data) // 2], ".jpg", "cut-24mp")
put(b"", ".jpg", "empty")
put(b"", ".bmp", "empty")
PY
# The viewer starts on a picture that decodes (the corpus's own files are often broken); the
# special entries sort right after it, so that the read-ahead and the first steps meet them.
first=$folder/0000-0-start.jpg
cp "$samples/02-sunset.jpg" "$first"
mkdir "$folder/0000-1-x.jpg"
ln -s "$folder/nowhere.jpg" "$folder/0000-1-dangling.jpg"
if [ "${SOAK_NO_SPECIAL:-0}" != 1 ]; then
    mkfifo "$folder/0000-1-fifo.jpg" "$folder/0000-1-fifo.bmp"
fi
files=$(find "$folder" -mindepth 1 -maxdepth 1 | wc -l)

# ---- the X server, the window manager, the viewer
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || { echo "soak: Xvfb did not start" >&2; exit 2; }
export DISPLAY=:$(head -n 1 "$work/display")
if command -v openbox >/dev/null; then
    openbox >"$work/openbox.log" 2>&1 &
    wm_pid=$!
    # The viewer starts once openbox manages the screen (it announces itself on the root
    # window): a window mapped while the manager is still starting can be left unmapped.
    for _ in $(seq 250); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
        kill -0 "$wm_pid" 2>/dev/null || break
        sleep 0.02
    done
fi

mkdir -m 700 "$work/runtime"
printf '[Window]\nFit=0\n' >"$work/settings.ini"
log=$work/viewer.log
XDG_RUNTIME_DIR=$work/runtime VANTIRO_SETTINGS=$work/settings.ini QT_QPA_PLATFORM=xcb \
    ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:quarantine_size_mb=32 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/vantiro" "$first" >"$log" 2>&1 &
viewer_pid=$!

fail() {
    echo "soak: FAIL: $*" >&2
    echo "--- the viewer's output (last 60 lines):" >&2
    tail -n 60 "$log" >&2 || true
    exit 1
}
sanitizer_report() {
    grep -q -E 'ERROR: AddressSanitizer|runtime error:|ERROR: LeakSanitizer|SUMMARY: (Address|Undefined)' "$log"
}
rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$viewer_pid/status" 2>/dev/null || echo 0; }
alive() { kill -0 "$viewer_pid" 2>/dev/null; }

find_window() { xdotool search --onlyvisible --pid "$viewer_pid" --name '^Vtro' 2>/dev/null | head -n 1 || true; }
wid=
# A hang guard for the start only: an AddressSanitizer build on a busy machine (two cores, a
# compile beside it) can take many seconds before its first picture.
for _ in $(seq 1200); do
    alive || fail "the viewer ended at start"
    wid=$(find_window)
    [ -n "$wid" ] && case $(xdotool getwindowname "$wid" 2>/dev/null) in "Vtro - "*) break ;; esac
    wid=
    sleep 0.1
done
[ -n "$wid" ] || fail "no viewer window with a picture within 120 s (it stopped answering at start)"
sleep 1
base_kb=$(rss_kb)
avail_kb=$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo)
limit_kb=$((base_kb + avail_kb / 4 * 3))

# The main window's title; the window is looked up again when it was replaced.
title() {
    xdotool getwindowname "$wid" 2>/dev/null && return 0
    local found
    found=$(find_window)
    [ -n "$found" ] && wid=$found && xdotool getwindowname "$wid" 2>/dev/null
    return 0
}
# Any other visible window of the viewer: an error box.
box() { xdotool search --onlyvisible --pid "$viewer_pid" --name '' 2>/dev/null | grep -v -x "$wid" | head -n 1 || true; }

steps=0
boxes=0
slowest_ms=0
peak_kb=$base_kb
# One step: the key, then wait until the title changes or an error box shows (closed with
# Return); more than the step limit fails.
step() {
    local key=$1 before now start elapsed b
    before=$(title)
    start=$(date +%s%N)
    xdotool windowfocus "$wid" 2>/dev/null || true
    xdotool key --clearmodifiers "$key"
    while :; do
        alive || fail "the viewer ended (crash) after $steps steps"
        now=$(title)
        [ "$now" != "$before" ] && break
        b=$(box)
        if [ -n "$b" ]; then
            boxes=$((boxes + 1))
            xdotool windowfocus "$b" 2>/dev/null || true
            xdotool key --window "$b" Return 2>/dev/null || true
            xdotool key Return 2>/dev/null || true
            sleep 0.05
            [ -z "$(box)" ] && break
        fi
        elapsed=$((($(date +%s%N) - start) / 1000000))
        [ "$elapsed" -gt $((step_limit * 1000)) ] && fail "a step ($key from \"$before\") took more than ${step_limit} s"
        sleep 0.02
    done
    elapsed=$((($(date +%s%N) - start) / 1000000))
    [ "$elapsed" -gt "$slowest_ms" ] && slowest_ms=$elapsed
    steps=$((steps + 1))
    sanitizer_report && fail "a sanitizer report after $steps steps"
    local rss
    rss=$(rss_kb)
    [ "$rss" -gt "$peak_kb" ] && peak_kb=$rss
    [ "$rss" -gt "$limit_kb" ] && fail "resident memory $((rss / 1024)) MB above the budget $((limit_kb / 1024)) MB"
    return 0
}

echo "soak: $files entries in the folder, $minutes min on display $DISPLAY, budget $((limit_kb / 1024)) MB resident"
deadline=$(($(date +%s) + minutes * 60))
round=0
while [ "$(date +%s)" -lt "$deadline" ]; do
    round=$((round + 1))
    # Fast: forward steps back to back, then a few back.
    for _ in $(seq 25); do step Right; done
    for _ in $(seq 5); do step Left; done
    # Slow: a pause after each step lets the read-ahead and the idle pass run.
    for _ in $(seq 4); do
        step Right
        sleep 1.5
    done
    echo "soak: round $round, $steps steps, $boxes error boxes, slowest step ${slowest_ms} ms, peak $((peak_kb / 1024)) MB"
done

# Esc ends the program.
xdotool windowfocus "$wid" 2>/dev/null || true
xdotool key Escape
for _ in $(seq 200); do
    alive || break
    sleep 0.1
done
alive && fail "Esc did not end the viewer within 20 s"
status=0
wait "$viewer_pid" || status=$?
viewer_pid=
[ "$status" -eq 0 ] || fail "the viewer exited with status $status"
sanitizer_report && fail "a sanitizer report"
echo "soak: PASS: $minutes min, $steps steps over $files entries, $boxes error boxes closed, slowest step ${slowest_ms} ms, peak resident $((peak_kb / 1024)) MB (budget $((limit_kb / 1024)) MB)"
