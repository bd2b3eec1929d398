#!/usr/bin/env python3
# Runs the command blocks of README.md as a reader runs them: in order, from the root of a
# scratch copy of the repository, with HOME a scratch folder, and stops at the first that fails.
#
#   run-readme.py SECTION BUILD [--keep DIR]
#
# SECTION is `windows` (the blocks under the README's "## Windows" heading) or `linux` (every
# other block). BUILD is the build tree that CTest runs in; the copy's build/<preset> (the
# folder the section's commands name: build/default or build/windows) holds a link to each of
# its entries, so the commands use what the build made without building again, and the packages
# they make there stay in the copy. The copy holds the repository's
# tracked and untracked files, committed to a git repository of its own, so that commands that
# ask git (a commit to build, a file to add) have one. With --keep, the copy is made in DIR
# (emptied first) and left there for the checks that follow; otherwise it is removed.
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
# A block that runs fails when a command in it fails (bash -euo pipefail) or when its output
# warns (a line with the word "warning": CMake's, a compiler's).
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

COMMAND_LANGUAGES = {"sh", "bash", "shell"}
MARKER = re.compile(r"^<!--\s*not run by the tests:\s*(.*?)\s*-->$")
FENCE = re.compile(r"^```\s*([\w+-]*)\s*$")
CI_REASON = "run by CI (.ci/run)"
EXCERPT = re.compile(r"^an excerpt of ([^\s,;]+)")
WARNING = re.compile(r"\bwarning\b", re.IGNORECASE)
SECTION_PRESETS = {"linux": "default", "windows": "windows"}


class Block:
    """A fenced block of the README: where it opens, its language, its lines, its marker."""

    def __init__(self, line, language, heading, reason):
        self.line = line  # The fence's line number, from 1.
        self.language = language
        self.heading = heading  # The "## " heading the block lies under.
        self.reason = reason  # The marker's reason, or None.
        self.lines = []

    def name(self):
        """The block's first line that is not blank, with its line number."""
        at = next((at for at, text in enumerate(self.lines) if text.strip()), 0)
        first = self.lines[at].strip() if self.lines else ""
        return f"README.md:{self.line + 1 + at} `{first}`"


def fail(message):
    sys.stdout.flush()
    print(f"FAIL: {message}", file=sys.stderr)
    sys.exit(1)


def parse(path):
    """Returns the README's fenced blocks in order; fails on a marker that marks no block."""
    blocks, block, heading, reason = [], None, "", None
    with open(path, encoding="utf-8") as readme:
        for number, text in enumerate(readme.read().splitlines(), start=1):
            if block is not None:
                if text.strip() == "```":
                    blocks.append(block)
                    block = None
                else:
                    block.lines.append(text)
                continue
            fence = FENCE.match(text)
            if fence:
                block = Block(number, fence.group(1), heading, reason)
                reason = None
                continue
            if reason is not None:
                fail(f"README.md:{number - 1}: the marker \"{reason}\" is not on the line above a fence")
            marker = MARKER.match(text.strip())
            if marker:
                reason = marker.group(1)
            elif text.startswith("## "):
                heading = text[3:].strip()
    if block is not None:
        fail(f"README.md:{block.line}: the block is never closed")
    return blocks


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
    # What the README's cpack commands write, build/<preset>/packages, is the copy's own, even
    # where the build tree holds packages made before; a copy kept in the tree is left out.
    for entry in set(os.listdir(build)) - {"packages"}:
        if os.path.realpath(os.path.join(build, entry)) == scratch:
            continue
        os.symlink(os.path.join(build, entry), os.path.join(tree, entry))
    git = ["git", "-C", repo, "-c", "user.name=README test", "-c", "user.email=readme@localhost"]
    for step in (["init", "-q"], ["add", "-A"], ["commit", "-q", "-m", "The sources under test"]):
        subprocess.run(git + step, check=True, stdout=subprocess.DEVNULL)
    return repo, home


def main():
    parser = argparse.ArgumentParser(description="Runs the README's command blocks.")
    parser.add_argument("section", choices=sorted(SECTION_PRESETS))
    parser.add_argument("build", help="the build tree the commands use as build/<preset>")
    parser.add_argument("--keep", metavar="DIR", help="make the copy in DIR and keep it")
    arguments = parser.parse_args()
    sys.stdout.reconfigure(line_buffering=True)  # Each line as its block ends, in CTest's log too.

    source = os.path.dirname(os.path.dirname(os.path.dirname(os.path.realpath(__file__))))
    build = os.path.realpath(arguments.build)
    blocks = [block for block in parse(os.path.join(source, "README.md"))
              if block.language in COMMAND_LANGUAGES
              and (block.heading == "Windows") == (arguments.section == "windows")]
    if not blocks:
        fail(f"README.md has no command block in the {arguments.section} section")

    if arguments.keep:
        scratch = os.path.realpath(arguments.keep)
        shutil.rmtree(scratch, ignore_errors=True)
        os.makedirs(scratch)
    else:
        scratch = tempfile.mkdtemp(prefix="readme-")
    try:
        repo, home = make_copy(source, build, SECTION_PRESETS[arguments.section], scratch)
        environment = dict(os.environ, HOME=home, PWD=repo)
        for variable in ("PKG_CONFIG_PATH", "CMAKE_PREFIX_PATH", "OLDPWD"):
            environment.pop(variable, None)
        ran = skipped = 0
        for block in blocks:
            if block.reason is not None:
                if block.reason == CI_REASON:
                    check_ci(block, source)
                excerpt = EXCERPT.match(block.reason)
                if excerpt:
                    check_excerpt(block, source, excerpt.group(1))
                print(f"skipped {block.name()}: {block.reason}")
                skipped += 1
                continue
            started = time.monotonic()
            run = subprocess.run(["bash", "-euo", "pipefail", "-c", "\n".join(block.lines)],
                                 cwd=repo, env=environment, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            output = run.stdout.decode(errors="replace")
            if run.returncode != 0:
                print(f"{block.name()}, the whole block:\n" + "\n".join(block.lines)
                      + "\nits output:\n" + output)
                fail(f"{block.name()} failed with exit status {run.returncode} (its output above)")
            warnings = [text for text in output.splitlines() if WARNING.search(text)]
            if warnings:
                print(f"{block.name()}, the whole block:\n" + "\n".join(block.lines)
                      + "\nits output:\n" + output)
                fail(f"{block.name()} warned:\n" + "\n".join(warnings))
            print(f"ran {block.name()} ({time.monotonic() - started:.1f} s)")
            ran += 1
        print(f"the README's {arguments.section} commands: {ran} blocks ran, {skipped} skipped")
    finally:
        if not arguments.keep:
            shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
