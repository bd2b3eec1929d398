#!/usr/bin/env python3
"""Turns the benchmark results of scripts/run-benchmarks.sh into docs/BENCHMARKS.md and a plot.

Every figure and every verdict in the report comes from the results of one run."""
import datetime
import json
import os
import platform
import re
import subprocess
import sys
from statistics import median

results, docs = sys.argv[1], sys.argv[2]


def load(name):
    with open(os.path.join(results, name)) as file:
        return json.load(file)


def read(name):
    with open(os.path.join(results, name)) as file:
        return file.read()


def passes(result):
    """name -> the run of each benchmark in every pass, and the context of the first pass."""
    runs, context, number = {}, None, 1
    while os.path.exists(os.path.join(results, f"{result}-{number}.json")):
        report = load(f"{result}-{number}.json")
        context = context or report["context"]
        for b in report["benchmarks"]:
            runs.setdefault(b["run_name"], []).append(b)
        number += 1
    return runs, context


def ns_per_item(runs):
    """The median over the passes, in ns per item."""
    return median(1e9 / r["items_per_second"] for r in runs)


registrator, context = passes("registrator")
quat, _ = passes("quat")
load_runs, _ = passes("load")
ALTERNATIVE = "absl::flat_hash_map + deque"
ORDERS = {0: "random", 1: "grouped"}
# The memory per entry of the store before the teardown's change, counted by MemoryLib (a count,
# not a time, so the same in every run): the report of commit c81d847, docs/BENCHMARKS.md.
MEMORY_BEFORE = {10: 51.0, 100000: 73.3}
MEMORY_BEFORE_SOURCE = "the count of the store before, in docs/BENCHMARKS.md of commit c81d847"

shapes = set()
for name in registrator:
    match = re.fullmatch(r"Record/Module/entries:(\d+)/keys:(\d+)/grouped:(\d)", name)
    if match:
        shapes.add(tuple(int(g) for g in match.groups()))
shapes = sorted(shapes, key=lambda s: (s[2], s[0], s[1]))


def name_of(op, store, shape):
    return f"{op}/{store}/entries:{shape[0]}/keys:{shape[1]}/grouped:{shape[2]}"


def runs_of(op, store, shape):
    name = name_of(op, store, shape)
    # The module library's unload is timed by hand: its runs carry the suffix.
    return registrator.get(name) or registrator[name + "/manual_time"]


def cost(op, store, shape):
    """ns per entry, the median of the passes; the module library's unload is its teardown."""
    if op == "Unload" and store == "Module":
        return median(r["teardown_ns"] for r in runs_of(op, store, shape))
    return ns_per_item(runs_of(op, store, shape))


def spread(op, store, shape):
    """The fastest and the slowest pass, in ns per entry."""
    if op == "Unload" and store == "Module":
        costs = [r["teardown_ns"] for r in runs_of(op, store, shape)]
    else:
        costs = [1e9 / r["items_per_second"] for r in runs_of(op, store, shape)]
    return min(costs), max(costs)


def entry_floor(op, entries):
    """A floor that depends on the entries alone, measured once for each number of entries."""
    for name, runs in registrator.items():
        if re.fullmatch(rf"{op}/Floor/entries:{entries}/keys:\d+/grouped:0", name):
            return ns_per_item(runs)
    raise KeyError(f"{op}/Floor at {entries} entries")


def floor(op, shape):
    """What no store escapes, in ns per entry, at `shape`."""
    if op == "Record":
        chase = ns_per_item(registrator[name_of("Chase", "Floor", (*shape[:2], 0))])
        return entry_floor("Record", shape[0]) + (chase if shape[2] == 0 else 0)
    if op == "Enumerate":
        return ns_per_item(registrator[name_of("Enumerate", "Floor", (*shape[:2], 0))])
    return entry_floor("Unload", shape[0])


def counter(op, store, shape, name):
    """A counter of a benchmark; the same in every pass, as it counts and does not time."""
    return runs_of(op, store, shape)[0][name]


lines = []
say = lines.append
cpu = subprocess.run(["sh", "-c", "grep -m1 'model name' /proc/cpuinfo | cut -d: -f2"],
                     capture_output=True, text=True).stdout.strip()
