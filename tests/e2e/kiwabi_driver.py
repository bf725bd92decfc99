# SPDX-License-Identifier: GPL-3.0-or-later
"""Drives the real kiwabi binary through its automation mode (see README.md here).

    with Kiwabi(binary) as app:
        app.frames(30)
        app.tap(384, 512)
        app.shot("/tmp/menu.png")
"""
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile
import unittest


class KiwabiError(Exception):
    pass


class Kiwabi:
    def __init__(self, binary, seed=1, window="768x1024", extra_args=(), data_dir=None, tutorial_shown=False,
                 env=None, display=None):
        """tutorial_shown: the settings store says the parents' tutorial has been shown, so
        a run with --mic starts on the bare main menu instead of the tutorial's first step.
        env: variables set (or, given None, removed) for the app over this process's own.
        display: run in a real window on that X display instead of headless (window None:
        the size the app picks itself)."""
        self.binary = binary
        self._own_dir = data_dir is None
        self.data_dir = data_dir or tempfile.mkdtemp(prefix="kiwabi-e2e-")
        if tutorial_shown:
            mark_tutorial_shown(self.data_dir)
        args = [binary] + ([] if display else ["--headless"]) + ["--automation", "--seed", str(seed)] + \
            (["--window", window] if window else []) + ["--data-dir", self.data_dir, "--config-url", ""] + \
            list(extra_args)
        extra_env = env or {}
        env = dict(os.environ)
        if display:
            env.update({"DISPLAY": display, "SDL_VIDEODRIVER": "x11"})
        for k, v in extra_env.items():
            if v is None:
                env.pop(k, None)
            else:
                env[k] = v
        env.setdefault("SDL_AUDIODRIVER", "dummy")
        env.setdefault("LIBGL_ALWAYS_SOFTWARE", "1")
        self.stderr = tempfile.TemporaryFile(mode="w+")
        self.proc = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=self.stderr, text=True, bufsize=1, env=env)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        if self.proc.poll() is None:
            try:
                self.send({"cmd": "quit"})
            except KiwabiError:
                pass
            try:
                self.proc.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        leaks = self.leak_report()
        for f in (self.proc.stdin, self.proc.stdout):
            try:
                f.close()
            except OSError:
                pass
        self.stderr.close()
        if self._own_dir:
            shutil.rmtree(self.data_dir, ignore_errors=True)
        if leaks:
            raise KiwabiError("the app leaked memory:\n" + leaks)

    def leak_report(self):
        """The leak checker's report (sanitizer builds check at exit), or "" when it found none."""
        if self.stderr.closed:
            return ""
        err = self.errors()
        at = err.find("ERROR: LeakSanitizer")
        return err[at:] if at >= 0 else ""

    def errors(self):
        """What the app wrote on standard error so far."""
        self.stderr.flush()
        self.stderr.seek(0)
        return self.stderr.read()

    def send_raw(self, line):
        if self.proc.poll() is not None:
            raise KiwabiError("the app has exited with %s:\n%s" % (self.proc.returncode, self.errors()))
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()
        answer = self.proc.stdout.readline()
        if not answer:
            self.proc.wait(timeout=30)
            raise KiwabiError("no answer; the app exited with %s:\n%s" % (self.proc.returncode, self.errors()))
        return json.loads(answer)

    def send(self, cmd, check=True):
        answer = self.send_raw(json.dumps(cmd))
        if check and not answer.get("ok"):
            raise KiwabiError("%s failed: %s" % (cmd, answer.get("error")))
        return answer

    def frames(self, n=1):
        return self.send({"cmd": "frames", "n": n})["frame"]

    def seconds(self, s):
        return self.frames(int(round(s * 60)))

    def tap(self, x, y):
        self.send({"cmd": "tap", "x": x, "y": y})

    def press(self, x, y):
        self.send({"cmd": "press", "x": x, "y": y})

    def move(self, x, y):
        self.send({"cmd": "move", "x": x, "y": y})

    def release(self, x, y):
        self.send({"cmd": "release", "x": x, "y": y})

    def stroke(self, points):
        """One finger along the points, a frame at each, lifted at the last; two frames after."""
        self.press(*points[0])
        self.frames(1)
        for p in points[1:]:
            self.move(*p)
            self.frames(1)
        self.release(*points[-1])
        self.frames(2)

    def key(self, code):
        return self.send({"cmd": "key", "code": code})

    def tree(self):
        return self.send({"cmd": "tree"})["tree"]

    def state(self):
        return self.send({"cmd": "state"})["state"]

    def log(self):
        return self.send({"cmd": "log"})["lines"]

    def sounds(self):
        return self.send({"cmd": "sounds"})["sounds"]

    def shot(self, path):
        self.send({"cmd": "shot", "path": path})
        return path

    def quit(self):
        self.send({"cmd": "quit"})
        code = self.proc.wait(timeout=30)
        leaks = self.leak_report()
        if leaks:
            raise KiwabiError("the app leaked memory:\n" + leaks)
        return code


