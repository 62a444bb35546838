#!/usr/bin/env python3
"""Fails when an include between the source folders points up or sideways,
when a source calls one of the framework's XML or JSON parsers anywhere but
behind the outside-text gate, or when it lists, copies or deletes a folder with
the framework's or the system's calls anywhere but in the folder lister.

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

# The framework's parsers trust what they read; outside bytes reach them only
# through the gate in this one file. Tests may parse what they wrote themselves.
GATE = os.path.join("records", "OutsideText.cpp")
PARSER_CALL = re.compile(
    r"\b(getXmlFromBinary|parseXML|parseXMLIfTagMatches|XmlDocument|JSON\s*::\s*(parse|fromString)"
    r"|ValueTree\s*::\s*(readFromData|readFromStream|readFromGZIPData))\b"
    # the form that takes text parses it; the form that takes a parsed element does not
    r"|\bValueTree\s*::\s*fromXml\s*\(\s*[^*\s]")
GATED_FOLDERS = list(RANK) + ["fuzz", "tools", "bench"]

# A file name is bytes: it becomes text only after the strict UTF-8 check, and a
# listing that stops on an error must say so. The framework's folder listing (its
# iterators, the file browser's list, its recursive delete and copy) builds the
# text before any check, and the system's own calls hand over raw bytes that each
# caller would have to check again. Folders are read and trees removed only by
# the lister.
LISTER = (os.path.join("records", "FolderLister.h"), os.path.join("records", "FolderLister.cpp"))
LISTING_CALL = re.compile(
    r"\b(DirectoryIterator|RangedDirectoryIterator|DirectoryContentsList|findChildFiles|getNumberOfChildFiles"
    r"|containsSubDirectories|deleteRecursively|copyDirectoryTo"
    r"|opendir|fdopendir|readdir|readdir64|readdir_r|scandir|scandirat|nftw|ftw"
    r"|directory_iterator|recursive_directory_iterator|remove_all)\b")


def calls_outside(root, pattern, allowed, what):
    found = []
    for top in GATED_FOLDERS:
        for folder, _, names in os.walk(os.path.join(root, top)):
            for name in sorted(names):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(folder, name)
                relative = os.path.relpath(path, root)
                if relative in allowed:
                    continue
                with open(path, encoding="utf-8", errors="replace") as source:
                    for number, line in enumerate(source, 1):
                        code = line.split("//", 1)[0]
                        if pattern.search(code):
                            found.append(f"{relative}:{number} {what}: {line.strip()}")
    return found


def ungated_parser_calls(root):
    return calls_outside(root, PARSER_CALL, (GATE,), "parses outside the gate")


def unlisted_folder_calls(root):
    return calls_outside(root, LISTING_CALL, LISTER, "lists a folder outside the lister")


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
    ungated = ungated_parser_calls(root)
    for line in ungated:
        print(line)
    unlisted = unlisted_folder_calls(root)
    for line in unlisted:
        print(line)
    if wrong:
        print(f"{len(wrong)} include(s) point up or sideways between the layers")
    if ungated:
        print(f"{len(ungated)} call(s) of the framework's parsers outside the gate")
    if unlisted:
        print(f"{len(unlisted)} call(s) that list a folder outside the lister")
    if wrong or ungated or unlisted:
        return 1
    print("layers: every include points down; every parse goes through the gate; "
          "every folder is listed by the lister")
    return 0


if __name__ == "__main__":
    sys.exit(main())