load_average = os.getloadavg()
pinned = os.environ.get("BENCH_CPUS", "")
say("# Benchmarks\n")
say("Written by `scripts/run-benchmarks.sh`, which builds the `bench` preset (g++, `-O3`), runs "
    f"every benchmark in {len(runs_of('Record', 'Module', shapes[0]))} passes, each in an order "
    "of its own picked at random, and compares medians. Every figure, every limit and every "
    "verdict below comes from this one run.\n")
say(f"- date: {datetime.datetime.now().strftime('%Y-%m-%d %H:%M')}")
say(f"- machine: {cpu or platform.processor()}, {context['num_cpus']} CPUs, "
    f"{platform.system()} {platform.release()}; load average when the report was written "
    f"{load_average[0]:.1f}, {load_average[1]:.1f}, {load_average[2]:.1f}")
say(f"- command: `scripts/run-benchmarks.sh`" +
    (f", the benchmarks pinned to CPUs {pinned}" if pinned else "") + "\n")
say("Absolute times on a shared machine vary from run to run; the ratios below are of figures "
    "measured side by side in one run. A ratio below 1 means the module library is faster. Each "
    "recording's key is picked at random, or the recordings of a key are grouped (each key's "
    "recordings one after the other). Both stores allocate through MemoryLib.\n")

verdicts = []


def target(text, value, limit, source, unit="×"):
    # Two decimals, or three where two would show a missed target at its limit.
    shown = f"{value:.2f}"
    if value > limit and float(shown) <= limit:
        shown = f"{value:.3f}"
    verdicts.append(f"| {text} | {shown}{unit} | {limit:g}{unit} | {source} | "
                    f"{'met' if value <= limit else '**missed**'} |")


operations = [("Record", "Recording: ns per recording", "recording"),
              ("Enumerate", "Enumeration: ns per enumerated entry", "enumeration"),
              ("Unload", "Unload: the store's teardown, ns per entry", "unload")]
floor_texts = {
    "Record": "one MemoryLib allocation and copy of the name (into an array made before the "
              "pass), plus, keys at random, one dependent load at the table's working set (a "
              "pointer chase through a table of 32-byte slots for the keys, at most four in five "
              "slots taken)",
    "Enumerate": "the visitor's call through a pointer for each entry, plus, for each key, its "
                 "lookup (one load at a line of its own in a table of the same working set, the "
                 "keys' lookups not waiting for each other), shared over its entries",
    "Unload": "one MemoryLib release of each name, in the order they were made; the array that "
              "held them is made before and freed after, untimed"}
for op, title, op_text in operations:
    say(f"## {title}\n")
    say(f"The floor: {floor_texts[op]}.\n")
    if op == "Unload":
        say("The module library's figure is its own teardown: in each iteration the library is "
            "loaded and unloaded holding nothing, then loaded, given every entry and unloaded, "
            "each unload (`dlclose`) timed; the teardown is the second time less the first, per "
            "entry, over every iteration. The alternative's is the deletion of the store.\n")
    say(f"| entries | keys | key order | module library (ns) | {ALTERNATIVE} (ns) | ÷ alternative "
        "| floor (ns) | ÷ floor |")
    say("| ---: | ---: | --- | ---: | ---: | ---: | ---: | ---: |")
    for shape in shapes:
        ours, theirs, least = cost(op, "Module", shape), cost(op, "AbslDeque", shape), floor(op, shape)
        say(f"| {shape[0]:,} | {shape[1]:,} | {ORDERS[shape[2]]} | {ours:.1f} | {theirs:.1f} | "
            f"{ours / theirs:.2f} | {least:.1f} | {ours / least:.2f} |")
        where = f"{shape[0]:,} entries over {shape[1]:,} keys, keys {ORDERS[shape[2]]}"
        target(f"{op_text}, {where}: at most 0.7 of {ALTERNATIVE}", ours / theirs, 0.7,
               f"the alternative in this run, {theirs:.1f} ns, less the margin of 30%")
        target(f"{op_text}, {where}: at most 1.5× the floor", ours / least, 1.5,
               f"the floor in this run, {least:.1f} ns")
    say("")
    if op == "Unload":
        say("The unload of the module library holding nothing, in µs, for scale: " + ", ".join(
            f"{median(r['unload_empty_us'] for r in runs_of('Unload', 'Module', s)):.1f}"
            for s in shapes[:3]) + " (the first three rows).\n")

