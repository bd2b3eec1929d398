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


def median(values):
    values = sorted(values)
    middle = len(values) // 2
    return values[middle] if len(values) % 2 else (values[middle - 1] + values[middle]) / 2


def ns_per_item(runs):
    """The median over the passes, in ns per item."""
    return median(1e9 / r["items_per_second"] for r in runs)


registrator, context = passes("registrator")
quat, _ = passes("quat")
load_runs, _ = passes("load")
stores = ["Module", "StdList", "StdDeque", "AbslDeque"]
labels = {"Module": "module library", "StdList": "unordered_map + list",
          "StdDeque": "unordered_map + deque", "AbslDeque": "absl::flat_hash_map + deque"}
operations = [("Record", "Recording: ns per recording", "recording"),
              ("Enumerate", "Enumeration: ns per enumerated entry", "enumeration"),
              ("Unload", "Unload (dlclose) or deletion of the store: ns per entry", "unload")]
ORDERS = {0: "random", 1: "grouped"}
TARGET_SHAPES = [(100000, 100000), (100000, 10000), (100000, 1000), (1000000, 100000)]

shapes = set()
for name in registrator:
    match = re.fullmatch(r"Record/Module/entries:(\d+)/keys:(\d+)/grouped:(\d)", name)
    if match:
        shapes.add(tuple(int(g) for g in match.groups()))
