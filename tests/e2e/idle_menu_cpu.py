#!/usr/bin/env python3
"""Speed goal, run by hand (not a test): CPU share of the game idling on its main menu
under Xvfb. Usage: idle_menu_cpu.py path/to/quillrow-rts [seconds]"""

import os
import subprocess
import sys
import tempfile
import time

import main_window_e2e as e2e


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


def main():
    exe = os.path.abspath(sys.argv[1])
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 5.0
    game = None
    with e2e.x_display() as env, tempfile.TemporaryDirectory() as cwd:
        try:
            e2e.sign_in_offline(cwd)
            game = subprocess.Popen([exe], env=env, cwd=cwd)
            e2e.find_window(env, game)
            time.sleep(1.0)  # let start-up work finish before measuring
            t0, c0 = time.monotonic(), cpu_ticks(game.pid)
            time.sleep(seconds)
            t1, c1 = time.monotonic(), cpu_ticks(game.pid)
            share = (c1 - c0) / os.sysconf("SC_CLK_TCK") / (t1 - t0) * 100.0
            print(f"idle main menu: {share:.1f}% of one core (goal: under 10%)")
        finally:
            e2e.kill(game)


if __name__ == "__main__":
    main()
