#!/usr/bin/env python3
"""Turns the benchmark results of scripts/run-benchmarks.sh into docs/BENCHMARKS.md and a plot.

   benchmark-report.py RESULTS DOCS

Every figure and every verdict in the report comes from the results of one run; how they are
measured, what a floor, a reference and a target are, is docs/performance.md's, which the report
links to instead of repeating it."""
import datetime
import json
import os
import platform
import re
import subprocess
import sys
from statistics import median

results, docs = sys.argv[1], sys.argv[2]
ALTERNATIVE = "absl::flat_hash_map + deque"
ORDERS = {0: "random", 1: "grouped"}
# The memory per entry of the store before the teardown's change, counted by MemoryLib (a count,
# not a time, so the same in every run): the report of commit c81d847, docs/BENCHMARKS.md.
MEMORY_BEFORE = {10: 51.0, 100000: 73.3}
MEMORY_BEFORE_SOURCE = "the store's count before, in docs/BENCHMARKS.md of commit c81d847"
# The limits of the store targets: a margin on the alternative, a bound over the floor.
OF_ALTERNATIVE, OVER_FLOOR = 0.7, 1.5
# The editor session's provider: bench/SessionShape.h.
NSESSION_TEXT = "2,000 types under 40 keys"
# The shape an editor has: a few thousand types over tens of keys.
EDITOR_SHAPE = (2000, 40, 0)
LARGEST_SHAPE = (1000000, 100000, 0)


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

shapes = set()
for name in registrator:
    match = re.fullmatch(r"Record/Module/entries:(\d+)/keys:(\d+)/grouped:(\d)", name)
    if match:
        shapes.add(tuple(int(g) for g in match.groups()))
shapes = sorted(shapes, key=lambda s: (s[2], s[0], s[1]))


def name_of(op, store, shape):
    return f"{op}/{store}/entries:{shape[0]}/keys:{shape[1]}/grouped:{shape[2]}"


def runs(name):
    """The runs of benchmark `name`; those timed by the clock carry a suffix."""
    return registrator.get(name) or registrator[name + "/manual_time"]


def runs_of(op, store, shape):
    return runs(name_of(op, store, shape))


def costs(op, store, shape):
    """ns per entry in each pass; the module library's unload is its teardown."""
    if op == "Unload" and store == "Module":
        return [r["teardown_ns"] for r in runs_of(op, store, shape)]
    return [1e9 / r["items_per_second"] for r in runs_of(op, store, shape)]


def cost(op, store, shape):
    """ns per entry, the median of the passes."""
    return median(costs(op, store, shape))


def at_random(shape):
    """The same entries and keys, keys at random: the floors and references are measured so."""
    return (*shape[:2], 0)


def entry_floor(op, entries):
    """A floor that depends on the entries alone, measured once for each number of entries."""
    for name, runs in registrator.items():
        if re.fullmatch(rf"{op}/Floor/entries:{entries}/keys:\d+/grouped:0(/manual_time)?", name):
            return ns_per_item(runs)
    raise KeyError(f"{op}/Floor at {entries} entries")


def floor(op, shape):
    """What no store escapes, in ns per entry, at `shape`."""
    if op == "Record":
        return ns_per_item(runs_of("Record", "Floor", shape))
    if op == "Enumerate":
        return ns_per_item(runs(name_of("Enumerate", "Floor", at_random(shape))))
    return entry_floor("Unload", shape[0])


def list_store(shape):
    """The reference of a recording: a store of a slot and a list for each key, nothing else."""
    return ns_per_item(runs(name_of("Record", "Lists", at_random(shape))))


def key_order(shape):
    """The reference of an unload: the names released in the keys' order, ns per entry."""
    return ns_per_item(runs(name_of("Unload", "KeyOrder", at_random(shape))))


def counter(op, store, shape, name):
    """A counter of a benchmark; the same in every pass, as it counts and does not time."""
    return runs_of(op, store, shape)[0][name]