say("## An editor session\n")
session = {store: median(r["real_time"] for r in registrator[f"Session/{store}"])
           for store in ("Module", "AbslDeque", "Floor")}
say("One session, µs: load the store's library and a provider whose start-up records 2,000 types "
    "under 40 keys (each type's key and name made as host strings, keys in a fixed "
    "pseudo-random order), enumerate every key with both visitors, unload both. The floor is "
    "the same session with the empty library (the module library's dependencies) and a provider "
    "that makes the same strings and hands them to a recording that keeps nothing, and the "
    "visitors called for every type; the alternative's library has the two registrator entries "
    f"over {ALTERNATIVE}, built and linked as the module library is.\n")
say("| session | µs | ÷ module library |")
say("| --- | ---: | ---: |")
for store, text in (("Module", "module library"), ("AbslDeque", ALTERNATIVE),
                    ("Floor", "floor: empty library")):
    say(f"| {text} | {session[store]:.1f} | {session[store] / session['Module']:.2f} |")
say("")
target(f"editor session: at most 0.7 of the same session with {ALTERNATIVE}",
       session["Module"] / session["AbslDeque"], 0.7,
       f"the alternative's session in this run, {session['AbslDeque']:.1f} µs, less 30%")
target("editor session: at most 1.5× its floor", session["Module"] / session["Floor"], 1.5,
       f"the floor's session in this run, {session['Floor']:.1f} µs")

say("## Allocations and memory, counted by MemoryLib\n")
say("Allocations per recording (the name's own buffer included) and live bytes per entry "
    "(names included), at 10^6 entries, keys at random.\n")
say("| store | keys | allocations, existing key | allocations, new key | bytes per entry |")
say("| --- | ---: | ---: | ---: | ---: |")
million = [s for s in shapes if s[0] == 1000000 and s[2] == 0]
for store, text in (("Module", "module library"), ("AbslDeque", ALTERNATIVE)):
    for shape in million:
        r = runs_of("Record", store, shape)[0]
        say(f"| {text} | {shape[1]:,} | {r['allocs_existing_key']:.3f} | "
            f"{r['allocs_new_key']:.2f} | {r['bytes_per_entry']:.1f} |")
say("")
for shape in million:
    if shape[1] in MEMORY_BEFORE:
        # Compared as the table shows it, to a tenth of a byte.
        target(f"bytes per entry, names included, 10^6 entries over {shape[1]:,} keys: no more "
               "than before", round(counter("Record", "Module", shape, "bytes_per_entry"), 1),
               MEMORY_BEFORE[shape[1]], MEMORY_BEFORE_SOURCE, " B")
target("allocations per recording under an existing key, the name's included: at most 2",
       max(counter("Record", "Module", s, "allocs_existing_key") for s in shapes), 2,
       "the name's buffer and at most one more", "")

say("## CQuat::FromAngleAxis\n")
say("| path | ns per call | ÷ CQuat::FromAngleAxis |")
say("| --- | ---: | ---: |")
ours_quat = ns_per_item(quat["FromAngleAxis/CQuat"])
for name, run_ in sorted(quat.items(), key=lambda kv: ns_per_item(kv[1])):
    say(f"| {name.split('/')[1]} | {ns_per_item(run_):.1f} | {ns_per_item(run_) / ours_quat:.2f} |")
say("")
say("Accuracy over 10^6 random angles and unit axes, against a long double reference, in units "
    "in the last place of the nearest float:\n")
accuracy = read("accuracy.md")
say(accuracy)

