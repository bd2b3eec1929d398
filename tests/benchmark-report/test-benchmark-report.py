#!/usr/bin/env python3
# The benchmark report's verdicts, on results made up for each case: scripts/benchmark-report.py
# run on them as scripts/run-benchmarks.sh runs it, and its docs/BENCHMARKS.md read back.
import json
import os
import re
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                      "benchmark-report.py")
# The shapes the report names in its summary: an editor's, and the largest.
SHAPES = [(2000, 40), (1000000, 100000)]


def shape_name(op, store, entries, keys, grouped):
    return f"{op}/{store}/entries:{entries}/keys:{keys}/grouped:{grouped}"


def run(name, ns, **counters):
    return {"run_name": name, "items_per_second": 1e9 / ns, "real_time": ns, **counters}


def registrator_pass(figures):
    """One pass of registrator-bench: `figures` maps (op, store) to ns per entry at every shape;
    ("Session", store) to µs."""
    runs = []
    for entries, keys in SHAPES:
        for grouped in (0, 1):
            for op in ("Record", "Enumerate", "Unload"):
                for store in ("Module", "AbslDeque") + (("Floor",) if op == "Record" else ()):
                    name = shape_name(op, store, entries, keys, grouped)
                    ns = figures[(op, store)]
                    if op == "Unload":
                        runs.append(run(name + "/manual_time", ns, teardown_ns=ns,
                                        unload_empty_us=20.0))
                    elif op == "Record":
                        runs.append(run(name, ns, allocs_existing_key=1.0, allocs_new_key=1.2,
                                        bytes_per_entry=50.0, faults_per_pass=0))
                    else:
                        runs.append(run(name, ns))
        for op, store, suffix in (("Record", "Lists", ""), ("Enumerate", "Floor", ""),
                                  ("Unload", "Floor", "/manual_time"),
                                  ("Unload", "KeyOrder", "/manual_time")):
            runs.append(run(shape_name(op, store, entries, keys, 0) + suffix,
                            figures[(op, store)]))
    for store in ("Module", "AbslDeque", "Floor"):
        runs.append(run(f"Session/{store}", figures[("Session", store)]))
    return {"context": {"num_cpus": 3}, "benchmarks": runs}


# Figures that meet every target: the module library at 0.5 of the alternative and within 1.25×
# of every floor.
MET_EVERYWHERE = {
    ("Record", "Module"): 12.0, ("Record", "AbslDeque"): 24.0, ("Record", "Floor"): 10.0,
    ("Record", "Lists"): 11.0,
    ("Enumerate", "Module"): 2.0, ("Enumerate", "AbslDeque"): 4.0, ("Enumerate", "Floor"): 1.6,
    ("Unload", "Module"): 10.0, ("Unload", "AbslDeque"): 20.0, ("Unload", "Floor"): 8.0,
    ("Unload", "KeyOrder"): 9.0,
    ("Session", "Module"): 100.0, ("Session", "AbslDeque"): 200.0, ("Session", "Floor"): 80.0,
}


