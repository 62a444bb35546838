#!/usr/bin/env python3
"""Fails when an include between the source folders points up or sideways.

The folders form layers: records <- voicing <- analysis, library <- plugin
<- look <- browsers <- editor. A file may include its own folder and any layer
below it; analysis/ and library/ stand side by side and never include each
other.
"""
import os
import re
import sys

RANK = {"records": 0, "voicing": 1, "analysis": 2, "library": 2, "plugin": 3, "look": 4, "browsers": 5, "editor": 6}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([A-Za-z_]+)/', re.MULTILINE)


def main() -> int:
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    wrong = []
    for top in RANK:
        for folder, _, names in os.walk(os.path.join(root, top)):
            for name in sorted(names):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8", errors="replace") as source:
                    text = source.read()
                for match in INCLUDE.finditer(text):
                    target = match.group(1)
                    if target in RANK and target != top and RANK[target] >= RANK[top]:
                        wrong.append(f"{os.path.relpath(path, root)} includes {target}/")
    for line in wrong:
        print(line)
    if wrong:
        print(f"{len(wrong)} include(s) point up or sideways between the layers")
        return 1
    print("layers: every include points down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
