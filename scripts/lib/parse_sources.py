#!/usr/bin/env python3
"""Parses (-fsyntax-only: no code generated) each batched source of a build configured with each
target as one unity batch on its own, with its target's flags, from BUILD_DIR's compile commands.
Usage: parse_sources.py BUILD_DIR JOBS. Exits 1 when a source fails."""
import json
import os
import re
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

ERROR_LINES = 40


def jobs_of(build_dir):
    """(name, directory, argv) for every batched source, parsed on its own."""
    with open(os.path.join(build_dir, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    jobs = []
    for entry in entries:
        argv = shlex.split(entry["command"])
        out = argv.index("-o")
        del argv[out:out + 2]
        argv.insert(1, "-fsyntax-only")
        source = entry["file"]
        # A source outside the batches (its own compile options) compiles alone in every build.
        if "/Unity/" not in source:
            continue
        with open(source, encoding="utf-8") as f:
            batched = re.findall(r'^#include "(.+)"$', f.read(), re.MULTILINE)
        at = argv.index(source)
        for member in batched:
            jobs.append((member, entry["directory"], argv[:at] + [member] + argv[at + 1:]))
    return jobs


def run(job):
    _, directory, argv = job
    result = subprocess.run(argv, cwd=directory, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            text=True, check=False)
    return job, result.returncode, result.stdout


def main():
    build_dir, jobs = sys.argv[1], int(sys.argv[2])
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    work = jobs_of(build_dir)
    failed = 0
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        for (name, _, _), status, output in pool.map(run, work):
            if status == 0:
                continue
            failed += 1
            print(f"sources: {os.path.relpath(name, root)} does not compile on its own "
                  "(does it lean on an include of a unity batch neighbour?):")
            print("\n".join(output.splitlines()[:ERROR_LINES]))
    if failed:
        return 1
    print(f"sources: {len(work)} sources compile on their own")
    return 0


if __name__ == "__main__":
    sys.exit(main())
