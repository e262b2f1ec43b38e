#!/usr/bin/env bash
# Builds the Debian package from a Release build (hardened with Debian's
# build flags) without a site root, so the client asks for one at first
# start; then checks it as a user would get it: unpacked into a temporary
# folder, the packaged `trevolin --version` runs without a display, a search
# without a site is refused, and lintian finds no errors. The .deb is left in
# build-pkg/.
set -euo pipefail
cd "$(dirname "$0")/.."

dir=build-pkg
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTREVOLIN_TESTS=OFF -DSITE_ROOT= \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$dir" -j "$(nproc)"
rm -f "$dir"/trevolin_*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
deb=$(ls "$dir"/trevolin_*.deb)
echo "Built $deb"
dpkg-deb --field "$deb" Package Version Depends Recommends
# A description given as several CMake strings comes out as a list joined
# with ";": at the start of a continuation line, or glued to the next word.
if dpkg-deb --field "$deb" Description | grep -nE '^ ;|;([^ ]|$)'; then
    echo "The package description holds a list joined with ';' (cmake/Packaging.cmake)" >&2
    exit 1
fi

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
echo "Packaged binary, run without a display:"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$unpacked/usr/bin/trevolin" --version
# Built without a site, it names none: with an empty store a search is refused (exit 2).
mkdir "$unpacked/data"
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_DATA_HOME="$unpacked/data" \
    "$unpacked/usr/bin/trevolin" --search test 2>"$unpacked/no-site.txt" || status=$?
if [[ $status -ne 2 ]] || ! grep -q "no site to search" "$unpacked/no-site.txt"; then
    echo "The packaged client has a built-in site (exit $status):" >&2
    cat "$unpacked/no-site.txt" >&2
    exit 1
fi
echo "Packaged binary has no built-in site: $(cat "$unpacked/no-site.txt")"

# Errors fail the script; warnings and notes are printed for the record.
lintian --fail-on error --display-info "$deb"
echo "lintian: no errors"
