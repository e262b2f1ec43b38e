#!/usr/bin/env bash
# Builds in Release, runs every benchmark beside the limit it is measured
# against in the same run, and prints one table: figure, this client, the
# limit, the ratio and the target.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTREVOLIN_TESTS=OFF -DTREVOLIN_BENCH=ON >/dev/null
cmake --build build-bench -j "$(nproc)"

out=build-bench/results
mkdir -p "$out"
for bench in text_bench web_bench list_fill_bench sources_bench; do
    build-bench/bench/$bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
        --benchmark_format=json >"$out/$bench.json" 2>/dev/null
done

probe=build-bench/bench/client_probe
# Start-up: 21 runs of each, alternating, so all see the same machine.
: >"$out/startup.txt"
for _ in $(seq 21); do
    for mode in startup bare bare-chinese bare-controls; do
        echo "$mode $(PROBE_T0_NS=$(date +%s%N) "$probe" "$mode" 2>/dev/null)" >>"$out/startup.txt"
    done
done
# What each step of the window's start-up costs, 11 runs.
: >"$out/startup-parts.txt"
for _ in $(seq 11); do "$probe" startup-parts 2>/dev/null >>"$out/startup-parts.txt"; done
gap=$("$probe" responsiveness 2>/dev/null)
read -r server_gap server_listed < <("$probe" server-responsiveness 2>/dev/null)
read -r runaway_gap runaway_ms < <("$probe" runaway-rules 2>/dev/null)
growth=$("$probe" memory 2>/dev/null)
load_memory=$(build-bench/bench/load_memory_probe 2>/dev/null)
scheduler=$(build-bench/bench/scheduler_probe 2>/dev/null)
# Round trips through a loopback proxy that puts the sample site 100 ms away.
"$probe" latency >"$out/latency.txt" 2>/dev/null
"$probe" shares >"$out/shares.txt" 2>/dev/null
# Ten net disks answering 100 MB share pages, with the checks' body limit and without.
"$probe" check-memory >"$out/check-memory.txt" 2>/dev/null
"$probe" check-memory unbounded >"$out/check-memory-unbounded.txt" 2>/dev/null
"$probe" store >"$out/store.txt" 2>/dev/null
# The window left alone for 30 s, then the same controls in plain Qt.
idle=$("$probe" idle 30 2>/dev/null)
idle_bare=$("$probe" idle-bare 30 2>/dev/null)

python3 - "$out" "$gap" "$growth" "$load_memory" "$idle" "$idle_bare" "$scheduler" "$server_gap" "$server_listed" "$runaway_gap" "$runaway_ms" <<'PY'
import json, statistics, sys
out, gap, growth, load_memory, idle, idle_bare, scheduler, server_gap, server_listed, runaway_gap, runaway_ms = sys.argv[1:]
runs = {"startup": [], "bare": [], "bare-chinese": [], "bare-controls": []}
for line in open(f"{out}/startup.txt"):
    mode, ms, rss = line.split()
    runs[mode].append((float(ms), float(rss)))
client_ms = statistics.median(r[0] for r in runs["startup"])
bare_ms = statistics.median(r[0] for r in runs["bare"])
client_rss = statistics.median(r[1] for r in runs["startup"])
bare_rss = statistics.median(r[1] for r in runs["bare"])

def median(bench, name):
    data = json.load(open(f"{out}/{bench}.json"))
    for b in data["benchmarks"]:
        if b.get("aggregate_name") == "median" and b["run_name"].split("/")[0] == name:
            return b["real_time"], b["time_unit"]
    raise SystemExit(f"no result for {name}")

def row(figure, client, limit, ratio, target, ok):
    print(f"| {figure} | {client} | {limit} | {ratio} | {target} | {'met' if ok else 'SHORT'} |")