STORE = "KiwabiSettings.store"


def mark_tutorial_shown(data_dir):
    """Writes "showedTutorial" into the settings store under data_dir as the app keeps it
    (a typed JSON entry), keeping every other value a store there already has."""
    path = os.path.join(data_dir, STORE)
    doc = {"format": "kiwabi-store", "version": 1, "values": {}}
    if os.path.exists(path):
        with open(path) as f:
            doc = json.load(f)
    doc.setdefault("values", {})["showedTutorial"] = {"type": "flag", "value": True}
    os.makedirs(data_dir, exist_ok=True)
    with open(path + ".tmp", "w") as f:
        json.dump(doc, f, indent="\t")
        f.write("\n")
    os.replace(path + ".tmp", path)


def walk(node, depth=0):
    """Every node of a tree answer, depth first, with its depth."""
    if not node:
        return
    yield node, depth
    for child in node.get("children", []):
        yield from walk(child, depth + 1)


def find(tree, pred):
    """The nodes of the tree for which pred(node) is true."""
    return [n for n, _ in walk(tree) if pred(n)]


def find_id(tree, node_id):
    return find(tree, lambda n: n.get("id") == node_id)


def ring(bounds, fraction):
    """A closed ring of 76 points round the middle of a box ([x, y, w, h]), its radius that
    fraction of the box's width: an outline drawn round the thing in a photo."""
    x, y, w, h = bounds
    cx, cy, r = x + w / 2, y + h / 2, fraction * w
    return [(cx + r * math.cos(a * math.pi / 36), cy + r * math.sin(a * math.pi / 36)) for a in range(76)]


def centre(node):
    x, y, w, h = node["bounds"]
    return x + w / 2, y + h / 2


def binary_from_argv():
    if len(sys.argv) < 2:
        sys.exit("usage: %s PATH-TO-KIWABI" % sys.argv[0])
    return sys.argv[1]


def wait_for(app, pred, seconds=10, step=6):
    """Runs frames, `step` at a time, until pred() holds or `seconds` of clock time are up."""
    for _ in range(int(seconds * 60 / step)):
        if pred():
            return True
        app.frames(step)
    return pred()


def heard(app):
    """The names of the sounds started since the last call."""
    return [s["name"] for s in app.sounds()]


def write_jxr(path, picture):
    """A PIL picture written as JPEG XR with alpha, as the image outliner leaves one (Debian's
    encoder, which scripts/setup installs)."""
    tif = path + ".tif"
    picture.save(tif)
    subprocess.run(["JxrEncApp", "-i", tif, "-o", path, "-q", "1", "-a", "2"], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.remove(tif)


def write_parent_collection(data_dir, names, make_picture):
    """A parent's collection "1" with one item per name: the picture make_picture(path, k)
    writes for item k, and a recording taken from the built-in animals' spoken names."""
    source = os.environ.get("KIWABI_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
    folder = os.path.join(data_dir, "collections", "1")
    os.makedirs(folder)
    items = ""
    for k, name in enumerate(names, start=1):
        make_picture(os.path.join(folder, "%d.jxr" % k), k)
        shutil.copy(os.path.join(source, "assets", "collections", "animals", name + ".ogg"),
                    os.path.join(folder, "%d_user.ogg" % k))
        items += '<item id="%d"/>' % k
    with open(os.path.join(data_dir, "collections", "collections.xml"), "w") as f:
        f.write('<collections><collection id="1"><items>%s</items></collection></collections>\n' % items)


# Where a run keeps its screenshots for a person to look at (else in the test's temp folder).
SHOTS = os.environ.get("KIWABI_SHOTS")


class GameTest(unittest.TestCase):
    """A game played through the real app from its button on the main menu, with a temp folder
    of its own."""
    BUTTON = None  # the game's button on the menu, "MemoryButton" for instance
    PREFIX = "kiwabi-e2e-"

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix=self.PREFIX)

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def shot(self, app, name):
        """A screenshot kept under name, as a PIL picture."""
        from PIL import Image
        path = os.path.join(SHOTS or self.tmp, name)
        app.shot(path)
        app.frames(1)
        return Image.open(path).convert("RGB")

    def menu_shown(self, app):
        return app.state()["screen"] == "menu" and find_id(app.tree(), self.BUTTON)

    def move_rotation_on(self, app, times, stay=0):
        """Starts the game and leaves it by the back key after `stay` frames, `times` times:
        each time the menu's rotation moves on to the next collection."""
        for _ in range(times):
            app.frames(60)
            button, = find_id(app.tree(), self.BUTTON)
            app.tap(*centre(button))
            self.assertTrue(wait_for(app, lambda: app.state()["screen"] == "game"), "the game did not start")
            app.frames(stay)
            app.key("back")
            self.assertTrue(wait_for(app, lambda: self.menu_shown(app)), "no menu after the back key")
