#!/usr/bin/env bash
# Installs what building, running and testing Vantiro needs, from Debian's packages.
# Installs only what is missing; safe to run again. Needs root or sudo when something is missing.
set -euo pipefail

packages=(
    g++ cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-translations-l10n libgl-dev
    qt6-l10n-tools qt6-tools-dev
    libturbojpeg0-dev libjpeg62-turbo-dev libfontconfig-dev libxcb1-dev libgtest-dev
    icc-profiles-free colord-data liblcms2-dev
    libheif-dev qt6-image-formats-plugins libexiv2-dev
    fonts-ipafont-gothic locales
    xvfb xauth openbox x11-utils xdotool imagemagick weston qt6-wayland
    desktop-file-utils appstream xdg-utils mandoc
    clang libclang-rt-14-dev clang-format
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
fi

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get update -q
    "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"
fi

# The Japanese and the American English locales, under which the tests check again that every
# text is shown whole in each language of the captions.
for wanted in ja_JP en_US; do
    if ! locale -a 2>/dev/null | grep -qi "^$wanted\.utf-\?8$"; then
        echo "Generating the locale $wanted.UTF-8"
        "${sudo[@]}" localedef -i "$wanted" -c -f UTF-8 -A /usr/share/locale/locale.alias "$wanted.UTF-8"
    fi
done
