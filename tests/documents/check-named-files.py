#!/usr/bin/env python3
# Checks that every file or folder of the repository that a document names in backticks is there:
# a name with a slash in it whose first part is a folder at the root (`tools/loader/Loader.h`,
# `tests/platform/`). Other names (`Unix/`, `lib/` of an installation) are not the repository's;
# names with a placeholder or a wildcard in them (`<target>-names.inc`) are patterns.
#
#   check-named-files.py ROOT DOCUMENT...
import re
import sys
from pathlib import Path

NAME = re.compile(r"`([^`\s]+/[^`\s]*)`")
PATTERN = re.compile(r"[<>*$%{}]")


def missing_names(root, document):
    """The names in `document` that are not in `root`, each with its line number."""
    missing = []
    for number, line in enumerate(document.read_text(encoding="utf-8").splitlines(), 1):
        for name in NAME.findall(line):
            first = name.split("/")[0]
            if PATTERN.search(name) or not first or not (root / first).is_dir():
                continue
            if not (root / name).exists():
                missing.append(f"{document.name}:{number}: `{name}` is not in the repository")
    return missing


def main():
    root = Path(sys.argv[1])
    missing = [entry for document in sys.argv[2:] for entry in missing_names(root, Path(document))]
    for entry in missing:
        print(entry, file=sys.stderr)
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
