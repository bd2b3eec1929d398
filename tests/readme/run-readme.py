#!/usr/bin/env python3
# Runs the command blocks of one document (README.md, a guide of docs/) as a reader runs them:
# in order, in one shell, from the root of a scratch copy of the repository, with HOME a scratch
# folder; then runs them all again in a new shell, as a reader who follows the page a second
# time, and checks that the second run leaves the same files.
#
#   run-readme.py DOCUMENT PART BUILD [--keep DIR]
#
# DOCUMENT is the document's path from the repository's root. PART is `windows` (the blocks of
# the document's sections whose "## " heading begins with "Windows") or `linux` (every other
# block). BUILD is the build tree that CTest runs in; the copy's build/<preset> (the folder the
# part's commands name: build/default or build/windows) holds a link to each of its entries, so
# the commands use what the build made without building again, and the packages they make
# there stay in the copy. The copy holds the repository's tracked and untracked files,
# committed to a git repository of its own, so that commands that ask git (a commit to build, a
# file to add) have one. With --keep, the copy is made in DIR (emptied first) and left there for
# the checks that follow; otherwise it is made in BUILD/readme-runs and removed.
#
# The blocks of a part run in one bash process, each after the one before it, so the folder and
# the variables one block leaves are the next block's, as in a reader's terminal. The shell runs
# with -euo pipefail, and TMPDIR in the scratch folder, which lies in BUILD (BUILD/readme-runs
# without --keep), or the caller's if it lies in BUILD: nothing is written outside the build tree. After each block the shell prints
# a line of its own, by which each line of output is the block's that wrote it and a shell that
# ends early names the block that failed.
#
# A command block is a fenced block of `sh` (`bash`, `shell`); other blocks (cpp, cmake) are
# code, not commands. A block the tests must not run has a marker on the line above its fence,
# an HTML comment that the rendered page does not show:
#
#   <!-- not run by the tests: REASON -->
#
# A marked block is skipped and named, with REASON. Two reasons are checked, not only printed:
# "run by CI (.ci/run)" requires each command of the block to be a command of .ci/run as written
# there, and "an excerpt of PATH ..." requires the block's lines to be consecutive lines of PATH.
# A block whose second run would only repeat its first at length is marked
#
#   <!-- run once by the tests: REASON -->
#
# and left out of the second run. A block that runs fails when a command in it fails or when its
# output warns (a line with the word "warning": CMake's, a compiler's). Every relative link of
# the document must lead to a file of the repository, and a link to a heading (#anchor) to a
# heading of that file.
import argparse
import os
import re
import secrets
import shutil
import subprocess
import sys
import tempfile
import time

COMMAND_LANGUAGES = {"sh", "bash", "shell"}
MARKER = re.compile(r"^<!--\s*(not run|run once) by the tests:\s*(.*?)\s*-->$")
FENCE = re.compile(r"^```\s*([\w+-]*)\s*$")
CI_REASON = "run by CI (.ci/run)"
EXCERPT = re.compile(r"^an excerpt of ([^\s,;]+)")
WARNING = re.compile(r"\bwarning\b", re.IGNORECASE)
LINK = re.compile(r"\[[^\]]*\]\(([^)\s]+)\)")
PART_PRESETS = {"linux": "default", "windows": "windows"}


class Block:
    """A fenced block of the document: where it opens, its language, its lines, its marker."""

    def __init__(self, document, line, language, heading, marker):
        self.document = document  # The document's path from the repository's root.
        self.line = line  # The fence's line number, from 1.
        self.language = language
        self.heading = heading  # The "## " heading the block lies under.
        self.skip, self.once = None, None  # The reason of a "not run" or a "run once" marker.
        if marker is not None:
            kind, reason = marker
            if kind == "not run":
                self.skip = reason
            else:
                self.once = reason
        self.lines = []

    def name(self):
        """The block's first line that is not blank, with its line number."""
        at = next((at for at, text in enumerate(self.lines) if text.strip()), 0)
        first = self.lines[at].strip() if self.lines else ""
        return f"{self.document}:{self.line + 1 + at} `{first}`"


