#!/usr/bin/env bash
# Installs the Debian 12 packages the client, its tests and its benchmarks need;
# with --run, only those that building and running the client and the sample
# site need (scripts/run.sh). Only what is missing is installed, so a second
# run is quick.
set -euo pipefail

usage() { echo "usage: $0 [--run]" >&2; }

# Building the client and the sample site (tests off), and what they need at
# run time: Qt's own texts in Chinese, a CJK font, and xdg-open for links.
# rsvg-convert renders the window icon at build time. QtKeychain keeps the
# search servers' passwords in the desktop's keyring.
run_packages=(
    build-essential cmake ninja-build pkg-config ccache
    qt6-base-dev qt6-translations-l10n qtkeychain-qt6-dev
    libcurl4-openssl-dev libpcre2-dev libcpp-httplib-dev nlohmann-json3-dev libsqlite3-dev
    librsvg2-bin
    fonts-wqy-microhei
    xdg-utils
)
# The tests, the benchmarks, the sanitizer and fuzz builds and the package check.
developer_packages=(
    git
    libgtest-dev libbenchmark-dev
    clang libclang-rt-14-dev
    python3
    desktop-file-utils appstream groff-base
    dpkg-dev lintian
)

packages=("${run_packages[@]}")
case ${1-} in
    "") packages+=("${developer_packages[@]}") ;;
    --run) ;;
    *) usage; exit 2 ;;
esac
if (($# > 1)); then usage; exit 2; fi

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