print("| Figure | This client | The limit | Ratio | Target | |")
print("|---|---|---|---|---|---|")
for figure, bench, mine, limit, kind, target in [
    ("parse a result page (1 MB)", "text_bench", "ParseResultPage", "Pcre2JitLimit", "throughput", 0.8),
    ("text search (1 MB)", "text_bench", "TextSearch", "MemmemLimit", "throughput", 0.5),
    ("fetch (1 MB, loopback)", "web_bench", "Fetch", "PlainCurlLimit", "time", 1.1),
    ("re-decode (1 MB UTF-8)", "web_bench", "Redecode", "IconvLimit", "time", 1.2),
    ("list fill (1000 rows)", "list_fill_bench", "ResultListFill", "BareTableLimit", "time", 1.2),
    ("a server's answer of 5,000 rows (1 MB) into rows", "sources_bench", "ServerAnswerRows", "NlohmannParseLimit", "time", 1.5),
]:
    t, unit = median(bench, mine)
    l, _ = median(bench, limit)
    if kind == "throughput":
        ratio = l / t  # same bytes, so throughput ratio = inverse time ratio
        row(figure, f"{t:.3f} {unit}", f"{l:.3f} {unit}", f"{ratio:.2f}x throughput", f">= {target}x", ratio >= target)
    else:
        ratio = t / l
        row(figure, f"{t:.3f} {unit}", f"{l:.3f} {unit}", f"{ratio:.2f}x time", f"<= {target}x", ratio <= target)
for figure, name in [("filter bar: 1,000 rows loaded filtered on a keystroke", "FilterLoadedRows"),
                     ("filter bar: 1,000 rows sorted by state", "SortLoadedRowsByState")]:
    t, unit = median("list_fill_bench", name)
    ms = t if unit == "ms" else t / 1000.0
    row(figure, f"{ms:.2f} ms", "-", "-", "< 8 ms", ms < 8)
t, unit = median("sources_bench", "DescribedSitePage")
ms = t if unit == "ms" else t / 1000.0
row("a described site's page of 100 rows (200 KB) matched into rows", f"{ms:.2f} ms", "-", "-", "< 10 ms", ms < 10)
cm, bm, cr, br = float(client_ms), float(bare_ms), float(client_rss), float(bare_rss)
row("start-up to window shown", f"{cm:.1f} ms", f"{bm:.1f} ms", f"{cm/bm:.2f}x time", "<= 1.3x", cm / bm <= 1.3)
row("start-up memory (RSS)", f"{cr/1024:.1f} MB", f"{br/1024:.1f} MB", f"{cr/br:.2f}x", "<= 1.2x", cr / br <= 1.2)
cjk_ms = statistics.median(r[0] for r in runs["bare-chinese"])
cjk_rss = statistics.median(r[1] for r in runs["bare-chinese"])
print(f"| (for comparison: the bare window with one Chinese label) | {cjk_ms:.1f} ms, {cjk_rss/1024:.1f} MB | | "
      f"{cm/cjk_ms:.2f}x time, {cr/cjk_rss:.2f}x RSS | | |")
controls_ms = statistics.median(r[0] for r in runs["bare-controls"])
controls_rss = statistics.median(r[1] for r in runs["bare-controls"])
row("start-up beside the same controls in plain Qt", f"{cm:.1f} ms", f"{controls_ms:.1f} ms",
    f"{cm/controls_ms:.2f}x time", "<= 1.15x", cm / controls_ms <= 1.15)
print(f"| (for comparison: memory beside the same controls in plain Qt) | {cr/1024:.1f} MB | {controls_rss/1024:.1f} MB | "
      f"{cr/controls_rss:.2f}x RSS | | |")
parts = {}
for line in open(f"{out}/startup-parts.txt"):
    step, ms = line.split()
    parts.setdefault(step, []).append(float(ms))
for step, what in [("session-settings-history", "the session, the saved settings and the keyword history"),
                   ("controls", "the controls, the row menu and the lists' notices"),
                   ("saved-sort", "the saved sort applied"),
                   ("drop-down", "the keyword drop-down"),
                   ("bind-session", "the session bound, the saved switches read"),
                   ("saved-place", "the saved place and size, the screens"),
                   ("shown", "showing the window, until it is on the screen"),
                   ("filter-bar-at-first-open", "(not at start-up: the filter bar, made when it first opens)")]:
    if step in parts:
        print(f"| (start-up step: {what}) | {statistics.median(parts[step]):.2f} ms | | | | |")
    if step == "saved-place" and "constructed" in parts:
        steps = ["session-settings-history", "controls", "saved-sort", "drop-down", "bind-session", "saved-place"]
        rest = statistics.median(parts["constructed"]) - sum(statistics.median(parts[s]) for s in steps if s in parts)
        print(f"| (start-up step: the window itself, before its controls) | {rest:.2f} ms | | | | |")