# The series of the plot: keys at random, over 10 keys or one key per ten entries.
series = {"10 keys": sorted(s for s in shapes if s[1] == 10 and s[2] == 0),
          "a key per 10 entries": sorted(s for s in shapes if s[1] == s[0] // 10 and s[2] == 0)}


def name_of(op, store, shape):
    return f"{op}/{store}/entries:{shape[0]}/keys:{shape[1]}/grouped:{shape[2]}"


def cost(op, store, shape):
    return ns_per_item(registrator[name_of(op, store, shape)])


def spread(op, store, shape):
    """The fastest and the slowest pass, in ns per item."""
    costs = [1e9 / r["items_per_second"] for r in registrator[name_of(op, store, shape)]]
    return min(costs), max(costs)


def counter(op, store, shape, name):
    """A counter of a benchmark; the same in every pass, as it counts and does not time."""
    return registrator[name_of(op, store, shape)][0][name]


def shape_text(shape):
    return f"{shape[0]:,} | {shape[1]:,} | {ORDERS[shape[2]]}"


lines = []
say = lines.append
cpu = subprocess.run(["sh", "-c", "grep -m1 'model name' /proc/cpuinfo | cut -d: -f2"],
                     capture_output=True, text=True).stdout.strip()
load_average = os.getloadavg()
say("# Benchmarks\n")
say("Written by `scripts/run-benchmarks.sh`, which builds the `bench` preset (g++, `-O3`), runs "
    f"every benchmark in {len(registrator[next(iter(registrator))])} passes, each in an order of its own "
    "picked at random, and compares medians. Every figure and "
    "every verdict below comes from this one run.\n")
say(f"- date: {datetime.datetime.now().strftime('%Y-%m-%d %H:%M')}")
say(f"- machine: {cpu or platform.processor()}, {context['num_cpus']} CPUs, "
    f"{platform.system()} {platform.release()}; load average when the report was written "
    f"{load_average[0]:.1f}, {load_average[1]:.1f}, {load_average[2]:.1f}")
say("- command: `scripts/run-benchmarks.sh`\n")
say("Absolute times on a shared machine vary from run to run; the ratios below are of stores "
    "measured side by side in one run. A ratio below 1 means the module library is faster. "
    "Each recording's key is picked at random unless the table says grouped (each key's "
    "recordings one after the other).\n")

verdicts = []


def target(text, value, limit, unit="×"):
    verdicts.append(f"| {text} | {value:.2f}{unit} | {limit:g}{unit} | "
                    f"{'met' if value <= limit else '**missed**'} |")


for op, title, _ in operations:
    say(f"## {title}\n")
    say("| entries | keys | key order | module library (ns) | " +
        " | ".join(f"÷ {labels[s]}" for s in stores[1:]) + " |")
    say("| ---: | ---: | --- | ---: |" + " ---: |" * (len(stores) - 1))
    for shape in sorted(shapes, key=lambda s: (s[2], s[1] != 10, s[0], s[1])):
        ours = cost(op, "Module", shape)
        say(f"| {shape_text(shape)} | {ours:.1f} | " + " | ".join(
            f"{ours / cost(op, s, shape):.2f}" if name_of(op, s, shape) in registrator else "–"
            for s in stores[1:]) + " |")
    say("")

say("## Against the floors\n")
say("What no store can go below: for a recording, one MemoryLib allocation and copy of the name "
    "(into an array); for an enumerated entry, one call of the visitor through a pointer; for "
    "an unload, one MemoryLib release of each name, in the order they were made, and of the "
    "array. The array is made before each pass and freed after it, as a store is, so that the "
    "floors run on the heap the stores run on. None of them depends on the keys.\n")
say("| entries | keys | operation | floor (ns) | module library (ns) | ÷ floor |")
say("| ---: | ---: | --- | ---: | ---: | ---: |")
# The floor of each operation at each number of entries.
floors = {}
for op, _, _ in operations:
    for shape in TARGET_SHAPES:
        if name_of(op, "Floor", (*shape, 0)) in registrator:
            floors[op, shape[0]] = cost(op, "Floor", (*shape, 0))
floor_shapes = sorted(s for s in TARGET_SHAPES if s[1] == s[0] // 10)
for shape in floor_shapes:
    for op, _, op_text in operations:
        floor = floors[op, shape[0]]
        for order in ORDERS:
            ours = cost(op, "Module", (*shape, order))
            say(f"| {shape[0]:,} | {shape[1]:,} | {op_text}, keys {ORDERS[order]} | {floor:.1f} | "
                f"{ours:.1f} | {ours / floor:.2f} |")
            if op != "Unload":
                target(f"{op_text}, {shape[0]:,} entries over {shape[1]:,} keys, keys "
                       f"{ORDERS[order]}: at most 2× the floor", ours / floor, 2)
say("")

say("## Allocations and memory, counted by MemoryLib\n")
say("Allocations per recording (the name's own buffer included) and live bytes per entry "
    "(names included), at 10^6 entries, keys at random.\n")
say("| store | keys | allocations, existing key | allocations, new key | bytes per entry |")
say("| --- | ---: | ---: | ---: | ---: |")
million = sorted(s for s in shapes if s[0] == 1000000 and s[2] == 0)
for store in stores:
    for shape in million:
        r = registrator[name_of("Record", store, shape)][0]
        say(f"| {labels[store]} | {shape[1]:,} | {r['allocs_existing_key']:.3f} | "
            f"{r['allocs_new_key']:.2f} | {r['bytes_per_entry']:.1f} |")
say("")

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

# The targets. A limit below the operation's floor is one that no store can meet: those are
# listed under the table with their figures.
below_floor = []
for op, _, op_text in operations:
    for shape in TARGET_SHAPES:
        for order in ORDERS:
            theirs = cost(op, "AbslDeque", (*shape, order))
            text = (f"{op_text}, {shape[0]:,} entries over {shape[1]:,} keys, keys "
                    f"{ORDERS[order]}: at most 0.6 of absl::flat_hash_map + deque")
            target(text, cost(op, "Module", (*shape, order)) / theirs, 0.6)
            floor = floors.get((op, shape[0]))
            if floor is not None and 0.6 * theirs < floor:
                below_floor.append(f"- {text}: the limit is {0.6 * theirs:.1f} ns, the floor "
                                   f"{floor:.1f} ns.")
# The memory of the store before its chunks came from pooled blocks, at the same shapes.
for keys, limit in ((10, 51.0), (100000, 74.6)):
    shape = (1000000, keys, 0)
    if shape in shapes:
        # Compared as the tables show it, to a tenth of a byte.
        target(f"bytes per entry, names included, 10^6 entries over {keys:,} keys: no more than "
               "before", round(counter("Record", "Module", shape, "bytes_per_entry"), 1), limit,
               " B")
target("allocations per recording under an existing key, the name's included: at most 2",
       max(counter("Record", "Module", s, "allocs_existing_key") for s in shapes), 2, "")
for op, _, op_text in operations[:2]:
    growth = cost(op, "Module", series["10 keys"][-1]) / cost(op, "Module", series["10 keys"][0])
    target(f"{op_text}: cost at 10^6 entries within 1.5× of 10^3, 10 keys", growth, 1.5)
ours_ulp = float([row for row in accuracy.splitlines() if row.startswith("| CQuat")][0]
                 .split("|")[2])
target("CQuat::FromAngleAxis: largest error at most 1 ulp", ours_ulp, 1, " ulp")
target("CQuat::FromAngleAxis: within 1.1× of the plain computation with its comparison",
       ours_quat / ns_per_item(quat["FromAngleAxis/PlainWithCheck"]), 1.1)
fastest_float = min(ns_per_item(quat[f"FromAngleAxis/{n}"])
                    for n in ("PlainFloat", "EigenFloat", "Glm"))
target("CQuat::FromAngleAxis: within 2.5× of the fastest float path", ours_quat / fastest_float,
       2.5)
target("loading: within 1.1× of an empty library with the same dependencies (median)",
       module_load / empty_load, 1.1)
target("loading: the same, fastest cycles", module_fastest / empty_fastest, 1.1)
verdicts.append(f"| loading: full RELRO | {'yes' if full_relro else 'no'} | yes | "
                f"{'met' if full_relro else '**missed**'} |")

say("## Targets\n")
say("Computed from the tables above, in this run.\n")
say("| target | measured | limit | |")
say("| --- | ---: | ---: | --- |")
lines.extend(verdicts)
say("")
missed = sum("**missed**" in v for v in verdicts)
say(f"{len(verdicts) - missed} of {len(verdicts)} targets met in this run.\n")
if below_floor:
    say("Targets whose limit lies below the operation's floor in this run, so that no store "
        "could meet them:\n")
    lines.extend(below_floor)
    say("")

say("## Cost per operation against size\n")
say("Keys at random; each point is the median of the passes, its bar runs from the fastest "
    "to the slowest.\n")
say("![ns per operation against entries](registrator-cost.png)\n")

notes_path = os.path.join(docs, "BENCHMARKS-notes.md")
if os.path.exists(notes_path):
    with open(notes_path) as file:
        say(file.read())

with open(os.path.join(docs, "BENCHMARKS.md"), "w") as file:
    file.write("\n".join(lines) + "\n")

# The plot: ns per operation against entries, one line per store, with the spread of the
# repetitions, for every operation and both key series.
data_path = os.path.join(results, "plot.dat")
panels = []
with open(data_path, "w") as data:
    for op, _, op_text in operations:
        for keys_label, sizes in series.items():
            panels.append((f"{op_text}, {keys_label}, against entries",
                           len(panels) * len(stores)))
            for store in stores:
                data.write(f"# {op} {keys_label} {store}\n")
                for shape in sizes:
                    low, high = spread(op, store, shape)
                    data.write(f"{shape[0]} {cost(op, store, shape):.3f} {low:.3f} {high:.3f}\n")
                data.write("\n\n")
all_sizes = [s[0] for sizes in series.values() for s in sizes]
with open(os.path.join(results, "plot.gp"), "w") as plot:
    plot.write(f'set terminal pngcairo size 1200,1350 font ",10"\n'
               f'set output "{os.path.join(docs, "registrator-cost.png")}"\n'
               'set multiplot layout 3,2\nset logscale xy\n'
               f'set xrange [{min(all_sizes) / 1.5}:{max(all_sizes) * 1.5}]\n'
               'set autoscale yfix\nset offsets 0, 0, graph 0.08, graph 0.08\n'
               'set ylabel "ns per operation"\n'
               'set ytics ("1" 1, "2" 2, "5" 5, "10" 10, "20" 20, "50" 50, "100" 100, "200" 200, '
               '"500" 500, "1000" 1000, "2000" 2000, "5000" 5000)\n'
               'set key outside bottom center horizontal maxrows 2\n'
               'set termoption noenhanced\nset format x "1e%L"\n')
    styles = ["lw 2.5 pt 7 dt 1", "lw 1.5 pt 5 dt 2", "lw 1.5 pt 9 dt 3", "lw 1.5 pt 11 dt 4"]
    for title, first in panels:
        plot.write(f'set title "{title}"\nplot ' + ", ".join(
            f'"{data_path}" index {first + i} with yerrorlines {styles[i]} title "{labels[s]}"'
            for i, s in enumerate(stores)) + "\n")
    plot.write("unset multiplot\n")
