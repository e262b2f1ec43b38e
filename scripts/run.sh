#!/usr/bin/env bash
# Installs what is missing, builds, starts the sample share-search site on
# 127.0.0.1:8930 and the client pointed at it; the site stops with the client.
set -euo pipefail
cd "$(dirname "$0")/.."

port=${TREVOLIN_SITE_PORT:-8930}
port_taken() {
    local other=$((port < 65535 ? port + 1 : port - 1))
    echo "Port ${port} is in use; set TREVOLIN_SITE_PORT to another port for the sample site," \
        "for example: TREVOLIN_SITE_PORT=${other} scripts/run.sh" >&2
    exit 1
}
if [[ ! $port =~ ^[0-9]+$ ]] || ((10#$port < 1 || 10#$port > 65535)); then
    echo "TREVOLIN_SITE_PORT must be a port number (1 to 65535), not '${port}'" >&2
    exit 1
fi
port=$((10#$port))
# Something already answers there (an earlier demo, another server): say so
# before anything is installed or built. The site's own start below catches
# a port that is taken without answering.
if (exec 3<>"/dev/tcp/127.0.0.1/${port}") 2>/dev/null; then port_taken; fi

scripts/install-deps.sh --run

cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=Release -DTREVOLIN_TESTS=OFF \
    -DSITE_ROOT="http://127.0.0.1:${port}/" >/dev/null
cmake --build build-run -j "$(nproc)"

site=
scratch=
cleanup() {
    if [[ -n $site ]]; then kill "$site" 2>/dev/null || true; fi
    # Only links to the user's configuration and data are in here besides the
    # demo's own files; rm does not follow them.
    if [[ -n $scratch ]]; then rm -rf -- "$scratch"; fi
}
trap cleanup EXIT

build-run/site/trevolin-sample-site --port "$port" > build-run/sample-site.log 2>&1 &
site=$!
# The site says it serves once it has bound its port, or ends at once when it
# cannot.
for _ in $(seq 50); do
    if grep -q "serving" build-run/sample-site.log || ! kill -0 "$site" 2>/dev/null; then break; fi
    sleep 0.1
done
if ! kill -0 "$site" 2>/dev/null; then
    site=
    if grep -q "cannot listen" build-run/sample-site.log; then port_taken; fi
    echo "The sample site could not start:" >&2
    cat build-run/sample-site.log >&2
    exit 1
fi

# The client gets a configuration folder of its own, whose net-disk rules
# count the sample site's share pages as a net disk, so that every verdict of
# the share check shows. Everything else in the user's configuration (fonts,
# theme, default browser) is linked in; the client's own folder is a copy, so
# nothing the client writes reaches the real one.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/trevolin-run.XXXXXX")
real_config=${XDG_CONFIG_HOME:-$HOME/.config}
mkdir "$scratch/config" "$scratch/data" "$scratch/bin"
if [[ -d $real_config ]]; then
    find -H "$real_config" -mindepth 1 -maxdepth 1 ! -name trevolin -exec ln -s {} "$scratch/config/" \;
fi
mkdir "$scratch/config/trevolin"
if [[ -d $real_config/trevolin ]]; then cp -a "$real_config/trevolin/." "$scratch/config/trevolin/"; fi
cat > "$scratch/config/trevolin/clouds.json" <<'JSON'
{ "clouds": [ { "id": "sample", "name": "示例网盘", "hosts": ["127.0.0.1"], "paths": ["/s/"],
    "codeParameter": "pwd", "codeInLink": true, "check": "markers", "base": "",
    "aliveMarkers": ["示例网盘分享页"], "deadMarkers": [], "needsCodeMarkers": ["请输入提取码", "提取码错误"] } ] }
JSON

# The demo's history and the sample site's shares and verdicts go to a data
# folder of its own, removed with the configuration folder: the user's store
# never sees them. The rest of the user's data folder (fonts above all) is
# linked in.
real_data=${XDG_DATA_HOME:-$HOME/.local/share}
if [[ -d $real_data ]]; then
    find -H "$real_data" -mindepth 1 -maxdepth 1 ! -name trevolin -exec ln -s {} "$scratch/data/" \;
fi

# The browser a share link opens in may outlive the client and this folder,
# so xdg-open runs with the user's own XDG variables, exactly as they were.
if real_open=$(command -v xdg-open); then
    {
        echo '#!/usr/bin/env bash'
        for name in XDG_CONFIG_HOME XDG_DATA_HOME; do
            if [[ -v $name ]]; then printf 'export %s=%q\n' "$name" "${!name}"; else echo "unset $name"; fi
        done
        printf 'exec %q "$@"\n' "$real_open"
    } > "$scratch/bin/xdg-open"
    chmod +x "$scratch/bin/xdg-open"
fi

echo "Sample site on http://127.0.0.1:${port}/ (requests logged to build-run/sample-site.log)"
XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" \
    PATH="$scratch/bin:$PATH" build-run/app/trevolin
