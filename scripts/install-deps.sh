#!/usr/bin/env bash
# Installs the Debian 12 packages the client, its tests and its benchmarks need.
# Only what is missing is installed, so a second run is quick.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config git ccache
    qt6-base-dev qt6-translations-l10n
    libcurl4-openssl-dev libpcre2-dev libcpp-httplib-dev nlohmann-json3-dev libsqlite3-dev
    libgtest-dev libbenchmark-dev
    fonts-wqy-microhei
    clang libclang-rt-14-dev
    xdg-utils
    python3
    librsvg2-bin
    desktop-file-utils appstream groff-base
    dpkg-dev lintian
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if ((${#missing[@]} > 0)); then
    sudo=""
    if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
