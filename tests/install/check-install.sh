#!/usr/bin/env bash
# Installs a build into a temporary DESTDIR, as a package would lay it out
# under /usr, and checks what a desktop and a user find there.
# Usage: check-install.sh BUILD_DIR
set -euo pipefail
build=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null

id=org.trevolin.Trevolin
files=(
    usr/bin/trevolin
    usr/bin/trevolin-sample-site
    usr/share/applications/$id.desktop
    usr/share/icons/hicolor/scalable/apps/$id.svg
    usr/share/metainfo/$id.metainfo.xml
    usr/share/man/man1/trevolin.1.gz
    usr/share/man/man1/trevolin-sample-site.1.gz
    usr/share/doc/trevolin/copyright
    usr/share/doc/trevolin/changelog.gz
)
for size in 16 24 32 48 64 128 256; do files+=(usr/share/icons/hicolor/${size}x${size}/apps/$id.png); done
for file in "${files[@]}"; do
    [[ -f $root/$file ]] || fail "$file is not installed"
done
for program in trevolin trevolin-sample-site; do
    [[ -x $root/usr/bin/$program ]] || fail "$program is not executable"
    # An installed program must not lean on the build tree.
    if readelf -d "$root/usr/bin/$program" | grep -E 'RPATH|RUNPATH' | grep -qF "$(cd "$build" && pwd)"; then
        fail "$program still looks for libraries in the build tree"
    fi
done

desktop-file-validate "$root/usr/share/applications/$id.desktop"
appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml" >/dev/null
# What the menu entry names must be what was installed.
grep -qx "Exec=trevolin" "$root/usr/share/applications/$id.desktop" || fail "Exec is not trevolin"
grep -qx "Icon=$id" "$root/usr/share/applications/$id.desktop" || fail "Icon is not $id"
grep -qF "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$root/usr/share/metainfo/$id.metainfo.xml" ||
    fail "the AppStream record does not launch $id.desktop"

for page in trevolin trevolin-sample-site; do
    warnings=$(zcat "$root/usr/share/man/man1/$page.1.gz" | LC_ALL=C.UTF-8 groff -k -man -Tutf8 -ww -z 2>&1)
    [[ -z $warnings ]] || fail "$page.1: $warnings"
done

# No display, no platform plugin named: --version must still answer.
version=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/trevolin" --version)
[[ $(head -n 1 <<<"$version") == "trevolin 1.0" ]] || fail "--version printed: $version"
echo "installed and checked: ${#files[@]} files"
