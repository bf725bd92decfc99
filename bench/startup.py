#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Process start to the first drawn frame of the main menu, headless on Mesa's llvmpipe.

    bench/startup.py build/release/kiwabi [runs]

Starts the app in its automation mode and steps one frame at a time until the menu (or,
before the menu exists, the stage) has drawn a frame; prints each run and the median.
"""
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time


def one_run(binary):
    with tempfile.TemporaryDirectory() as data:
        env = dict(os.environ, SDL_AUDIODRIVER="dummy", LIBGL_ALWAYS_SOFTWARE="1")
        start = time.perf_counter()
        p = subprocess.Popen([binary, "--headless", "--automation", "--window", "768x1024", "--data-dir", data,
                              "--config-url", ""], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, text=True, bufsize=1, env=env)

        def ask(cmd):
            p.stdin.write(json.dumps(cmd) + "\n")
            p.stdin.flush()
            return json.loads(p.stdout.readline())

        drawn = None
        for _ in range(600):
            ask({"cmd": "frames", "n": 1})
            screen = ask({"cmd": "state"})["state"]["screen"]
            # The frame after the one that built the screen is the first one drawn with it.
            if screen == "menu" or (screen == "empty" and drawn is None):
                ask({"cmd": "frames", "n": 1})
                drawn = time.perf_counter() - start
                if screen == "menu":
                    break
        ask({"cmd": "quit"})
        p.wait(timeout=30)
        return drawn, screen


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    times = []
    for i in range(runs):
        t, screen = one_run(sys.argv[1])
        times.append(t * 1000)
        print("run %d: %.0f ms to the first drawn frame (%s)" % (i + 1, t * 1000, screen))
    print("startup median: %.0f ms (budget 500 ms)" % statistics.median(times))


if __name__ == "__main__":
    main()
