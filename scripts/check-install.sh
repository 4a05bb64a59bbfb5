#!/usr/bin/env bash
# Installs a build into a temporary prefix and checks the installed tree:
# scripts/check-install.sh BUILD_DIR
# Validates the desktop entry (desktop-file-validate), the AppStream metainfo (appstreamcli
# validate --pedantic) and the man page (mandoc -T lint), failing on any finding of theirs;
# checks that every file is in place, that the installed viewer answers -h, --help and --version
# without a display, that it finds its help files from where it is installed (also after the
# whole tree is moved), and that it keeps its settings in the user's configuration folder unless
# a portable settings file sits beside it. Needs no network and no display.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -ne 1 ] || [ ! -f "$1/CMakeCache.txt" ]; then
    echo "usage: scripts/check-install.sh BUILD_DIR (a configured and built tree)" >&2
    exit 2
fi
build=$(cd "$1" && pwd)

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix

failures=0
fail() {
    echo "check-install: $*" >&2
    failures=$((failures + 1))
}

cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
bindir=$(cache CMAKE_INSTALL_BINDIR)
datadir=$(cache CMAKE_INSTALL_DATADIR)
mandir=$(cache CMAKE_INSTALL_MANDIR)
version=$(cache CMAKE_PROJECT_VERSION)
: "${bindir:=bin}" "${datadir:=share}" "${mandir:=$datadir/man}"

cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1 || {
    cat "$tmp/install.log" >&2
    echo "check-install: cmake --install failed" >&2
    exit 1
}

exe=$prefix/$bindir/vantiro
help=$prefix/$datadir/vantiro/help
id=io.github.vantiro.vantiro
desktop=$prefix/$datadir/applications/$id.desktop
metainfo=$prefix/$datadir/metainfo/$id.metainfo.xml
icon48=$prefix/$datadir/icons/hicolor/48x48/apps/vantiro.png
iconsvg=$prefix/$datadir/icons/hicolor/scalable/apps/vantiro.svg
manpage=$prefix/$mandir/man1/vantiro.1

# Every file in place.
[ -x "$exe" ] || fail "the executable $exe is missing"
for f in "$help/top.html" "$desktop" "$metainfo" "$icon48" "$iconsvg" "$manpage"; do
    [ -s "$f" ] || fail "missing or empty: ${f#"$prefix"/}"