def where(shape):
    return f"{shape[0]:,} entries over {shape[1]:,} keys, keys {ORDERS[shape[2]]}"


# The targets: each with its verdict, met, missed, or out of reach (a limit below the operation's
# floor, which no store can meet), and for a miss, its cause in the run's own figures.
MET, MISSED, OUT_OF_REACH = "met", "**missed**", "out of reach"


class Target:
    """A target: what it asks, the value measured, the limit, and the verdict."""

    def __init__(self, kind, text, value, limit, unit="×", reachable=True, cause=None):
        self.kind, self.text, self.value, self.limit, self.unit = kind, text, value, limit, unit
        self.verdict = MET if value <= limit else MISSED if reachable else OUT_OF_REACH
        self.cause = cause

    def shown(self):
        """Two decimals, or three where two would show a missed target at its limit."""
        text = f"{self.value:.2f}"
        if self.value > self.limit and float(text) <= self.limit:
            text = f"{self.value:.3f}"
        return text + self.unit


targets = []
# kind -> (what it asks, its limit, where the limit comes from), in the order of the report.
KINDS = {}


def kind(name, asks, limit, source):
    KINDS[name] = (asks, limit, source)
    return name


OPERATIONS = [("Record", "Recording", "recording", "ns per recording"),
              ("Enumerate", "Enumeration", "enumeration", "ns per enumerated entry"),
              ("Unload", "Unload", "unload", "ns per entry of the store's teardown")]
for op, _, op_text, _ in OPERATIONS:
    kind(f"{op} alternative", f"{op_text}: at most {OF_ALTERNATIVE:g} of {ALTERNATIVE}, at each "
         "shape", f"{OF_ALTERNATIVE:g}×", "the alternative in the same run, less a margin of 30%")
    kind(f"{op} floor", f"{op_text}: at most {OVER_FLOOR:g}× the floor, at each shape",
         f"{OVER_FLOOR:g}×", "the floor in the same run")


def beyond(ours, theirs, least, unit="ns"):
    """The share of each store beyond the floor both pay; or, where 0.7 of the alternative lies
    below the floor, the two."""
    if OF_ALTERNATIVE * theirs < least:
        return (f"{OF_ALTERNATIVE:g} of the alternative's {theirs:.1f} {unit} is "
                f"{OF_ALTERNATIVE * theirs:.1f} {unit}, below the floor, {least:.1f} {unit}")
    return (f"both stores pay the floor, {least:.1f} {unit}; beyond it the module library takes "
            f"{ours - least:.1f} {unit}, the alternative {theirs - least:.1f} {unit}, and "
            f"{OF_ALTERNATIVE:g} of the alternative leaves {OF_ALTERNATIVE * theirs - least:.1f} "
            f"{unit} beyond the floor")


def floor_cause(op, shape, ours, theirs, least):
    """What the module library pays beyond the floor, and the run's reference beside it."""
    text = (f"{ours - least:.1f} ns beyond the floor, {least:.1f} ns (the alternative "
            f"{theirs - least:.1f} ns beyond it)")
    if op == "Record" and shape[2] == 0:
        reference = list_store(shape)
        text += (f"; a recording into a slot and a list for each key and nothing else (the "
                 f"reference) takes {reference:.1f} ns in this run, {reference - least:.1f} ns "
                 "beyond the floor")
        faults = [r["faults_per_pass"] / shape[0] for r in runs_of("Record", "Module", shape)]
        if max(faults) >= 0.001:
            text += (f"; in {sum(f >= 0.001 for f in faults)} of {len(faults)} passes the "
                     f"recordings took page faults, {max(faults):.3f} per recording at most")
    elif op == "Unload" and shape[2] == 0:
        reference = key_order(shape)
        text += (f"; releasing the names in the keys' order, as a walk of the lists finds them, "
                 f"takes {reference:.1f} ns per entry in this run (the reference), "
                 f"{reference - least:.1f} ns beyond the floor")
    else:
        text += "; no reference of this run takes that apart"
    return text


