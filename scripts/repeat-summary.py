#!/usr/bin/env python3
"""Per test, how many of the runs under FOLDER (run-*/output.txt, ctest's
output with --output-on-failure) failed; the cases that failed inside a
failed entry (GoogleTest's and pytest's) are counted under it. Exit 1 when
any run failed or ran no test."""
import collections
import pathlib
import re
import sys

ENTRY = re.compile(r"^\s*\d+/\d+ Test\s+#\d+: (\S+) \.*\s*(.*?)\s+[\d.]+ sec\s*$")
GTEST_FAILED = re.compile(r"^\[  FAILED  \] (\S+\.\S+)")
PYTEST_FAILED = re.compile(r"^(?:FAILED|ERROR) (\S+::\S+)")


def parse(text):
    """{entry: its result ("Passed", "***Failed", "***Timeout"...)}, {entry: set
    of failed cases} of one run's output."""
    entries, cases, current = {}, collections.defaultdict(set), None
    for line in text.splitlines():
        match = ENTRY.match(line)
        if match:
            current = match.group(1)
            entries[current] = match.group(2).strip()
            continue
        match = GTEST_FAILED.match(line) or PYTEST_FAILED.match(line)
        if match and current and entries[current] != "Passed":
            cases[current].add(match.group(1))
    return entries, cases


def main(folder):
    runs = sorted(pathlib.Path(folder).glob("run-*/output.txt"), key=lambda p: int(p.parent.name[4:]))
    ran, failed, case_failed = collections.Counter(), collections.Counter(), collections.Counter()
    where = collections.defaultdict(list)
    empty = []
    for output in runs:
        entries, cases = parse(output.read_text(errors="replace"))
        if not entries:
            empty.append(output.parent.name)
        for entry, result in entries.items():
            ran[entry] += 1
            if result != "Passed":
                failed[entry] += 1
                where[entry].append("%s %s" % (output.parent.name, result.lstrip("*")))
            for case in cases[entry]:
                case_failed[(entry, case)] += 1
    print("%d runs in %s" % (len(runs), folder))
    width = max([len(e) for e in ran] + [4])
    for entry in sorted(ran):
        print("%-*s  failed %d of %d%s" % (width, entry, failed[entry], ran[entry],
                                          ("  (" + ", ".join(where[entry]) + ")") if failed[entry] else ""))
        for (e, case), count in sorted(case_failed.items()):
            if e == entry:
                print("  %s  failed %d" % (case, count))
    if empty:
        print("runs without any test result (build or set-up failed?): " + ", ".join(empty))
    print("failures: %d in %d runs" % (sum(failed.values()), len(runs)))
    return 1 if sum(failed.values()) or empty or not runs else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: repeat-summary.py FOLDER")
    sys.exit(main(sys.argv[1]))
