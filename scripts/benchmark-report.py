#!/usr/bin/env python3
"""Turns the benchmark results of scripts/run-benchmarks.sh into docs/BENCHMARKS.md and a plot."""
import datetime
import json
import os
import platform
import subprocess
import sys

results, docs = sys.argv[1], sys.argv[2]


def load(name):
    with open(os.path.join(results, name)) as file:
        return json.load(file)


def medians(report, statistic="median"):
    """name -> the median (or another statistic) of the repetitions of each benchmark."""
    return {b["run_name"]: b for b in report["benchmarks"] if b.get("aggregate_name") == statistic}


def ns_per_item(run):
    return 1e9 / run["items_per_second"]


registrator = medians(load("registrator.json"))
quat = medians(load("quat.json"))
load_runs = medians(load("load.json"))
load_fastest = medians(load("load.json"), "min")
stores = ["Module", "StdList", "StdDeque", "AbslDeque"]
labels = {"Module": "module library", "StdList": "unordered_map + list",
          "StdDeque": "unordered_map + deque", "AbslDeque": "absl::flat_hash_map + deque"}
sizes = []
for name in registrator:
    if name.startswith("Record/Module/"):
        parts = dict(p.split(":") for p in name.split("/")[2:])
        sizes.append((int(parts["entries"]), int(parts["keys"])))
sizes.sort(key=lambda s: (s[1] != 10, s[0]))


def run(op, store, size):
    return registrator[f"{op}/{store}/entries:{size[0]}/keys:{size[1]}"]


lines = []
say = lines.append
context = load("registrator.json")["context"]
cpu = subprocess.run(["sh", "-c", "grep -m1 'model name' /proc/cpuinfo | cut -d: -f2"],
                     capture_output=True, text=True).stdout.strip()
say("# Benchmarks\n")
say("Written by `scripts/run-benchmarks.sh`, which builds the `bench` preset (g++, `-O3`), runs "
    "every benchmark five times in random interleaving and compares medians.\n")
say(f"- date: {datetime.date.today().isoformat()}")
say(f"- machine: {cpu or platform.processor()}, {context['num_cpus']} CPUs, "
    f"{platform.system()} {platform.release()}")
say("- command: `scripts/run-benchmarks.sh`\n")
say("Absolute times on a shared machine vary from run to run; the ratios below are of stores "
    "measured side by side in one run. A ratio below 1 means the module library is faster.\n")


def ratio_table(op, title):
    say(f"## {title}\n")
    say("| entries | keys | module library (ns) | " +
        " | ".join(f"÷ {labels[s]}" for s in stores[1:]) + " | ÷ best alternative |")
    say("| ---: | ---: | ---: |" + " ---: |" * len(stores))
    for size in sizes:
        ours = ns_per_item(run(op, "Module", size))
        others = [ns_per_item(run(op, s, size)) for s in stores[1:]]
        say(f"| {size[0]:,} | {size[1]:,} | {ours:.1f} | " +
            " | ".join(f"{ours / o:.2f}" for o in others) + f" | **{ours / min(others):.2f}** |")
    say("")
    for keys_label, pick in (("10 keys", lambda s: s[1] == 10),
                             ("a key per 10 entries", lambda s: s[1] != 10)):
        series = [s for s in sizes if pick(s)]
        growth = ", ".join(
            f"{labels[st]} {ns_per_item(run(op, st, series[-1])) / ns_per_item(run(op, st, series[0])):.2f}×"
            for st in stores)
        say(f"Cost per operation at 10^6 entries over that at 10^3 ({keys_label}): {growth}.\n")


ratio_table("Record", "Recording: ns per recording")
ratio_table("Enumerate", "Enumeration: ns per enumerated entry")

say("## Allocations and memory, counted by MemoryLib\n")
say("Allocations per recording (the name's own buffer included) and live bytes per entry "
    "(names included), at 10^6 entries.\n")
