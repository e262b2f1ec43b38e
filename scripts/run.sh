#!/usr/bin/env bash
# Installs what is missing, builds, starts the sample share-search site on
# 127.0.0.1:8930 and the sample search server (PanSou's API) on 127.0.0.1:8931,
# and the client pointed at both; they stop with the client.
set -euo pipefail
cd "$(dirname "$0")/.."

# A port number from the variable named $1 (default $2), or the script ends.
checked_port() {
    local value=${!1:-$2}
    if [[ ! $value =~ ^[0-9]+$ ]] || ((10#$value < 1 || 10#$value > 65535)); then
        echo "$1 must be a port number (1 to 65535), not '${value}'" >&2
        exit 1
    fi
    echo $((10#$value))
}
port=$(checked_port TREVOLIN_SITE_PORT 8930)
pansou_port=$(checked_port TREVOLIN_PANSOU_PORT 8931)
if ((port == pansou_port)); then
    echo "The sample site and the sample search server need two ports, not both ${port};" \
        "set TREVOLIN_SITE_PORT or TREVOLIN_PANSOU_PORT to another one" >&2
    exit 1
fi

# $1 is the variable, $2 the port taken, $3 what wanted it; the port
# suggested is neither of the two the demo uses.
say_taken() {
    local other=$(($2 < 65535 ? $2 + 1 : $2 - 1))
    if ((other == port || other == pansou_port)); then other=$(($2 < 65534 ? $2 + 2 : $2 - 2)); fi
    echo "Port $2 is in use; set $1 to another port for $3," \
        "for example: $1=${other} scripts/run.sh" >&2
    exit 1
}
port_taken() { say_taken TREVOLIN_SITE_PORT "$port" "the sample site"; }
pansou_port_taken() { say_taken TREVOLIN_PANSOU_PORT "$pansou_port" "the sample search server"; }
# Something already answers there (an earlier demo, another server): say so
# before anything is installed or built. The program's own start below
# catches a port that is taken without answering.
if (exec 3<>"/dev/tcp/127.0.0.1/${port}") 2>/dev/null; then port_taken; fi
if (exec 3<>"/dev/tcp/127.0.0.1/${pansou_port}") 2>/dev/null; then pansou_port_taken; fi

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

build-run/site/trevolin-sample-site --port "$port" --pansou-port "$pansou_port" \
    > build-run/sample-site.log 2>&1 &
site=$!
# The program says it serves once it has bound each port, or ends at once when
# it cannot.
for _ in $(seq 50); do
    if grep -q "serving the search server" build-run/sample-site.log || ! kill -0 "$site" 2>/dev/null; then
        break
    fi
    sleep 0.1
done
if ! grep -q "serving the search server" build-run/sample-site.log; then
    if ! kill -0 "$site" 2>/dev/null; then
        site=
        if grep -qF "cannot listen on 127.0.0.1:${pansou_port} (search server)" build-run/sample-site.log; then
            pansou_port_taken
        fi
        if grep -q "cannot listen" build-run/sample-site.log; then port_taken; fi
    fi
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

# The sample site's second layout (/v2/) is a site described as data: the
# example rules file, its root pointed at the port the site got.
example=dist/sites/sample-site-v2.json
mkdir -p "$scratch/config/trevolin/sites"
sed "s|\"root\": \"http://127.0.0.1:8930/v2/\"|\"root\": \"http://127.0.0.1:${port}/v2/\"|" "$example" \
    > "$scratch/config/trevolin/sites/sample-site-v2.json"
if ! grep -qF "\"root\": \"http://127.0.0.1:${port}/v2/\"" "$scratch/config/trevolin/sites/sample-site-v2.json"; then
    echo "$example has no root http://127.0.0.1:8930/v2/ to point at port ${port}" >&2
    exit 1
fi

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

# Every source is named, the described site too (naming sources leaves out
# those not named), so 设置 shows them as this run's; they are kept only
# when changed there.
client_args=(--site "http://127.0.0.1:${port}/" --pansou "http://127.0.0.1:${pansou_port}/"
    --site-rules "$scratch/config/trevolin/sites/sample-site-v2.json")

echo "Sample site on http://127.0.0.1:${port}/ and sample search server on" \
    "http://127.0.0.1:${pansou_port}/ (requests logged to build-run/sample-site.log)"
XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" \
    PATH="$scratch/bin:$PATH" build-run/app/trevolin "${client_args[@]}"