# Figures below their floor: (what, the store or reference, its median, its fastest and slowest
# pass, the floor), each a sign that the floor is not the bound it is meant to be, shown and never
# dropped.
below_floor = []


def store_target(op, op_text, shape):
    ours, theirs, least = cost(op, "Module", shape), cost(op, "AbslDeque", shape), floor(op, shape)
    measured = [("the module library", costs(op, "Module", shape)),
                ("the alternative", costs(op, "AbslDeque", shape))]
    reference = {"Record": ("Record", "Lists"), "Unload": ("Unload", "KeyOrder")}.get(op)
    if reference and shape[2] == 0:
        measured.append(("the reference", [1e9 / r["items_per_second"]
                                           for r in runs_of(*reference, shape)]))
    for text, figures in measured:
        if median(figures) < least:
            below_floor.append((f"{op_text}, {where(shape)}", text, median(figures),
                                min(figures), max(figures), least))
    reachable = OF_ALTERNATIVE * theirs >= least
    # The module library's passes, which a miss shows beside its cause.
    spread = (f"; the module library's passes {min(costs(op, 'Module', shape)):.1f} to "
              f"{max(costs(op, 'Module', shape)):.1f} ns")
    targets.append(Target(
        f"{op} alternative", f"{op_text}, {where(shape)}: at most {OF_ALTERNATIVE:g} of the "
        "alternative", ours / theirs, OF_ALTERNATIVE, reachable=reachable,
        cause=beyond(ours, theirs, least) + spread))
    targets.append(Target(
        f"{op} floor", f"{op_text}, {where(shape)}: at most {OVER_FLOOR:g}× the floor",
        ours / least, OVER_FLOOR, cause=floor_cause(op, shape, ours, theirs, least) + spread))
    return targets[-2], targets[-1]


def cell(target):
    """A ratio in a table, with its verdict when it is not met."""
    if target.verdict == MET:
        return target.shown()
    if target.verdict == MISSED:
        return f"**{target.shown()}** missed"
    return f"{target.shown()} (out of reach)"


# The tables, written as the targets are computed; the report puts the summary before them.
tables = []
say = tables.append
for op, title, op_text, unit in OPERATIONS:
    say(f"### {title}, {unit}\n")
    references = {"Record": "a list per key", "Unload": "the keys' order"}
    reference = f" reference: {references[op]} |" if op in references else ""
    say(f"| entries | keys | key order | module library | {ALTERNATIVE} | floor |{reference} "
        "÷ alternative | ÷ floor |")
    say("| ---: | ---: | --- | ---: | ---: | ---: |" + (" ---: |" if reference else "") +
        " ---: | ---: |")
    for shape in shapes:
        of_alternative, over_floor = store_target(op, op_text, shape)
        figures = [cost(op, "Module", shape), cost(op, "AbslDeque", shape), floor(op, shape)]
        if op == "Record":
            figures.append(list_store(shape) if shape[2] == 0 else None)
        elif op == "Unload":
            figures.append(key_order(shape) if shape[2] == 0 else None)
        say(f"| {shape[0]:,} | {shape[1]:,} | {ORDERS[shape[2]]} | " +
            " | ".join("–" if f is None else f"{f:.1f}" for f in figures) +
            f" | {cell(of_alternative)} | {cell(over_floor)} |")
    say("")
    if op == "Unload":
        say("The unload of the module library holding nothing, for scale: " + ", ".join(
            f"{median(r['unload_empty_us'] for r in runs_of('Unload', 'Module', s)):.1f} µs"
            for s in shapes[:3]) + " (the first three rows).\n")

session = {store: median(r["real_time"] for r in registrator[f"Session/{store}"])
           for store in ("Module", "AbslDeque", "Floor")}