row("responsiveness (longest window-thread gap)", f"{gap} ms", "-", "-", "<= 16 ms", int(gap) <= 16)
row("a server's 5,000-row answer: longest window-thread gap", f"{server_gap} ms", "-", "-", "<= 16 ms", int(server_gap) <= 16)
print(f"| (the same answer's rows listed after it was sent) | {server_listed} ms | | | | |")
row("a runaway rows pattern over a 1 MB page: stopped after the page came", f"{runaway_ms} ms", "-", "-", "<= 1000 ms", int(runaway_ms) <= 1000)
row("the same: longest window-thread gap", f"{runaway_gap} ms", "-", "-", "<= 16 ms", int(runaway_gap) <= 16)
row("steady memory (RSS growth, 100 searches)", f"{int(growth)} kB", "-", "-", "< 1024 kB", int(growth) < 1024)
peak, peak_holding_bytes, load_peak, body, subject = (int(x) for x in load_memory.split())
row("peak memory, one 64 MiB load (with the UTF-16 subject of its parse)", f"{peak/1024:.0f} MiB",
    f"{body/1024:.0f} MiB body", f"{peak/body:.2f}x body", "<= 2.5x", peak / body <= 2.5)
print(f"| (for comparison: holding the body bytes through the parse) | {peak_holding_bytes/1024:.0f} MiB | | "
      f"{peak_holding_bytes/body:.2f}x body | | |")
print(f"| (of which: the load alone, body bytes and result text) | {load_peak/1024:.0f} MiB | | "
      f"{load_peak/body:.2f}x body | | |")
print(f"| (of which: the UTF-16 subject of the parse) | {subject/1024:.0f} MiB | | {subject/body:.2f}x body | | |")

most, user_wait, load_ms, cancel_us = (int(x) for x in scheduler.split())
row("1,000 queued background loads to one host: most running at once", str(most), "4 (the host limit)",
    "-", "<= 4", most <= 4)
row("a user load queued behind them: wait to start", f"{user_wait} ms", f"{load_ms} ms (one running load)",
    f"{user_wait/load_ms:.2f}x", "<= 1x", user_wait <= load_ms)
row("cancel 20 queued loads (window thread)", f"{cancel_us} us", "-", "-", "< 1000 us", cancel_us < 1000)

latency = {}
for line in open(f"{out}/latency.txt"):
    name, value = line.split()
    latency.setdefault(name, []).append(float(value))
trip = latency["round_trip"][0]

def trips(figure, name, target=1.2):
    values = latency.get(name, [])
    if not values or min(values) < 0:
        row(figure, "timed out", f"{trip:.0f} ms", "-", f"<= {target} round trips", False)
        return
    ms = statistics.median(values)
    row(figure, f"{ms:.0f} ms", f"{trip:.0f} ms", f"{ms/trip:.2f} round trips", f"<= {target} round trips", ms / trip <= target)

trips(f"search: click to rows shown (round trip {trip:.0f} ms, warm connection)", "search")
trips("next page: click to rows shown", "next_page")
trips("jump: click to rows shown", "jump")
trips("selection: click to link handed to the desktop", "selection_link")
trips("selection: click to member window filled", "selection_members")
trips("加载更多页: click to the rows of 5 more pages listed", "more_pages", 3)
cold = statistics.median(latency.get("cold_search", [-1]))
print(f"| (for comparison: the first search, on a new connection) | {cold:.0f} ms | | {cold/trip:.2f} round trips | | |")
connections = int(latency.get("connections_20_loads", [-1])[0])
row("connections opened for 20 loads in a row", str(connections), "1", "-", "1", connections == 1)

shares = {}
for line in open(f"{out}/shares.txt"):
    name, value = line.split()
    shares[name] = float(value)
share_trip = shares["round_trip"]
def share_trips(figure, name, target):
    ms = shares.get(name, -1)
    if ms < 0:
        row(figure, "timed out", f"{share_trip:.0f} ms", "-", f"<= {target} round trips", False)
        return
    row(figure, f"{ms:.0f} ms", f"{share_trip:.0f} ms", f"{ms/share_trip:.2f} round trips",
        f"<= {target} round trips", ms / share_trip <= target)