def fail(message):
    sys.stdout.flush()
    print(f"FAIL: {message}", file=sys.stderr)
    sys.exit(1)


def parse(source, document):
    """Returns the document's fenced blocks in order, and its lines outside them; fails on a
    marker that marks no block."""
    blocks, block, heading, marker, prose = [], None, "", None, []
    with open(os.path.join(source, document), encoding="utf-8") as page:
        for number, text in enumerate(page.read().splitlines(), start=1):
            if block is not None:
                if text.strip() == "```":
                    blocks.append(block)
                    block = None
                else:
                    block.lines.append(text)
                continue
            fence = FENCE.match(text)
            if fence:
                block = Block(document, number, fence.group(1), heading, marker)
                marker = None
                continue
            if marker is not None:
                fail(f"{document}:{number - 1}: the marker \"{marker[1]}\" is not on the line "
                     "above a fence")
            prose.append((number, text))
            found = MARKER.match(text.strip())
            if found:
                marker = found.group(1), found.group(2)
            elif text.startswith("## "):
                heading = text[3:].strip()
    if block is not None:
        fail(f"{document}:{block.line}: the block is never closed")
    return blocks, prose


def anchors(path):
    """The anchors of a Markdown file's headings, as GitHub makes them."""
    result, inside = set(), False
    with open(path, encoding="utf-8") as page:
        for text in page.read().splitlines():
            if FENCE.match(text) or (inside and text.strip() == "```"):
                inside = not inside
                continue
            heading = re.match(r"^#+\s+(.*?)\s*$", text)
            if heading and not inside:
                slug = re.sub(r"[^\w\- ]", "", heading.group(1).lower()).replace(" ", "-")
                result.add(slug)
    return result


def check_links(source, document, prose):
    """Each relative link of the document's text leads to a file of the repository, and each
    anchor to a heading of its file."""
    broken = []
    for number, text in prose:
        for target in LINK.findall(re.sub(r"`[^`]*`", "", text)):
            if re.match(r"^[a-z]+:", target):
                continue
            path, _, anchor = target.partition("#")
            file = os.path.normpath(os.path.join(source, os.path.dirname(document), path)) \
                if path else os.path.join(source, document)
            if not os.path.exists(file):
                broken.append(f"{document}:{number}: {target}: no such file")
            elif anchor and file.endswith(".md") and anchor not in anchors(file):
                broken.append(f"{document}:{number}: {target}: no such heading in "
                              f"{os.path.relpath(file, source)}")
    if broken:
        fail("links that lead nowhere:\n  " + "\n  ".join(broken))


def commands(lines):
    """The commands of shell lines: continuations joined, comments and blank lines dropped."""
    result, pending = [], ""
    for text in lines:
        text = re.sub(r"\s+#.*$", "", text) if not text.lstrip().startswith("#") else ""
        if text.endswith("\\"):
            pending += text[:-1].rstrip() + " "
            continue
        command = re.sub(r"\s+", " ", (pending + text).strip())
        pending = ""
        if command:
            result.append(command)
    return result


def check_ci(block, source):
    """Each command of the block is a command of .ci/run: one of its lines, or a part of one
    between `&&`."""
    with open(os.path.join(source, ".ci", "run"), encoding="utf-8") as script:
        ci = commands(script.read().splitlines())
    ran = set(ci) | {part.strip() for command in ci for part in command.split("&&")}
    missing = [command for command in commands(block.lines) if command not in ran]
    if missing:
        fail(f"{block.name()} is marked \"{CI_REASON}\", but .ci/run does not run, as written:\n  "
             + "\n  ".join(missing))


def check_excerpt(block, source, path):
    """The block's lines are consecutive lines of the file at PATH."""
    with open(os.path.join(source, path), encoding="utf-8") as excerpted:
        lines = excerpted.read().splitlines()
    wanted = block.lines
    if not any(lines[at:at + len(wanted)] == wanted for at in range(len(lines))):
        fail(f"{block.name()} is marked as an excerpt of {path}, but its lines are not lines of "
             f"{path} as they stand there:\n" + "\n".join(wanted))