say("## Loading\n")
module_load = median(r["real_time"] for r in load_runs["Load/ModuleLibrary"])
empty_load = median(r["real_time"] for r in load_runs["Load/EmptyLibrary"])
module_fastest = min(r["real_time"] for r in load_runs["Load/ModuleLibrary"])
empty_fastest = min(r["real_time"] for r in load_runs["Load/EmptyLibrary"])
dynamic = read("dynamic.txt")
full_relro = "BIND_NOW" in dynamic and "NOW" in dynamic
imports = [line for line in read("symbols.txt").splitlines()
           if re.search(r"\bUND\b", line) and not re.search(r"\bUND\s*$", line)]
relocations = sum(int(n) for n in re.findall(r"contains (\d+) entr", read("relocations.txt")))
say("One `dlopen` and `dlclose`, with the editor's own libraries loaded already, against an empty "
    "library built the same way with the same dependencies (median and fastest of the "
    "passes):\n")
say("| library | µs per cycle, median | µs per cycle, fastest |")
say("| --- | ---: | ---: |")
say(f"| module library | {module_load:.1f} | {module_fastest:.1f} |")
say(f"| empty library | {empty_load:.1f} | {empty_fastest:.1f} |")
say(f"| ratio | **{module_load / empty_load:.2f}** | **{module_fastest / empty_fastest:.2f}** |\n")
say(f"The module library as built: {'full RELRO (immediate binding)' if full_relro else 'partial RELRO'}, "
    f"{len(imports)} imported symbols for the loader to look up, {relocations} relocation records"
    f"{', relative relocations packed (DT_RELR)' if '(RELR)' in dynamic else ''}.\n")

say("## Scale\n")
say("`store-soak 1000000 100000`: 10^6 recordings over 10^5 keys, every key enumerated and "
    "checked, then the library unloaded.\n")
say("```")
say(read("scale.txt").rstrip())
say("```\n")

ours_ulp = float([row for row in accuracy.splitlines() if row.startswith("| CQuat")][0]
                 .split("|")[2])
target("CQuat::FromAngleAxis: largest error at most 1 ulp", ours_ulp, 1,
       "a float result within one unit of the exact one", " ulp")
plain = ns_per_item(quat["FromAngleAxis/PlainWithCheck"])
target("CQuat::FromAngleAxis: within 1.1× of the plain computation with its comparison",
       ours_quat / plain, 1.1, f"the plain computation in this run, {plain:.1f} ns")
fastest_float = min(ns_per_item(quat[f"FromAngleAxis/{n}"])
                    for n in ("PlainFloat", "EigenFloat", "Glm"))
target("CQuat::FromAngleAxis: within 2.5× of the fastest float path", ours_quat / fastest_float,
       2.5, f"the fastest float path in this run, {fastest_float:.1f} ns")
target("loading: within 1.1× of an empty library with the same dependencies (median)",
       module_load / empty_load, 1.1, f"the empty library in this run, {empty_load:.1f} µs")
target("loading: the same, fastest cycles", module_fastest / empty_fastest, 1.1,
       f"the empty library's fastest in this run, {empty_fastest:.1f} µs")
verdicts.append(f"| loading: full RELRO | {'yes' if full_relro else 'no'} | yes | the editor's "
                f"libraries are linked so | {'met' if full_relro else '**missed**'} |")

say("## Targets\n")
say("Computed from the tables above, in this run.\n")
say("| target | measured | limit | where the limit comes from | |")
say("| --- | ---: | ---: | --- | --- |")
lines.extend(verdicts)
say("")
missed = sum("**missed**" in v for v in verdicts)
say(f"{len(verdicts) - missed} of {len(verdicts)} targets met in this run.\n")
below_floor = [f"- {op_text}, {s[0]:,} entries over {s[1]:,} keys, keys {ORDERS[s[2]]}: 0.7 of "
               f"the alternative is {0.7 * cost(op, 'AbslDeque', s):.1f} ns, the floor "
               f"{floor(op, s):.1f} ns" for op, _, op_text in operations for s in shapes
               if 0.7 * cost(op, "AbslDeque", s) < floor(op, s)]
if below_floor:
    say("Limits that lie below the operation's floor in this run, so that no store could meet "
        "them:\n")
    lines.extend(below_floor)
    say("")

say("## Cost per entry at each shape\n")
say("Each point is the median of the passes, its bar runs from the fastest to the slowest pass; "
    "the floor is that of keys at random.\n")