say("| store | keys | allocations, existing key | allocations, new key | bytes per entry |")
say("| --- | ---: | ---: | ---: | ---: |")
for store in stores:
    for size in [s for s in sizes if s[0] == 1000000]:
        r = run("Record", store, size)
        say(f"| {labels[store]} | {size[1]:,} | {r['allocs_existing_key']:.3f} | "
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
with open(os.path.join(results, "accuracy.md")) as file:
    say(file.read())

say("## Loading\n")
module_load = load_runs["Load/ModuleLibrary"]["real_time"]
empty_load = load_runs["Load/EmptyLibrary"]["real_time"]
module_fastest = load_fastest["Load/ModuleLibrary"]["real_time"]
empty_fastest = load_fastest["Load/EmptyLibrary"]["real_time"]
say("One `dlopen` and `dlclose`, with the editor's own libraries loaded already (median and "
    "fastest of the repetitions):\n")
say("| library | µs per cycle, median | µs per cycle, fastest |")
say("| --- | ---: | ---: |")
say(f"| module library | {module_load:.1f} | {module_fastest:.1f} |")
say(f"| empty shared library | {empty_load:.1f} | {empty_fastest:.1f} |")
say(f"| ratio | **{module_load / empty_load:.2f}** | **{module_fastest / empty_fastest:.2f}** |\n")

say("## Scale\n")
say("`store-soak 1000000 100000`: 10^6 recordings over 10^5 keys, every key enumerated and "
    "checked, then the library unloaded.\n")
say("```")
with open(os.path.join(results, "scale.txt")) as file:
    say(file.read().rstrip())
say("```\n")

say("## Targets\n")
say("Computed from the tables above, in this run.\n")
say("| target | measured | |")
say("| --- | ---: | --- |")


def target(text, value, limit, unit="×"):
    say(f"| {text} | {value:.2f}{unit} | {'met' if value <= limit else '**missed**'} |")


def worst_ratio(op):
    return max(ns_per_item(run(op, "Module", size)) /
               min(ns_per_item(run(op, s, size)) for s in stores[1:]) for size in sizes)


def growth(op, pick):
    series = [s for s in sizes if pick(s)]
    return ns_per_item(run(op, "Module", series[-1])) / ns_per_item(run(op, "Module", series[0]))


target("recording, at most 0.6 of the best alternative, at every size", worst_ratio("Record"), 0.6)
target("enumeration, at most 0.6 of the best alternative, at every size",
       worst_ratio("Enumerate"), 0.6)
for op, name in (("Record", "recording"), ("Enumerate", "enumeration")):
    target(f"{name}: cost per operation at 10^6 within 1.5× of 10^3, 10 keys",
           growth(op, lambda s: s[1] == 10), 1.5)
    target(f"{name}: the same, a key per 10 entries", growth(op, lambda s: s[1] != 10), 1.5)
target("allocations per recording under an existing key, the name's included: at most 2",
       max(run("Record", "Module", size)["allocs_existing_key"] for size in sizes), 2, "")
with open(os.path.join(results, "accuracy.md")) as file:
    ours_ulp = float([row for row in file if row.startswith("| CQuat")][0].split("|")[2])
target("CQuat::FromAngleAxis: largest error at most 1 ulp", ours_ulp, 1, " ulp")
target("CQuat::FromAngleAxis: within 1.1× of the plain computation with its comparison",
       ours_quat / ns_per_item(quat["FromAngleAxis/PlainWithCheck"]), 1.1)
fastest_float = min(ns_per_item(quat[f"FromAngleAxis/{n}"]) for n in ("PlainFloat", "EigenFloat", "Glm"))
target("CQuat::FromAngleAxis: within 2.5× of the fastest float path", ours_quat / fastest_float, 2.5)
target("loading: within 1.1× of an empty library (median)", module_load / empty_load, 1.1)
target("loading: the same, fastest cycles", module_fastest / empty_fastest, 1.1)
say("")

say("## Cost per operation against size\n")
say("![ns per operation against entries](registrator-cost.png)\n")

notes_path = os.path.join(docs, "BENCHMARKS-notes.md")
if os.path.exists(notes_path):
    with open(notes_path) as file:
        say(file.read())

with open(os.path.join(docs, "BENCHMARKS.md"), "w") as file:
    file.write("\n".join(lines) + "\n")

# The plot: ns per operation against entries, one line per store, for both operations and both
# key counts.
with open(os.path.join(results, "plot.dat"), "w") as data:
    for op in ("Record", "Enumerate"):
        for keys_label, pick in (("10keys", lambda s: s[1] == 10), ("perten", lambda s: s[1] != 10)):
            for store in stores:
                data.write(f"# {op} {keys_label} {store}\n")
                for size in [s for s in sizes if pick(s)]:
                    data.write(f"{size[0]} {ns_per_item(run(op, store, size)):.3f}\n")
                data.write("\n\n")
panels = [("Record", "10keys", "recording, 10 keys"), ("Record", "perten", "recording, a key per 10 entries"),
          ("Enumerate", "10keys", "enumeration, 10 keys"),
          ("Enumerate", "perten", "enumeration, a key per 10 entries")]
with open(os.path.join(results, "plot.gp"), "w") as plot:
    plot.write(f'set terminal pngcairo size 1200,900 font ",10"\n'
               f'set output "{os.path.join(docs, "registrator-cost.png")}"\n'
               'set multiplot layout 2,2\nset logscale x\nset logscale y\n'
               'set xlabel "entries"\nset ylabel "ns per operation"\nset key top left\n'
               'set termoption noenhanced\nset format x "1e%L"\n')
    for p, (op, keys_label, title) in enumerate(panels):
        first = p * len(stores)
        plot.write(f'set title "{title}"\nplot ' + ", ".join(
            f'"{os.path.join(results, "plot.dat")}" index {first + i} with linespoints '
            f'title "{labels[s]}"' for i, s in enumerate(stores)) + "\n")
    plot.write("unset multiplot\n")