say("### An editor session, µs\n")
say("| session | µs | ÷ module library |")
say("| --- | ---: | ---: |")
for store, text in (("Module", "module library"), ("AbslDeque", ALTERNATIVE),
                    ("Floor", "floor: the empty library")):
    say(f"| {text} | {session[store]:.1f} | {session[store] / session['Module']:.2f} |")
say("")
kind("Session alternative", f"editor session: at most {OF_ALTERNATIVE:g} of the same session "
     f"with {ALTERNATIVE}", f"{OF_ALTERNATIVE:g}×", "the alternative's session in the same run, "
     "less a margin of 30%")
kind("Session floor", f"editor session: at most {OVER_FLOOR:g}× its floor", f"{OVER_FLOOR:g}×",
     "the floor's session in the same run")
targets.append(Target("Session alternative", "editor session: at most 0.7 of the alternative's",
                      session["Module"] / session["AbslDeque"], OF_ALTERNATIVE,
                      reachable=OF_ALTERNATIVE * session["AbslDeque"] >= session["Floor"],
                      cause=beyond(session["Module"], session["AbslDeque"], session["Floor"],
                                   "µs")))
targets.append(Target("Session floor", "editor session: at most 1.5× its floor",
                      session["Module"] / session["Floor"], OVER_FLOOR,
                      cause=f"{session['Module'] - session['Floor']:.1f} µs beyond the floor"))

say("### Allocations and memory, counted by MemoryLib, at 10^6 entries, keys at random\n")
say("| store | keys | allocations per recording, existing key | the same, new key | "
    "bytes per entry, names included |")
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
        name = kind(f"Memory {shape[1]}", f"bytes per entry, names included, 10^6 entries over "
                    f"{shape[1]:,} keys: no more than before", f"{MEMORY_BEFORE[shape[1]]:g} B",
                    MEMORY_BEFORE_SOURCE)
        # Compared as the table shows it, to a tenth of a byte.
        targets.append(Target(name, KINDS[name][0],
                              round(counter("Record", "Module", shape, "bytes_per_entry"), 1),
                              MEMORY_BEFORE[shape[1]], " B"))
name = kind("Allocations", "allocations per recording under an existing key, the name's "
            "included, at every shape: at most 2", "2", "the name's buffer and at most one more")
targets.append(Target(name, KINDS[name][0],
                      max(counter("Record", "Module", s, "allocs_existing_key") for s in shapes),
                      2, ""))

say("### CQuat::FromAngleAxis, ns per call\n")
say("| path | ns per call | ÷ CQuat::FromAngleAxis |")
say("| --- | ---: | ---: |")
ours_quat = ns_per_item(quat["FromAngleAxis/CQuat"])
for name, run_ in sorted(quat.items(), key=lambda kv: ns_per_item(kv[1])):
    say(f"| {name.split('/')[1]} | {ns_per_item(run_):.1f} | {ns_per_item(run_) / ours_quat:.2f} |")
say("")
say("Accuracy over 10^6 random angles and unit axes, against a long double reference, in units "
    "in the last place of the nearest float:\n")
accuracy = read("accuracy.md")
say(accuracy.rstrip() + "\n")
errors = {row.split("|")[1].strip(): float(row.split("|")[2])
          for row in accuracy.splitlines() if row.startswith("| ") and "ulp" not in row
          and not row.startswith("| ---")}
ours_ulp = errors["CQuat::FromAngleAxis"]
name = kind("Quat accuracy", "CQuat::FromAngleAxis: largest error at most 1 ulp", "1 ulp",
            "a float result within one unit of the exact one")
targets.append(Target(name, KINDS[name][0], ours_ulp, 1, " ulp"))
plain = ns_per_item(quat["FromAngleAxis/PlainWithCheck"])
name = kind("Quat plain", "CQuat::FromAngleAxis: within 1.1× of the plain computation with its "
            "comparison", "1.1×", "the plain computation in the same run")
