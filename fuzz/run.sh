#!/usr/bin/env bash
# Builds the fuzz targets and runs each for a given time over seeds made from the test
# corpus, all at once in the background; waits for them and reports.
#   fuzz/run.sh [SECONDS] [TARGET...]     (default: 600 seconds, every target)
# Output goes to fuzz-out/ at the top of the tree: <target>.log, the grown corpus in
# corpus-<target>/, and any crashing input as crash-<target>-*.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    targets=(dib jpeg jpeg_reuse jpeg_split bmp profile handoff exif qtimage heif photo_record)
fi
build=${VANTIRO_FUZZ_BUILD:-$top/build-fuzz}
out=$top/fuzz-out
mkdir -p "$out"

CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVANTIRO_FUZZ=ON -DVANTIRO_ASAN=ON -DVANTIRO_TESTS=OFF \
    -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >"$out/configure.log"
cmake --build "$build" --target $(printf 'fuzz_%s ' "${targets[@]}") >"$out/build.log"

corpus=$top/tests/data/corpus
seed() {
    local name=$1 dir=$out/seeds-$1
    rm -rf "$dir"
    mkdir -p "$dir"
    case $name in
        dib | bmp) find "$corpus/bmpsuite" -name '*.bmp' -exec cp {} "$dir" \; ;;
        jpeg | jpeg_reuse | jpeg_split) find "$corpus/jpeg" -name '*.jpg' -exec cp --backup=numbered {} "$dir" \; ;;
        qtimage)
            # The first byte chooses the reader: 0 PNG, 1 GIF, 2 WebP, 3 TIFF.
            local i=0 ext
            for ext in png gif webp tiff; do
                convert -size 24x16 xc:red -fill blue -draw 'rectangle 12,0 23,15' "$dir/seed.$ext"
                { printf "\\x0$i"; cat "$dir/seed.$ext"; } >"$dir/$ext"
                rm "$dir/seed.$ext"
                i=$((i + 1))
            done
            ;;
        heif)
            convert -size 24x16 xc:red -fill blue -draw 'rectangle 12,0 23,15' "$dir/seed.heic"
            convert -size 24x16 xc:red -fill blue -draw 'rectangle 12,0 23,15' "$dir/seed.avif"
            ;;
        exif)
            # APP1 payloads: orientation 6 little-endian, 8 big-endian (signature, TIFF header,
            # one directory of one SHORT entry, no next directory)
            printf 'Exif\0\0II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0\x06\0\0\0\0\0\0\0' >"$dir/ii6"
            printf 'Exif\0\0MM\0*\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x08\0\0\0\0\0\0' >"$dir/mm8"
            ;;
        photo_record)
            # The corpus's small JPEGs (their Exif among them) and the other containers
            # exiv2 walks.
            local ext
            for ext in jpg png webp tiff; do
                convert -size 24x16 xc:red -set comment 'seed' "$dir/seed.$ext"
            done
            find "$corpus/jpeg" -name '*.jpg' -size -64k -exec cp --backup=numbered {} "$dir" \;
            ;;
        profile)
            printf '[Window]\nLeft=10\nTop=$1F\n[Buffer]\nThreshold=0.25\n' >"$dir/settings.ini"
            printf '; comment\n[ option ]\n  Key = "quoted value" \n[Buffer]\nThreshold=1.5E-7\n' >"$dir/odd.ini"
            printf '[SlideShow]\r\nInterval=3000\r\n[Window]\r\nLeft=-0x10\r\n' >"$dir/crlf.ini"
            ;;
        handoff)
            # magic, version 1, kind 998877, 7 data bytes, no token, "/a.jpg" and its zero
            printf 'VTRO\x01\x00\x00\x00\xdd\x3d\x0f\x00\x00\x00\x00\x00\x07\x00\x00\x00\x00\x00\x00\x00/a.jpg\x00' \
                >"$dir/plain"
            printf 'VTRO\x01\x00\x00\x00\xdd\x3d\x0f\x00\x00\x00\x00\x00\x02\x00\x00\x00\x16\x00\x00\x00x\x00XDG_ACTIVATION_TOKEN=1' \
                >"$dir/token"
            ;;
    esac
}

pids=()
for name in "${targets[@]}"; do
    seed "$name"
    mkdir -p "$out/corpus-$name"
    (
        cd "$out"
        ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1 \
            "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
            -artifact_prefix="$out/crash-$name-" -print_final_stats=1 \
            "$out/corpus-$name" "$out/seeds-$name" >"$out/$name.log" 2>&1
    ) &
    pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
    if wait "${pids[$i]}"; then
        result=ok
    else
        result=FAILED
        status=1
    fi
    name=${targets[$i]}
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$out/$name.log" | grep -o '[0-9]*$' || echo '?')
    cover=$(grep -o 'cov: [0-9]*' "$out/$name.log" | tail -1 || true)
    echo "fuzz_$name: $result, $runs runs, $cover"
done
ls "$out"/crash-* 2>/dev/null || true
exit $status