def write_results(folder, passes):
    """Writes what scripts/run-benchmarks.sh leaves in build/bench/results, one registrator pass
    for each mapping of figures in `passes`."""
    for number, figures in enumerate(passes, start=1):
        with open(os.path.join(folder, f"registrator-{number}.json"), "w") as file:
            json.dump(registrator_pass(figures), file)
        with open(os.path.join(folder, f"quat-{number}.json"), "w") as file:
            json.dump({"context": {}, "benchmarks": [
                run(f"FromAngleAxis/{path}", ns) for path, ns in
                (("CQuat", 10.0), ("PlainWithCheck", 10.0), ("PlainFloat", 5.0),
                 ("EigenFloat", 5.0), ("EigenDouble", 9.0), ("Glm", 5.0))]}, file)
        with open(os.path.join(folder, f"load-{number}.json"), "w") as file:
            json.dump({"context": {}, "benchmarks": [
                run("Load/ModuleLibrary", 41.0), run("Load/EmptyLibrary", 40.0)]}, file)
    texts = {
        "accuracy.md": "| path | largest error (ulp) | fields not correctly rounded |\n"
                       "| --- | ---: | ---: |\n"
                       "| CQuat::FromAngleAxis | 0.50 | 0.000% |\n"
                       "| plain double, with the check | 0.50 | 0.000% |\n"
                       "| plain float | 1.40 | 17.000% |\n"
                       "| Eigen AngleAxisf to Quaternionf | 1.40 | 17.000% |\n"
                       "| Eigen AngleAxisd to Quaterniond | 0.50 | 0.000% |\n"
                       "| glm::angleAxis | 1.40 | 17.000% |\n",
        "scale.txt": "recorded 1000000 types over 100000 keys\n",
        "dynamic.txt": " 0x0000000000000018 (BIND_NOW)\n 0x000000006ffffffb (FLAGS_1) Flags: NOW\n"
                       " 0x0000000000000024 (RELR) 0x1000\n",
        "symbols.txt": "     1: 0000000000000000     0 FUNC    GLOBAL DEFAULT  UND free\n",
        "relocations.txt": "Relocation section '.rela.dyn' at offset 0x1 contains 3 entries:\n",
        "started": "0\n",
        "ended": "1200\n",
        "load-at-start": "1.00 1.00 1.00\n",
        "load-at-end": "2.00 2.00 2.00\n",
        "commit": "`0123456`\n",
    }
    for name, text in texts.items():
        with open(os.path.join(folder, name), "w") as file:
            file.write(text)


def report(passes):
    """The docs/BENCHMARKS.md that the report script writes from `passes`."""
    with tempfile.TemporaryDirectory() as folder:
        results, docs = os.path.join(folder, "results"), os.path.join(folder, "docs")
        os.mkdir(results)
        os.mkdir(docs)
        write_results(results, passes)
        done = subprocess.run([sys.executable, SCRIPT, results, docs], capture_output=True,
                              text=True, cwd=folder)
        if done.returncode != 0:
            raise AssertionError(f"the report script failed:\n{done.stderr}")
        with open(os.path.join(docs, "BENCHMARKS.md")) as file:
            return file.read()


def with_figures(**changes):
    """MET_EVERYWHERE with the figures named `Op_Store` replaced."""
    figures = dict(MET_EVERYWHERE)
    for name, ns in changes.items():
        figures[tuple(name.split("_"))] = ns
    return figures


def section(text, title):
    """The body of the "## title" section of `text`."""
    match = re.search(rf"^## {re.escape(title)}\n(.*?)(?=^## |\Z)", text, re.S | re.M)
    if match is None:
        raise AssertionError(f"the report has no section '{title}':\n{text}")
    return match.group(1)


def row(text, title, entries, keys, order):
    """The cells of the row of a shape in the table under "### title"."""
    table = re.search(rf"^### {re.escape(title)}.*?\n(.*?)(?=^### |\Z)", text, re.S | re.M)
    if table is None:
        raise AssertionError(f"the report has no table '{title}'")
    for line in table.group(1).splitlines():
        cells = [c.strip() for c in line.strip("|").split("|")]
        if cells[:3] == [f"{entries:,}", f"{keys:,}", order]:
            return cells
    raise AssertionError(f"no row for {entries} entries over {keys} keys, {order}, in '{title}'")


def summary(text):
    """Met, missed and out of reach, as the report's first result counts them."""
    match = re.search(r"\*\*(\d+) of (\d+) targets met\*\*, (\d+) missed, (\d+) out of reach", text)
    if match is None:
        raise AssertionError(f"the report does not count its targets:\n{text}")
    met, total, missed, out_of_reach = (int(g) for g in match.groups())
    if met + missed + out_of_reach != total:
        raise AssertionError(f"{met} met, {missed} missed and {out_of_reach} out of reach do not "
                             f"add up to {total} targets")
    return met, missed, out_of_reach