say("![ns per entry at each shape, for each operation](registrator-cost.png)\n")

notes_path = os.path.join(docs, "BENCHMARKS-notes.md")
if os.path.exists(notes_path):
    with open(notes_path) as file:
        say(file.read())

with open(os.path.join(docs, "BENCHMARKS.md"), "w") as file:
    file.write("\n".join(lines) + "\n")

# The plot: one panel per operation, ns per entry (log scale) at each shape, the stores with
# both key orders and the floor. The axes are named once (the shapes under the last panel, the
# cost beside the middle one) and the legend is shown once, above the first panel.
data_path = os.path.join(results, "plot.dat")
random_shapes = [s for s in shapes if s[2] == 0]
lines_of_plot = [("Module", 0, "module library, keys at random", "lw 2.5 pt 7 dt 1 lc 1"),
                 ("Module", 1, "module library, keys grouped", "lw 1.5 pt 6 dt 2 lc 1"),
                 ("AbslDeque", 0, f"{ALTERNATIVE}, keys at random", "lw 2.5 pt 5 dt 1 lc 2"),
                 ("AbslDeque", 1, f"{ALTERNATIVE}, keys grouped", "lw 1.5 pt 4 dt 2 lc 2"),
                 ("Floor", 0, "floor, keys at random", "lw 1.5 pt 9 dt 3 lc 8")]
with open(data_path, "w") as data:
    for op, _, _ in operations:
        for store, order, _, _ in lines_of_plot:
            data.write(f"# {op} {store} {ORDERS[order]}\n")
            for x, shape in enumerate(random_shapes):
                shape = (*shape[:2], order)
                if store == "Floor":
                    value = floor(op, shape)
                    low = high = value
                else:
                    value = cost(op, store, shape)
                    low, high = spread(op, store, shape)
                data.write(f"{x} {value:.3f} {low:.3f} {high:.3f}\n")
            data.write("\n\n")
values = [float(v) for row in open(data_path) if row[0].isdigit() for v in row.split()[1:]]
xtics = ", ".join(f'"{s[0]:,}\\n/ {s[1]:,}" {x}' for x, s in enumerate(random_shapes))
ytics = [t for t in (0.5, 1, 2, 5, 10, 20, 50, 100, 200, 500, 1000)
         if min(values) / 2 <= t <= max(values) * 2]
with open(os.path.join(results, "plot.gp"), "w") as plot:
    plot.write(f'set terminal pngcairo size 1100,1300 font ",11"\n'
               f'set output "{os.path.join(docs, "registrator-cost.png")}"\n'
               'set termoption noenhanced\nset logscale y\n'
               f'set yrange [{min(values) / 1.3}:{max(values) * 1.3}]\n'
               f'set xrange [-0.4:{len(random_shapes) - 0.6}]\n'
               'set ytics (' + ", ".join(f'"{t:g}" {t}' for t in ytics) + ')\n'
               'set mytics 10\nset grid ytics mytics xtics\n'
               f'set xtics ({xtics})\nset format x ""\n'
               'set lmargin 12\nset rmargin 4\n'
               'set multiplot layout 3,1\n')
    for i, (op, _, op_text) in enumerate(operations):
        first = i * len(lines_of_plot)
        if i == 0:
            plot.write('set key outside top center horizontal maxrows 2\n')
        else:
            plot.write('unset key\n')
        plot.write('set ylabel "ns per entry"\n' if i == 1 else 'unset ylabel\n')
        if i == len(operations) - 1:
            plot.write('set xtics format ""\nset xlabel "entries / keys" offset 0,-1.5\nset xtics (' + xtics +
                       ')\n')
        else:
            plot.write('set xtics (' + ", ".join(f'"" {x}' for x in range(len(random_shapes))) +
                       ')\nunset xlabel\n')
        plot.write(f'set title "{op_text}"\nplot ' + ", ".join(
            f'"{data_path}" index {first + j} with yerrorlines {style} title "{title}"'
            for j, (_, _, title, style) in enumerate(lines_of_plot)) + "\n")
    plot.write("unset multiplot\n")