targets.append(Target(name, KINDS[name][0], ours_quat / plain, 1.1,
                      cause=f"{ours_quat:.1f} ns against {plain:.1f} ns"))
float_paths = {"PlainFloat": "plain float", "EigenFloat": "Eigen AngleAxisf to Quaternionf",
               "Glm": "glm::angleAxis"}
fastest_name = min(float_paths, key=lambda n: ns_per_item(quat[f"FromAngleAxis/{n}"]))
fastest_float = ns_per_item(quat[f"FromAngleAxis/{fastest_name}"])
name = kind("Quat float", "CQuat::FromAngleAxis: within 2.5× of the fastest float path", "2.5×",
            "the fastest float path in the same run")
targets.append(Target(
    name, KINDS[name][0], ours_quat / fastest_float, 2.5,
    cause=f"the fastest float path, {fastest_name} ({fastest_float:.1f} ns), is "
          f"{errors[float_paths[fastest_name]]:.2f} ulp off at worst, outside the accuracy "
          f"target; the plain computation in double with the check, within it "
          f"({errors['plain double, with the check']:.2f} ulp), takes {plain:.1f} ns, "
          f"{plain / fastest_float:.2f}× the fastest float path, and CQuat::FromAngleAxis "
          f"{ours_quat:.1f} ns"))

module_load = median(r["real_time"] for r in load_runs["Load/ModuleLibrary"])
empty_load = median(r["real_time"] for r in load_runs["Load/EmptyLibrary"])
module_fastest = min(r["real_time"] for r in load_runs["Load/ModuleLibrary"])
empty_fastest = min(r["real_time"] for r in load_runs["Load/EmptyLibrary"])
dynamic = read("dynamic.txt")
full_relro = "BIND_NOW" in dynamic and "NOW" in dynamic
imports = [line for line in read("symbols.txt").splitlines()
           if re.search(r"\bUND\b", line) and not re.search(r"\bUND\s*$", line)]
relocations = sum(int(n) for n in re.findall(r"contains (\d+) entr", read("relocations.txt")))
built = (f"{'full RELRO (immediate binding)' if full_relro else 'partial RELRO'}, {len(imports)} "
         f"imported symbols for the loader to look up, {relocations} relocation records"
         f"{', relative relocations packed (DT_RELR)' if '(RELR)' in dynamic else ''}")
say("### Loading, µs per `dlopen` and `dlclose`\n")
say("| library | median of the passes | fastest pass |")
say("| --- | ---: | ---: |")
say(f"| module library | {module_load:.1f} | {module_fastest:.1f} |")
say(f"| empty library | {empty_load:.1f} | {empty_fastest:.1f} |")
say(f"| ratio | {module_load / empty_load:.2f} | {module_fastest / empty_fastest:.2f} |\n")
say(f"The module library as built: {built}.\n")
name = kind("Load median", "loading: within 1.1× of an empty library with the same "
            "dependencies (median of the passes)", "1.1×", "the empty library in the same run")
targets.append(Target(name, KINDS[name][0], module_load / empty_load, 1.1,
                      cause=f"{module_load - empty_load:.1f} µs more than the empty library, for "
                            f"the module library's own image: {built}"))
name = kind("Load fastest", "loading: the same, fastest passes", "1.1×",
            "the empty library's fastest in the same run")
targets.append(Target(name, KINDS[name][0], module_fastest / empty_fastest, 1.1,
                      cause=f"{module_fastest - empty_fastest:.1f} µs more than the empty "
                            "library's fastest"))
name = kind("RELRO", "loading: full RELRO", "yes", "the editor's libraries are linked so")
targets.append(Target(name, KINDS[name][0], 0 if full_relro else 1, 0, "",
                      cause="the library is linked with partial RELRO"))