share_trips("page of 10 rows shown -> every share link resolved", "resolved_ms", 4)
share_trips("page shown -> every verdict in (10 rows, one net disk)", "verdicts_ms", 6)
share_trips("page shown -> every verdict in (10 rows over 5 net disks)", "spread_verdicts_ms", 6)
row("selecting a resolved row -> link handed to the desktop", f"{shares['open_resolved_ms']:.1f} ms", "-", "-",
    "< 5 ms", 0 <= shares["open_resolved_ms"] < 5)
row("longest window-thread gap while a page resolves and checks", f"{shares['longest_gap_ms']:.0f} ms", "-", "-",
    "<= 16 ms", shares["longest_gap_ms"] <= 16)
row(f"longest window-thread gap while {shares['loaded_rows']:.0f} rows of the filter bar resolve and check",
    f"{shares['loaded_rows_gap_ms']:.0f} ms", "-", "-", "<= 16 ms", 0 <= shares["loaded_rows_gap_ms"] <= 16)
row("requests for a page seen before in the run", f"{shares['paging_back_requests']:.0f}", "-", "-", "0",
    shares["paging_back_requests"] == 0)

def figures(name):
    values = {}
    for line in open(f"{out}/{name}.txt"):
        key, value = line.split()
        values[key] = float(value)
    return values

big = figures("check-memory")
unbounded = figures("check-memory-unbounded")
all_alive = big["verdicts_ms"] >= 0 and big["alive"] == big["rows"] == 10
row("window with 10 net disks answering 100 MB pages: peak RSS", f"{big['peak_rss_mb']:.0f} MB",
    f"{big['baseline_rss_mb']:.0f} MB (before the search)", f"+{big['peak_rss_mb'] - big['baseline_rss_mb']:.0f} MB",
    "<= 150 MB", big["peak_rss_mb"] <= 150 and all_alive)
print(f"| (of which: {big['alive']:.0f} of {big['rows']:.0f} rows alive in {big['verdicts_ms']:.0f} ms; each net disk sent "
      f"{big['sent_kib_min']:.0f} to {big['sent_kib_max']:.0f} KiB of {100e6/1024:.0f} KiB before the check ended it) | | | | | |")
print(f"| (for comparison: the same with the body limit lifted) | {unbounded['peak_rss_mb']:.0f} MB | | | | |")

store = {}
for line in open(f"{out}/store.txt"):
    name, value = line.split()
    store[name] = float(value)
grown = store["startup_10000_ms"] - store["startup_empty_ms"]
row("start-up with 10,000 keywords in the history (store opened, window shown)",
    f"{store['startup_10000_ms']:.1f} ms", f"{store['startup_empty_ms']:.1f} ms (empty store)",
    f"{grown:+.1f} ms", "<= +5 ms", grown <= 5)
row("one character typed over 500 keywords -> drop-down shown", f"{store['popup_ms']:.1f} ms", "-", "-",
    "< 16 ms", store["popup_ms"] < 16)
row("recording a search, window thread (the write is the store's own thread)",
    f"{store['record_us']:.0f} us", "-", "-", "< 1000 us", store["record_us"] < 1000)
row("page of 10 rows fresh in the store: every state final with the rows",
    "yes" if store["fresh_page_final"] == 1 else "no", "-", "-", "yes", store["fresh_page_final"] == 1)
row("requests for that page beyond the result page", f"{store['fresh_page_requests']:.0f}", "-", "-", "0",
    store["fresh_page_requests"] == 0)

wakes, cpu = (float(v) for v in idle.split())
bare_wakes, bare_cpu = (float(v) for v in idle_bare.split())
row("idle wake-ups, window open (30 s)", f"{wakes:.2f} /s, {cpu:.0f} ms CPU", "1 /s (the clock)", "-", "<= 1.1 /s",
    wakes <= 1.1)
print(f"| (for comparison: the same controls in plain Qt, idle) | {bare_wakes:.2f} /s, {bare_cpu:.0f} ms CPU | | | | |")
PY
