#!/usr/bin/env bash
# Installs what is missing, builds, starts the sample share-search site on
# 127.0.0.1:8930 and the client pointed at it; the site stops with the client.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

port=${TREVOLIN_SITE_PORT:-8930}
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=Release -DTREVOLIN_TESTS=OFF \
    -DSITE_ROOT="http://127.0.0.1:${port}/" >/dev/null
cmake --build build-run -j "$(nproc)"

build-run/site/trevolin-sample-site --port "$port" > build-run/sample-site.log 2>&1 &
site=$!
trap 'kill "$site" 2>/dev/null || true' EXIT
sleep 0.3
if ! kill -0 "$site" 2>/dev/null; then
    echo "The sample site could not start:" >&2
    cat build-run/sample-site.log >&2
    exit 1
fi
echo "Sample site on http://127.0.0.1:${port}/ (requests logged to build-run/sample-site.log)"
build-run/app/trevolin
