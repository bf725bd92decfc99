# SPDX-License-Identifier: GPL-3.0-or-later
"""The app in a real X11 window (Xvfb) whose size is changed from outside, as a window manager
does when it maximizes, tiles or puts it full screen: every size shows the whole app scaled
to fit and centred, with bars beside it or above and below, and a mouse click lands on what
is shown under it. The first window is 3:4, as large as the screen allows."""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from kiwabi_driver import Kiwabi, binary_from_argv, find_id  # noqa: E402

from PIL import Image, ImageChops, ImageGrab, ImageStat  # noqa: E402

BINARY = None
SHOTS = os.environ.get("KIWABI_SHOTS")
BAR = (0x23, 0x40, 0x4F)
SCREEN = (1920, 1200)


def fit(own, window):
    """Where an app of own = (w, h) shows in a window of that size: (x, y, w, h)."""
    (ow, oh), (ww, wh) = own, window
    if ww * oh <= wh * ow:
        w, h = ww, max(1, (ww * oh * 2 + ow) // (2 * ow))
    else:
        w, h = max(1, (wh * ow * 2 + oh) // (2 * oh)), wh
    return (ww - w) // 2, (wh - h) // 2, w, h


class X11WindowTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        for tool in ("Xvfb", "xdotool"):
            if not shutil.which(tool):
                raise RuntimeError(tool + " is missing: scripts/setup installs it")
        r, w = os.pipe()
        cls.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "%dx%dx24" % SCREEN,
                                     "-nolisten", "tcp"], pass_fds=(w,), stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
        os.close(w)
        with os.fdopen(r) as f:
            cls.display = ":" + f.readline().strip()

    @classmethod
    def tearDownClass(cls):
        cls.xvfb.terminate()
        cls.xvfb.wait(timeout=10)

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="kiwabi-x11-window-")
        self.addCleanup(shutil.rmtree, self.tmp, True)

    def xdotool(self, *args):
        env = dict(os.environ, DISPLAY=self.display)
        return subprocess.run(["xdotool"] + [str(a) for a in args], env=env, check=True, capture_output=True,
                              text=True, timeout=30).stdout

    def start(self, window):
        app = Kiwabi(BINARY, window=window, display=self.display)
        self.addCleanup(app.close)
        for _ in range(100):
            app.frames(5)
            if app.state()["screen"] == "menu" and find_id(app.tree(), "MemoryButton"):
                break
        app.seconds(1.5)  # the menu has bounced in
        self.window = int(self.xdotool("search", "--sync", "--name", "^Kiwabi$").split()[0])
        return app

    def geometry(self):
        out = self.xdotool("getwindowgeometry", "--shell", self.window)
        g = dict(line.split("=", 1) for line in out.split())
        return int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"])

    def resized(self, app, w, h, own):
        """The window made w x h from outside; what the screen shows of it (in the screen's
        top-left corner, so that all of it is on the screen) once the app has drawn it at that
        size. The new size reaches the app as an X event of its own, which on a busy machine
        comes some frames later: the screen is read again until it shows the app fitted, for
        up to 20 s, and the last reading is returned either way."""
        self.xdotool("windowmove", "--sync", self.window, 0, 0)
        self.xdotool("windowsize", self.window, w, h)
        deadline = time.time() + 20
        while time.time() < deadline and self.geometry()[2:] != (w, h):
            time.sleep(0.05)
        self.assertEqual(self.geometry()[2:], (w, h))
        x, y, _, _ = self.geometry()
        while True:
            app.frames(3)
            shown = ImageGrab.grab(bbox=(x, y, x + w, y + h), xdisplay=self.display).convert("RGB")
            if not self.misfits(shown, own, (w, h)) or time.time() > deadline:
                return shown
            time.sleep(0.1)

    @staticmethod
    def misfits(shown, own, size):
        """What is wrong with the screen's picture of a window of that size: the bars, where
        there are any, in their colour, and the app's area the app's own picture scaled."""
        ax, ay, aw, ah = fit(own.size, size)
        bars = ([(0, size[1] // 2), (size[0] - 1, size[1] // 2)] if ax > 0 else []) + \
            ([(size[0] // 2, 0), (size[0] // 2, size[1] - 1)] if ay > 0 else [])
        wrong = ["bar at %r is %r" % (px, shown.getpixel(px)) for px in bars if shown.getpixel(px) != BAR]
        area = shown.crop((ax, ay, ax + aw, ay + ah))
        diff = ImageStat.Stat(ImageChops.difference(area, own.resize((aw, ah), Image.BILINEAR))).mean
        if max(diff) >= 12:
            wrong.append("the area differs from the app scaled: %r" % diff)
        return wrong

    def test_every_size_shows_the_whole_app_centred_and_clicks_land_where_they_are_shown(self):
        app = self.start("600x800")
        own = Image.open(app.shot(os.path.join(self.tmp, "own.png"))).convert("RGB")
        self.assertEqual(own.size, (600, 800))
        for size in [(1200, 900), (500, 500), (800, 1200), (1920, 1200), (600, 800)]:
            with self.subTest(size=size):
                shown = self.resized(app, *size, own)
                if SHOTS:
                    shown.save(os.path.join(SHOTS, "window-%dx%d.png" % size))
                # The bars, where there are any, and the app's area the app, whole: what it
                # draws at its own size, scaled.
                self.assertEqual(self.misfits(shown, own, size), [])
                # The app itself still has its own size.
                with Image.open(app.shot(os.path.join(self.tmp, "s.png"))) as shot:
                    self.assertEqual(shot.size, (600, 800))

        # A click where the memory button shows in a wide window starts the memory game.
        self.resized(app, 1200, 900, own)
        button, = find_id(app.tree(), "MemoryButton")
        bx, by, bw, bh = button["bounds"]
        ax, ay, aw, ah = fit((600, 800), (1200, 900))
        scale = aw / 768  # logical units to window pixels
        self.xdotool("mousemove", "--window", self.window, int(ax + (bx + bw / 2) * scale),
                     int(ay + (by + bh / 2) * scale), "click", 1)
        for _ in range(60):
            app.frames(5)
            if app.state()["CurrentGame"] == "memory":
                break
        self.assertEqual(app.state()["CurrentGame"], "memory")

    def test_the_first_window_is_3_to_4_and_as_large_as_the_screen_allows(self):
        app = self.start(None)
        _, _, w, h = self.geometry()
        self.assertEqual((w, h), ((SCREEN[1] - 48) * 3 // 4, SCREEN[1] - 48))
        self.assertIn("Stage: %dx%d" % (w, h), app.log())


if __name__ == "__main__":
    BINARY = binary_from_argv()
    unittest.main(argv=sys.argv[:1], verbosity=2)
