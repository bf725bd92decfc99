#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""What the app costs while a person looks at it: the real app in a window under Xvfb.

    bench/idle.py build/release/kiwabi [more binaries] [--seconds 20] [--runs 3]
                  [--cores 0,1] [--threads 2] [--with-always-draw]

Each run starts the app windowed (768 x 1024, Mesa llvmpipe with --threads rasteriser
threads, pinned to --cores with taskset) in its automation mode, and measures:

- launch: process start to the first drawn frame of the main menu (frames stepped one at a
  time as fast as they come, so this is the app's own work, not the 60 Hz pacing);
- four screens, each shown for --seconds at the real 60 Hz pace (the automation's "run"
  command): the main menu with its stars, the same menu once nobody touched it for 75 s of
  its clock (it rests), a memory game at rest (dealt, nothing moving), the celebration at
  the end of a game. For each: CPU of the whole process (all threads,
  the rasteriser's included, from /proc/PID/stat) as a share of one core, and frames
  presented per second; on the celebration also the CPU per presented frame (p50, p95, from
  the process CPU clock between frame starts);
- the anonymous (private) memory of the process (RssAnon) on the main menu, in the game at
  rest and in the celebration, with the file-backed part (shared libraries) beside it.

With --with-always-draw every binary also runs with --always-draw (every frame drawn, as
before frames were drawn on change). Runs of the variants take turns, so the load of a busy
machine falls on all alike; the figures are medians over the runs.
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

TICKS = os.sysconf("SC_CLK_TCK")


def start_xvfb():
    """An X server on a display it picks itself (stale lock files of earlier runs cannot use
    them all up); its number comes back through a pipe."""
    read, write = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "800x1100x24", "-nolisten", "tcp"],
                            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as f:
        number = f.readline().strip()
    if not number:
        proc.kill()
        sys.exit("could not start Xvfb")
    return proc, ":" + number


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS  # utime, stime of every thread


def memory_mb(pid):
    out = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            key, _, value = line.partition(":")
            if key in ("RssAnon", "RssFile", "VmRSS"):
                out[key] = int(value.split()[0]) / 1024
    return out


def percentile(values, p):
    v = sorted(values)
    return v[min(len(v) - 1, int(p * (len(v) - 1) + 0.5))] if v else float("nan")


class App:
    def __init__(self, binary, extra, display, args):
        self.data = tempfile.mkdtemp(prefix="kiwabi-idle-")
        env = dict(os.environ, DISPLAY=display, SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="dummy",
                   LIBGL_ALWAYS_SOFTWARE="1", LP_NUM_THREADS=str(args.threads))
        cmd = [binary, "--automation", "--seed", "5", "--window", "768x1024", "--data-dir", self.data,
               "--config-url", ""] + extra
        if args.cores and shutil.which("taskset"):
            cmd = ["taskset", "-c", args.cores] + cmd
        self.start = time.perf_counter()
        self.proc = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                     text=True, bufsize=1, env=env)

    def ask(self, cmd):
        self.proc.stdin.write(json.dumps(cmd) + "\n")
        self.proc.stdin.flush()
        line = self.proc.stdout.readline()
        if not line:
            raise RuntimeError("the app exited")
        answer = json.loads(line)
        if not answer.get("ok"):
            raise RuntimeError("%s: %s" % (cmd, answer.get("error")))
        return answer

    def tree(self):
        return self.ask({"cmd": "tree"})["tree"]

    def close(self):
        try:
            self.ask({"cmd": "quit"})
            self.proc.wait(timeout=30)
        except Exception:
            self.proc.kill()
            self.proc.wait()
        shutil.rmtree(self.data, ignore_errors=True)

    def watch(self, seconds, profile=False):
        """Runs the app at its real pace; CPU share of one core and frames presented per second."""
        pid = self.proc.pid
        c0, t0 = cpu_seconds(pid), time.perf_counter()
        answer = self.ask({"cmd": "run", "seconds": seconds, "profile": True})
        c1, t1 = cpu_seconds(pid), time.perf_counter()
        drawn = [ms for ms, p in zip(answer["cpuMs"], answer["presented"]) if p]
        out = {"cpu": 100 * (c1 - c0) / (t1 - t0), "fps": len(drawn) / (t1 - t0)}
        if profile:
            out["p50"] = percentile(drawn, 0.5)
            out["p95"] = percentile(drawn, 0.95)
        return out


def walk(node):
    if node:
        yield node
        for c in node.get("children", []):
            yield from walk(c)


def find_id(tree, node_id):
    return [n for n in walk(tree) if n.get("id") == node_id]