say("### Scale\n")
say("`store-soak 1000000 100000`: 10^6 recordings over 10^5 keys, every key enumerated and "
    "checked, then the library unloaded.\n")
say("```text")
say(read("scale.txt").rstrip())
say("```\n")

say("### Cost per entry at each shape\n")
say("Each point is the median of the passes, its bar runs from the fastest to the slowest pass; "
    "the floor is that of keys at random.\n")
say("![ns per entry at each shape, for each operation](registrator-cost.png)\n")

# The report: the run, the results, each miss once, the targets, then the tables.
lines = []
say = lines.append
# The commit the benchmarks were built from, and the run's start and end with the machine's load
# then, as the run noted them.
commit = read("commit").strip()
started, ended = (datetime.datetime.fromtimestamp(float(read(name)), datetime.timezone.utc)
                  for name in ("started", "ended"))
load_at_start, load_at_end = read("load-at-start").split(), read("load-at-end").split()
cpu = subprocess.run(["sh", "-c", "grep -m1 'model name' /proc/cpuinfo | cut -d: -f2"],
                     capture_output=True, text=True).stdout.strip()
pinned = os.environ.get("BENCH_CPUS", "")
npasses = len(runs_of("Record", "Module", shapes[0]))
say("# Benchmarks\n")
say("The module library's store of type registrations, its `CQuat::FromAngleAxis` and its load, "
    f"each against {ALTERNATIVE} (the store an editor author would write), other quaternion "
    "code, an empty library, and the floors, what every store must do at the least. Written by "
    "`scripts/run-benchmarks.sh`; how each figure is measured and how to read a floor, a target "
    "and a miss: [performance.md](performance.md).\n")
say("| the run | |")
say("| --- | --- |")
say(f"| commit | {commit} |")
say(f"| date | {started:%Y-%m-%d %H:%M} UTC, {round((ended - started).total_seconds() / 60)} "
    "minutes |")
say(f"| machine | {cpu or platform.processor()}, {context['num_cpus']} CPUs, "
    f"{platform.system()} {platform.release()}, shared with other work |")
say(f"| load average (1, 5, 15 minutes) | {', '.join(load_at_start)} at the start; "
    f"{', '.join(load_at_end)} at the end |")
passes_text = f"{npasses} {'pass' if npasses == 1 else 'passes'}"
say(f"| benchmarks | g++ `-O3` (the `bench` preset), {passes_text} each in an order of its "
    "own picked at random, medians" + (f", pinned to CPUs {pinned}" if pinned else "") + " |")
say("")

counts = {v: sum(t.verdict == v for t in targets) for v in (MET, MISSED, OUT_OF_REACH)}
editor, largest = EDITOR_SHAPE, LARGEST_SHAPE
say("## Results\n")
say(f"- **{counts[MET]} of {len(targets)} targets met**, {counts[MISSED]} missed, "
    f"{counts[OUT_OF_REACH]} out of reach (a limit below the floor, which no store can meet)" +
    (f"; {len(below_floor)} figures below their floor" if below_floor else "; no figure below "
     "its floor") + ".")
say(f"- CQuat::FromAngleAxis: {ours_ulp:.2f} ulp at worst, {ours_quat:.1f} ns a call; loading: "
    f"{module_load / empty_load:.2f}× the empty library.")
say("")
say(f"| at | operation | module library | {ALTERNATIVE} | floor |")
say("| --- | --- | ---: | ---: | ---: |")
for shape, text in ((editor, "an editor's size"), (largest, "the largest size")):
    for n, (op, _, op_text, unit) in enumerate(OPERATIONS):
        at = f"{text}: {where(shape)}" if n == 0 else ""
        say(f"| {at} | {op_text}, {unit} | {cost(op, 'Module', shape):.1f} | "
            f"{cost(op, 'AbslDeque', shape):.1f} | {floor(op, shape):.1f} |")
