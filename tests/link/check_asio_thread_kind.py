#!/usr/bin/env python3
"""Fails when a binary holds asio code for both of its Windows thread classes.

asio chooses posix_thread or win_thread per source file, from whether
<pthread.h> came in before it. A program whose sources chose differently links
one copy of each inline function, so a thread started as one class is joined
and freed as the other: an io_context's timer thread then outlives its
io_context and writes into freed memory.

Usage: check_asio_thread_kind.py NM FILE... (archives or executables)
"""
import re
import subprocess
import sys

KIND = re.compile(r"boost::asio::detail::(posix_thread|win_thread)\b")


def thread_kinds(nm, path):
    """The thread classes whose code the file defines, with a symbol of each."""
    out = subprocess.run([nm, "-C", "--defined-only", path], check=True, capture_output=True, text=True).stdout
    kinds = {}
    for line in out.splitlines():
        match = KIND.search(line)
        if match:
            kinds.setdefault(match.group(1), line.split(" ", 2)[-1])
    return kinds


def main(argv):
    nm, paths = argv[1], argv[2:]
    failed = False
    for path in paths:
        kinds = thread_kinds(nm, path)
        if len(kinds) > 1:
            failed = True
            print(f"{path}: asio built for both thread classes:")
            for symbol in kinds.values():
                print(f"  {symbol}")
    print(f"{len(paths)} checked, {'a mix found' if failed else 'one thread class each'}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