done
for f in "$top"/help/*; do
    [ -e "$help/$(basename "$f")" ] || fail "help file not installed: $(basename "$f")"
done
[ ! -e "$prefix/$bindir/help" ] || fail "a help folder beside the installed executable hides the real lookup"

# The icon: a 48 x 48 PNG, and an SVG.
if [ -s "$icon48" ]; then
    signature=$(od -An -tx1 -N8 "$icon48" | tr -d ' \n')
    size=$(od -An -tu1 -j16 -N8 "$icon48" | tr -s ' ' | sed 's/^ //')
    [ "$signature" = 89504e470d0a1a0a ] || fail "the 48x48 icon is not a PNG"
    [ "$size" = "0 0 0 48 0 0 0 48" ] || fail "the 48x48 icon is not 48 x 48 pixels (IHDR: $size)"
fi
if [ -s "$iconsvg" ] && ! grep -q '<svg' "$iconsvg"; then
    fail "the scalable icon is not an SVG"
fi

# Desktop entry and metainfo, as a software centre and a file manager read them. The validators
# exit with success on hints and pedantic findings, so any line they print counts.
for tool in desktop-file-validate appstreamcli mandoc; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/setup.sh installs it)"
done
if [ -s "$desktop" ] && command -v desktop-file-validate >/dev/null; then
    if ! desktop-file-validate "$desktop" >"$tmp/desktop.log" 2>&1 || [ -s "$tmp/desktop.log" ]; then
        fail "desktop-file-validate: $(cat "$tmp/desktop.log")"
    fi
    grep -qx 'Exec=vantiro %f' "$desktop" || fail "the desktop entry does not start 'vantiro %f'"
    grep -qx 'MimeType=image/jpeg;image/bmp;' "$desktop" || fail "the desktop entry does not offer JPEG and BMP"
    grep -qx 'Icon=vantiro' "$desktop" || fail "the desktop entry does not name the installed icon"
    grep -q '^Name\[ja\]=' "$desktop" || fail "the desktop entry has no Japanese name"
    grep -q '^Comment\[ja\]=' "$desktop" || fail "the desktop entry has no Japanese comment"
fi
if [ -s "$metainfo" ] && command -v appstreamcli >/dev/null; then
    if ! appstreamcli validate --pedantic --no-net --no-color "$metainfo" >"$tmp/appstream.log" 2>&1 \
        || grep -Eq '^[EWIP]: ' "$tmp/appstream.log"; then
        fail "appstreamcli validate --pedantic: $(cat "$tmp/appstream.log")"
    fi
    # The whole tree as well: the desktop entry that the metainfo launches must be installed.
    if ! appstreamcli validate-tree --pedantic --no-net --no-color "$prefix" >"$tmp/appstream.log" 2>&1 \
        || grep -Eq '^[EWIP]: ' "$tmp/appstream.log"; then
        fail "appstreamcli validate-tree --pedantic: $(cat "$tmp/appstream.log")"
    fi
    grep -q "<id>$id</id>" "$metainfo" || fail "the metainfo's component id is not $id"
    grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" \
        || fail "the metainfo does not launch $id.desktop"
    grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo has no release $version"
fi

# The man page: clean under mandoc's lint, and formats without warnings.
if [ -s "$manpage" ]; then
    if command -v mandoc >/dev/null; then
        if ! mandoc -T lint "$manpage" >"$tmp/mandoc.log" 2>&1 || [ -s "$tmp/mandoc.log" ]; then
            fail "mandoc -T lint: $(cat "$tmp/mandoc.log")"
        fi
    fi
    if command -v groff >/dev/null; then
        warnings=$(LC_ALL=C.UTF-8 groff -man -ww -z -K utf8 "$manpage" 2>&1) || true
        [ -z "$warnings" ] || fail "the man page has formatting warnings: $warnings"
    fi
    # Every section and key the viewer reads from its settings file, and the variable that
    # names another file, has its entry (a .SS line for a section, a .BR line for a key).
    keys=$(perl -0777 -ne 'while (/Read\w+\(\s*QStringLiteral\("([^"]+)"\),\s*QStringLiteral\("([^"]+)"\)/g) { print "$1 $2\n" }' \
        "$top"/app/*.cpp | sort -u)
    [ -n "$keys" ] || fail "no settings keys found in app/*.cpp (has the way they are read changed?)"
    while read -r section key; do
        [ -n "$section" ] || continue
        grep -qxF ".SS \"[$section]\"" "$manpage" || fail "the man page has no section [$section] of the settings"
        grep -qE "^\.BR $key " "$manpage" || fail "the man page does not document the settings key $key"
    done <<<"$keys"
    for variable in $(grep -ohE 'qEnvironmentVariable\("VANTIRO_[A-Z_]+"\)' "$top"/app/*.cpp | sed 's/.*("\(.*\)")/\1/' | sort -u); do
        grep -qxF ".B $variable" "$manpage" || fail "the man page does not document $variable"
    done
fi

# -h, --help and --version answer without a display and open no window.
nodisplay=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
if [ -x "$exe" ]; then
    for option in -h --help; do
        if out=$("${nodisplay[@]}" timeout 60 "$exe" "$option" 2>"$tmp/err"); then
            grep -qi 'vantiro' <<<"$out" || fail "vantiro $option printed no usage: '$out'"
        else
            fail "vantiro $option failed: $(cat "$tmp/err")"
        fi
    done
    if out=$("${nodisplay[@]}" timeout 60 "$exe" --version 2>"$tmp/err"); then
        grep -qF "$version" <<<"$out" || fail "vantiro --version does not print $version: '$out'"
    else
        fail "vantiro --version failed: $(cat "$tmp/err")"
    fi
fi

# The installed viewer finds its help files: the viewer's own lookup, run from the installed
# bin folder, must land on <datadir>/vantiro/help, and still after the tree is moved.
probe=$build/tools/help-dir-probe
if [ -x "$probe" ]; then
    check_help() { # PREFIX
        local found wanted
        cp "$probe" "$1/$bindir/help-dir-probe"
        found=$("$1/$bindir/help-dir-probe" 2>&1) || true
        rm -f "$1/$bindir/help-dir-probe"
        wanted=$(cd "$1/$datadir/vantiro/help" 2>/dev/null && pwd -P) || wanted="$1/$datadir/vantiro/help"
        [ "$found" = "$wanted" ] || fail "an executable in ${1#"$tmp"/}/$bindir finds its help at '$found', not $wanted"
    }
    check_help "$prefix"
    mv "$prefix" "$tmp/moved"
    check_help "$tmp/moved"
    mv "$tmp/moved" "$prefix"

    # The settings file of the installed viewer: in the user's configuration folder, although
    # the bin folder can be written here (as ~/.local/bin can); beside the executable only for
    # a portable copy, which brings its settings file along.
    check_settings() { # WANTED [XDG_CONFIG_HOME]
        local found
        local -a environment=(env -u XDG_CONFIG_HOME HOME="$tmp/home")
        [ $# -lt 2 ] || environment+=(XDG_CONFIG_HOME="$2")
        cp "$probe" "$prefix/$bindir/help-dir-probe"
        found=$("${environment[@]}" "$prefix/$bindir/help-dir-probe" --settings 2>&1) || true
        rm -f "$prefix/$bindir/help-dir-probe"
        [ "$found" = "$1" ] || fail "the installed viewer keeps its settings in '$found', not $1"
    }
    check_settings "$tmp/home/.config/vantiro/vantiro.ini"
    check_settings "$tmp/config/vantiro/vantiro.ini" "$tmp/config"
    : >"$prefix/$bindir/vantiro.ini"
    check_settings "$(cd "$prefix/$bindir" && pwd -P)/vantiro.ini"
    rm -f "$prefix/$bindir/vantiro.ini"
else
    fail "$probe is missing (build the tree first)"
fi

if [ "$failures" -ne 0 ]; then
    echo "check-install: $failures problem(s) in the installed tree" >&2
    exit 1
fi
echo "Installed tree checked: $(cd "$prefix" && find . -type f | sed 's|^\./||' | sort | tr '\n' ' ')"