def centre(node):
    x, y, w, h = node["bounds"]
    return x + w / 2, y + h / 2


def one_run(binary, extra, display, args):
    app = App(binary, extra, display, args)
    result = {}
    try:
        for _ in range(600):
            app.ask({"cmd": "frames", "n": 1})
            if app.ask({"cmd": "state"})["state"]["screen"] == "menu":
                app.ask({"cmd": "frames", "n": 1})  # the first frame drawn with the menu
                result["launch"] = 1000 * (time.perf_counter() - app.start)
                break
        app.ask({"cmd": "frames", "n": 120})  # the bounce-in is over
        result["menu"] = app.watch(args.seconds)
        result["menu"]["memory"] = memory_mb(app.proc.pid)
        # Left alone for 75 s of the app's clock (frames stepped as fast as they come, the
        # rest at the real pace): the menu rests.
        ran = 120 + round(args.seconds * 60)
        if ran < 75 * 60:
            app.ask({"cmd": "frames", "n": 75 * 60 - ran})
        result["rest"] = app.watch(args.seconds)
        app.ask({"cmd": "move", "x": 10, "y": 10})  # someone is back
        app.ask({"cmd": "frames", "n": 30})

        button, = find_id(app.tree(), "MemoryButton")
        app.ask({"cmd": "tap", "x": centre(button)[0], "y": centre(button)[1]})
        app.ask({"cmd": "frames", "n": 240})  # loaded, turned in, dealt, settled
        result["game"] = app.watch(args.seconds)
        result["memory"] = memory_mb(app.proc.pid)

        pairs = {}
        for n in walk(app.tree()):
            if n.get("id", "").startswith("Card:"):
                pairs.setdefault(n["id"].split(":")[1], []).append(n)
        for a, b in pairs.values():
            for card in (a, b):
                x, y = centre(card)
                app.ask({"cmd": "tap", "x": x, "y": y})
            app.ask({"cmd": "frames", "n": 36})
        app.ask({"cmd": "frames", "n": 240})
        if not find_id(app.tree(), "ConfettiRed"):
            raise RuntimeError("no celebration")
        result["celebration"] = app.watch(args.seconds, profile=True)
        result["celebration"]["memory"] = memory_mb(app.proc.pid)
    finally:
        app.close()
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("binaries", nargs="+")
    parser.add_argument("--seconds", type=float, default=20)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--cores", default="0,1")
    parser.add_argument("--threads", type=int, default=2)
    parser.add_argument("--with-always-draw", action="store_true")
    args = parser.parse_args()

    variants = []
    for b in args.binaries:
        variants.append((b, []))
        if args.with_always_draw:
            variants.append((b, ["--always-draw"]))
    xvfb, display = start_xvfb()
    results = {i: [] for i in range(len(variants))}
    try:
        for run in range(args.runs):
            for i, (binary, extra) in enumerate(variants):
                r = one_run(binary, extra, display, args)
                results[i].append(r)
                print("run %d %s %s: %s" % (run + 1, binary, " ".join(extra), json.dumps(r)), flush=True)
    finally:
        xvfb.kill()
        xvfb.wait()

    med = lambda rs, *keys: statistics.median(_get(r, keys) for r in rs)  # noqa: E731
    print("\nmedians of %d runs; llvmpipe %d threads, 768 x 1024, windowed under Xvfb, cores %s" %
          (args.runs, args.threads, args.cores))
    for i, (binary, extra) in enumerate(variants):
        rs = results[i]
        print("%s %s" % (binary, " ".join(extra)))
        print("  launch to the first drawn menu frame   %6.0f ms (budget 150)" % med(rs, "launch"))
        for screen, budget in (("menu", 25), ("rest", 1), ("game", 2), ("celebration", None)):
            print("  %-12s CPU %5.1f %% of a core%s, %5.1f frames presented a second" %
                  (screen, med(rs, screen, "cpu"), " (budget %d %%)" % budget if budget else "",
                   med(rs, screen, "fps")))
        print("  celebration CPU per drawn frame p50 %.2f ms, p95 %.2f ms (budget p95 7)" %
              (med(rs, "celebration", "p50"), med(rs, "celebration", "p95")))
        print("  anonymous memory: menu %.1f MB (budget 38), game at rest %.1f MB (budget 45), celebration %.1f MB; "
              "files %.1f MB" % (med(rs, "menu", "memory", "RssAnon"), med(rs, "memory", "RssAnon"),
                                 med(rs, "celebration", "memory", "RssAnon"), med(rs, "memory", "RssFile")))


def _get(r, keys):
    for k in keys:
        r = r[k]
    return r


if __name__ == "__main__":
    main()
