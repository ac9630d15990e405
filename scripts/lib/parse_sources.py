#!/usr/bin/env python3
"""Parses (-fsyntax-only: no code generated) the sources of builds configured with each target
as one unity batch: each batched source on its own, with its target's flags, from ALONE_DIR's
compile commands, and each target's batch as a whole from BATCH_DIR's (the two may be configured
with different compilers). Usage: parse_sources.py ALONE_DIR BATCH_DIR JOBS. Exits 1 when either
fails."""
import json
import os
import re
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

ERROR_LINES = 40


def jobs_of(build_dir, kind):
    """(kind, name, directory, argv, sources) for every parse of the given kind: "alone" (each
    batched source on its own) or "batch" (each target's one batch)."""
    with open(os.path.join(build_dir, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    jobs = []
    for entry in entries:
        argv = shlex.split(entry["command"])
        out = argv.index("-o")
        target = re.search(r"CMakeFiles/([^/]+)\.dir/", argv[out + 1]).group(1)
        del argv[out:out + 2]
        argv.insert(1, "-fsyntax-only")
        source = entry["file"]
        # A source outside the batches (its own compile options) compiles alone in every build.
        if "/Unity/" not in source:
            continue
        with open(source, encoding="utf-8") as f:
            batched = re.findall(r'^#include "(.+)"$', f.read(), re.MULTILINE)
        if kind == "batch":
            jobs.append(("batch", target, entry["directory"], argv, len(batched)))
            continue
        at = argv.index(source)
        for member in batched:
            jobs.append(("alone", member, entry["directory"], argv[:at] + [member] + argv[at + 1:], 1))
    return jobs


def run(job):
    _, _, directory, argv, _ = job
    result = subprocess.run(argv, cwd=directory, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            text=True, check=False)
    return job, result.returncode, result.stdout


def main():
    alone_dir, batch_dir, jobs = sys.argv[1], sys.argv[2], int(sys.argv[3])
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    work = jobs_of(alone_dir, "alone") + jobs_of(batch_dir, "batch")
    failed = 0
    # The largest batches first: they take longest, so the pool ends evenly.
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        for (kind, name, _, _, _), status, output in pool.map(run, sorted(work, key=lambda j: -j[4])):
            if status == 0:
                continue
            failed += 1
            if kind == "alone":
                print(f"sources: {os.path.relpath(name, root)} does not compile on its own "
                      "(does it lean on an include of a unity batch neighbour?):")
            else:
                print(f"sources: the sources of {name} do not compile as one unity batch "
                      "(two file-local names alike clash once the batches bring their files together, or "
                      "this compiler refuses what the other takes):")
            print("\n".join(output.splitlines()[:ERROR_LINES]))
    if failed:
        return 1
    alone = sum(1 for j in work if j[0] == "alone")
    batches = len(work) - alone
    print(f"sources: {alone} sources compile on their own and {batches} targets as one batch each")
    return 0


if __name__ == "__main__":
    sys.exit(main())
