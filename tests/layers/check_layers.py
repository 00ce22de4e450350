#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer above its own.

Layers, each seeing only those below it:
  platform <- core <- engine <- ui,  platform <- toolkit <- ui,  platform <- crash.
resources/ (ids, the .rc) is seen by every layer. The composition root
(app/) wires the layers together and sees them all. Tests of a layer
(tests/<layer>/) follow the rule of that layer.
"""
import os
import re
import sys

SEES = {
    "platform": {"platform"},
    "core": {"platform", "core"},
    "engine": {"platform", "core", "engine"},
    "toolkit": {"platform", "toolkit"},
    "ui": {"platform", "core", "engine", "toolkit", "ui"},
    "crash": {"platform", "crash"},
    "app": {"platform", "core", "engine", "toolkit", "ui", "crash", "app"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def included_layer(include, folder):
    """The layer an include names, or None for a file of no layer."""
    parts = os.path.normpath(os.path.join(folder, include)).split(os.sep) if include.startswith("..") \
        else include.split("/")
    for part in parts:
        if part in SEES or part == "resources":
            return part
    return None


def violations(top):
    found = []
    for base in ("", "tests"):
        for layer in SEES:
            root = os.path.join(top, base, layer)
            for folder, _, files in os.walk(root):
                for name in files:
                    if not name.endswith((".h", ".cpp", ".rc")):
                        continue
                    path = os.path.join(folder, name)
                    rel = os.path.relpath(path, top)
                    with open(path, encoding="utf-8", errors="replace") as f:
                        for number, line in enumerate(f, 1):
                            m = INCLUDE.match(line)
                            if not m:
                                continue
                            target = included_layer(m.group(1), os.path.relpath(folder, os.path.join(top, base)))
                            if target and target != "resources" and target not in SEES[layer]:
                                found.append(f"{rel}:{number}: {layer}/ includes {m.group(1)} of {target}/")
    return found


def main():
    top = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    found = violations(os.path.abspath(top))
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} include(s) run upward", file=sys.stderr)
        return 1
    print("every include runs downward")
    return 0


if __name__ == "__main__":
    sys.exit(main())