def tracked_files(source):
    """The repository's files that git tracks or would track, or else every file outside build
    trees and .git."""
    listed = subprocess.run(
        ["git", "-C", source, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
        capture_output=True)
    if listed.returncode == 0:
        names = [name.decode() for name in listed.stdout.split(b"\0") if name]
        return [name for name in names if os.path.lexists(os.path.join(source, name))]
    names = []
    for folder, subfolders, files in os.walk(source):
        relative = os.path.relpath(folder, source)
        subfolders[:] = [name for name in subfolders
                         if name != ".git" and not (relative == "." and name.startswith("build"))]
        names += [os.path.normpath(os.path.join(relative, name)) for name in files]
    return names


def make_copy(source, build, preset, scratch):
    """The repository's copy in SCRATCH/repo, committed; SCRATCH/home for HOME."""
    repo, home = os.path.join(scratch, "repo"), os.path.join(scratch, "home")
    os.makedirs(home)
    for name in tracked_files(source):
        target = os.path.join(repo, name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy2(os.path.join(source, name), target, follow_symlinks=False)
    tree = os.path.join(repo, "build", preset)
    os.makedirs(tree)
    # What the commands' cpack writes, build/<preset>/packages, is the copy's own, even where
    # the build tree holds packages made before; a copy kept in the tree is left out.
    for entry in set(os.listdir(build)) - {"packages"}:
        if (scratch + os.sep).startswith(os.path.realpath(os.path.join(build, entry)) + os.sep):
            continue
        os.symlink(os.path.join(build, entry), os.path.join(tree, entry))
    git = ["git", "-C", repo, "-c", "user.name=README test", "-c", "user.email=readme@localhost"]
    for step in (["init", "-q"], ["add", "-A"], ["commit", "-q", "-m", "The sources under test"]):
        subprocess.run(git + step, check=True, stdout=subprocess.DEVNULL)
    return repo, home


def files_of(scratch):
    """The paths of the files and links under SCRATCH's repo and home, links not followed; not
    of folders, nor of CMake's bookkeeping in a build tree's CMakeFiles/, which tools make and
    clear as they please (CMakeScratch, the Makefiles' compiler_depend.internal of a second
    build)."""
    paths = set()
    for top in ("repo", "home"):
        for folder, subfolders, files in os.walk(os.path.join(scratch, top)):
            subfolders[:] = [name for name in subfolders if name != "CMakeFiles"]
            relative = os.path.relpath(folder, scratch)
            links = [name for name in subfolders if os.path.islink(os.path.join(folder, name))]
            paths.update(os.path.join(relative, name) for name in files + links)
    return paths


def script_of(blocks, sentinel):
    """One shell script of the blocks, each followed by the sentinel line with its index and the
    status of its last command: -e does not end the shell when the first command of an `a && b`
    fails, and so a block that ends with one would otherwise pass."""
    parts = ["set -euo pipefail"]
    for index, block in enumerate(blocks):
        parts += block.lines
        parts.append(f"printf '\\n%s %s\\n' '{sentinel} {index}' \"$?\"")
    return "\n".join(parts) + "\n"


def run_pass(blocks, repo, environment, title):
    """Runs BLOCKS in one bash process from REPO; fails naming the block that failed or
    warned."""
    sentinel = f"@@run-readme-{secrets.token_hex(8)}"
    shell = subprocess.Popen(["bash", "-c", script_of(blocks, sentinel)], cwd=repo,
                             env=environment, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT)
    index, output, started = 0, [], time.monotonic()

    def show(block):
        print(f"{block.name()}, the whole block:\n" + "\n".join(block.lines)
              + "\nits output:\n" + "".join(output))

    for raw in shell.stdout:
        text = raw.decode(errors="replace")
        ended = re.fullmatch(f"{sentinel} {index} (\\d+)\n?", text)
        if not ended:
            output.append(text)
            continue
        block = blocks[index]
        if output and output[-1] == "\n":
            output.pop()  # The sentinel's own line break.
        if ended.group(1) != "0":
            show(block)
            shell.kill()
            fail(f"{block.name()} failed: its last command ended with exit status "
                 f"{ended.group(1)} ({title}; its output above)")
        warnings = [line for line in "".join(output).splitlines() if WARNING.search(line)]
        if warnings:
            show(block)
            shell.kill()
            fail(f"{block.name()} warned ({title}):\n" + "\n".join(warnings))
        print(f"ran {block.name()} ({title}, {time.monotonic() - started:.1f} s)")
        index, output, started = index + 1, [], time.monotonic()
    status = shell.wait()
    if index < len(blocks):
        show(blocks[index])
        fail(f"{blocks[index].name()} failed with exit status {status} ({title}; its output "
             "above)")
    if status != 0:
        fail(f"the shell ended with exit status {status} after the last block ({title})")


def main():
    parser = argparse.ArgumentParser(description="Runs a document's command blocks.")
    parser.add_argument("document", help="the document's path from the repository's root")
    parser.add_argument("part", choices=sorted(PART_PRESETS))
    parser.add_argument("build", help="the build tree the commands use as build/<preset>")
    parser.add_argument("--keep", metavar="DIR", help="make the copy in DIR and keep it")
    arguments = parser.parse_args()
    sys.stdout.reconfigure(line_buffering=True)  # Each line as its block ends, in CTest's log too.

    source = os.path.dirname(os.path.dirname(os.path.dirname(os.path.realpath(__file__))))
    build = os.path.realpath(arguments.build)
    document = os.path.normpath(arguments.document)
    blocks, prose = parse(source, document)
    check_links(source, document, prose)
    blocks = [block for block in blocks if block.language in COMMAND_LANGUAGES
              and block.heading.startswith("Windows") == (arguments.part == "windows")]
    if arguments.part == "windows" and not blocks:
        fail(f"{document} has no command block in a section whose heading begins with Windows")

    for block in blocks:
        if block.skip is not None:
            if block.skip == CI_REASON:
                check_ci(block, source)
            excerpt = EXCERPT.match(block.skip)
            if excerpt:
                check_excerpt(block, source, excerpt.group(1))
            print(f"skipped {block.name()}: {block.skip}")
    runs = [block for block in blocks if block.skip is None]
    if not runs:
        print(f"{document}: no {arguments.part} command to run, {len(blocks)} skipped")
        return

    if arguments.keep:
        scratch = os.path.realpath(arguments.keep)
        shutil.rmtree(scratch, ignore_errors=True)
        os.makedirs(scratch)
    else:
        runs_folder = os.path.join(build, "readme-runs")
        os.makedirs(runs_folder, exist_ok=True)
        scratch = tempfile.mkdtemp(prefix="run-", dir=runs_folder)
    try:
        repo, home = make_copy(source, build, PART_PRESETS[arguments.part], scratch)
        # The commands' temporary files go to the scratch folder too: nothing outside the build
        # tree. A TMPDIR the caller set in the build tree stays: Wine finds its server there.
        temporary = os.environ.get("TMPDIR", "")
        if not os.path.realpath(temporary).startswith(os.path.realpath(build) + os.sep):
            temporary = os.path.join(scratch, "tmp")
            os.makedirs(temporary, exist_ok=True)
        environment = dict(os.environ, HOME=home, PWD=repo, TMPDIR=temporary)
        for variable in ("PKG_CONFIG_PATH", "CMAKE_PREFIX_PATH", "OLDPWD"):
            environment.pop(variable, None)
        run_pass(runs, repo, environment, "first run")
        first = files_of(scratch)
        again = [block for block in runs if block.once is None]
        for block in runs:
            if block.once is not None:
                print(f"not run again: {block.name()}: {block.once}")
        run_pass(again, repo, environment, "second run")
        added, removed = sorted(files_of(scratch) - first), sorted(first - files_of(scratch))
        if added or removed:
            fail(f"{document}'s commands, run a second time, left other files than the first "
                 "time (+ new, - gone):\n" + "\n".join([f"  + {path}" for path in added[:20]]
                                       + [f"  - {path}" for path in removed[:20]]))
        print(f"{document}'s {arguments.part} commands: {len(runs)} blocks ran, {len(again)} of "
              f"them a second time, leaving the same files; {len(blocks) - len(runs)} skipped")
    finally:
        if not arguments.keep:
            shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