class ReportTest(unittest.TestCase):
    def test_every_target_met(self):
        text = report([MET_EVERYWHERE])
        met, missed, out_of_reach = summary(text)
        self.assertEqual((missed, out_of_reach), (0, 0), "figures that meet every target")
        self.assertIn("None.", section(text, "Misses"))
        self.assertNotIn("## Below a floor", text)
        self.assertIn("no figure below its floor", text)

    def test_verdict_against_the_alternative(self):
        # (the module library's recording in ns, the alternative's, the cell's verdict); the
        # floor with keys at random is 10 ns, so that 0.7 of an alternative of 13 lies below it.
        cases = [(12.0, 24.0, None), (12.0, 16.0, "missed"), (12.0, 13.0, "out of reach")]
        for ours, theirs, verdict in cases:
            with self.subTest(ours=ours, theirs=theirs):
                text = report([with_figures(Record_Module=ours, Record_AbslDeque=theirs)])
                cell = row(text, "Recording", 2000, 40, "random")[-2]
                self.assertIn(f"{ours / theirs:.2f}×", cell)
                if verdict is None:
                    self.assertEqual(cell, f"{ours / theirs:.2f}×", "a met target is unmarked")
                else:
                    self.assertIn(verdict, cell)
                misses = section(text, "Misses")
                shown = "recording, 2,000 entries over 40 keys, keys random: at most 0.7"
                self.assertEqual(misses.count(shown), 1 if verdict == "missed" else 0,
                                 f"a miss is explained once in the Misses, and only a miss:\n"
                                 f"{misses}")

    def test_miss_against_the_floor_names_its_reference(self):
        # Recording at 30 ns against a floor of 10: 20 ns beyond it, the store of lists 17 ns.
        text = report([with_figures(Record_Module=30.0, Record_AbslDeque=60.0,
                                    Record_Lists=17.0)])
        misses = section(text, "Misses")
        line = next((l for l in misses.splitlines() if "2,000 entries over 40 keys, keys "
                     "random: at most 1.5× the floor" in l), None)
        self.assertIsNotNone(line, f"the floor target's miss is not listed:\n{misses}")
        self.assertIn("3.00×", line)
        self.assertIn("20.0 ns beyond the floor, 10.0 ns", line)
        self.assertIn("(the reference) takes 17.0 ns in this run, 7.0 ns beyond the floor", line)

    def test_figure_below_its_floor_is_shown(self):
        # An enumeration of 1.2 ns against a floor of 1.6.
        text = report([with_figures(Enumerate_Module=1.2)])
        below = section(text, "Below a floor")
        self.assertIn("enumeration, 2,000 entries over 40 keys, keys random: the module library "
                      "1.20 ns", below)
        self.assertIn("the floor 1.60 ns", below)
        # Both key orders at both shapes.
        self.assertIn("; 4 figures below their floor", text)

    def test_reference_below_its_floor_is_shown(self):
        # The store of lists does the floor's work and more: at 9 ns against 10, the floor fails.
        below = section(report([with_figures(Record_Lists=9.0)]), "Below a floor")
        self.assertIn("recording, 2,000 entries over 40 keys, keys random: the reference 9.00 ns "
                      "(passes 9.00 to 9.00), the floor 10.00 ns", below)
        self.assertNotIn("keys grouped", below, "the reference is measured with keys at random")

    def test_median_of_the_passes(self):
        passes = [with_figures(Unload_Module=ns) for ns in (10.0, 30.0, 11.0)]
        cells = row(report(passes), "Unload", 2000, 40, "grouped")
        self.assertEqual(cells[3], "11.0", "the module library's unload is the median of 10, 30 "
                         "and 11")

    def test_method_is_linked_not_repeated(self):
        text = report([MET_EVERYWHERE])
        self.assertIn("[performance.md](performance.md)", text)
        self.assertIn("| commit | `0123456` |", text, "the run names the commit it measured")
        self.assertIn("| date | 1970-01-01 00:00 UTC, 20 minutes |", text)
        self.assertIn("1.00, 1.00, 1.00 at the start; 2.00, 2.00, 2.00 at the end", text)
        self.assertNotRegex(text, r"(?m)^## How", "the method belongs to docs/performance.md")
        self.assertLess(text.index("## Results"), text.index("## Misses"))
        self.assertLess(text.index("## Misses"), text.index("## The figures"))


if __name__ == "__main__":
    unittest.main()