say(f"| an editor session: {NSESSION_TEXT} | load, record, enumerate, unload, µs | "
    f"{session['Module']:.0f} | {session['AbslDeque']:.0f} | {session['Floor']:.0f} |")
say("")

say("## Misses\n")
misses = [t for t in targets if t.verdict == MISSED]
if misses:
    say("Each missed target, with what the run measured of its cause.\n")
    for t in misses:
        say(f"- {t.text}: {t.shown()}, limit {t.limit:g}{t.unit}. {t.cause[0].upper()}"
            f"{t.cause[1:]}.")
else:
    say("None.")
say("")
out_of_reach = [t for t in targets if t.verdict == OUT_OF_REACH]
if out_of_reach:
    say("## Out of reach\n")
    say("Where the alternative comes within 1/0.7 of the floor, 0.7 of it lies below what every "
        "store pays: these targets are counted neither met nor missed.\n")
    for t in out_of_reach:
        say(f"- {t.text}: {t.shown()}; {t.cause}.")
    say("")

if below_floor:
    say("## Below a floor\n")
    say("A median below its floor says that the floor, at that shape, is not the bound it is "
        "meant to be in this run; each is shown with the spread of its passes.\n")
    for what, store, value, low, high, least in below_floor:
        say(f"- {what}: {store} {value:.2f} ns (passes {low:.2f} to {high:.2f}), the floor "
            f"{least:.2f} ns.")
    say("")

say("## Targets\n")
say("| target | limit | where the limit comes from | met | missed | out of reach |")
say("| --- | ---: | --- | ---: | ---: | ---: |")
for name, (asks, limit, source) in KINDS.items():
    of_kind = [t for t in targets if t.kind == name]
    if len(of_kind) == 1:
        t = of_kind[0]
        measured = "yes" if name == "RELRO" and t.verdict == MET else t.shown()
        say(f"| {asks} | {limit} | {source} | " + " | ".join(
            measured if t.verdict == v else "" for v in (MET, MISSED, OUT_OF_REACH)) + " |")
    else:
        say(f"| {asks} | {limit} | {source} | " + " | ".join(
            str(sum(t.verdict == v for t in of_kind)) for v in (MET, MISSED, OUT_OF_REACH)) + " |")
say("")
say("## The figures\n")
lines.extend(tables)

with open(os.path.join(docs, "BENCHMARKS.md"), "w") as file:
    file.write("\n".join(lines).rstrip() + "\n")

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
    for op, _, _, _ in OPERATIONS:
        for store, order, _, _ in lines_of_plot:
            data.write(f"# {op} {store} {ORDERS[order]}\n")
            for x, shape in enumerate(random_shapes):
                shape = (*shape[:2], order)
                if store == "Floor":
                    value = floor(op, shape)
                    low = high = value
                else:
                    value = cost(op, store, shape)
                    low, high = min(costs(op, store, shape)), max(costs(op, store, shape))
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
    for i, (op, _, op_text, _) in enumerate(OPERATIONS):
        first = i * len(lines_of_plot)
        if i == 0:
            plot.write('set key outside top center horizontal maxrows 2\n')
        else:
            plot.write('unset key\n')
        plot.write('set ylabel "ns per entry"\n' if i == 1 else 'unset ylabel\n')
        if i == len(OPERATIONS) - 1:
            plot.write('set xtics format ""\nset xlabel "entries / keys" offset 0,-1.5\nset xtics (' + xtics +
                       ')\n')
        else:
            plot.write('set xtics (' + ", ".join(f'"" {x}' for x in range(len(random_shapes))) +
                       ')\nunset xlabel\n')
        plot.write(f'set title "{op_text}"\nplot ' + ", ".join(
            f'"{data_path}" index {first + j} with yerrorlines {style} title "{title}"'
            for j, (_, _, title, style) in enumerate(lines_of_plot)) + "\n")
    plot.write("unset multiplot\n")
