# SPDX-License-Identifier: GPL-3.0-or-later
"""Frames are drawn only when the picture changes, and that changes nothing a person sees: a
scripted memory game, from the menu to the celebration, gives byte-identical screenshots with
and without --always-draw; a game at rest presents nothing."""
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from kiwabi_driver import Kiwabi, binary_from_argv, centre, find, find_id  # noqa: E402

from PIL import Image  # noqa: E402

BINARY = None
# Where to keep the screenshots for a person to look at.
SHOTS = os.environ.get("KIWABI_SHOTS")


def cards(app):
    nodes = find(app.tree(), lambda n: n.get("id", "").startswith("Card:"))
    return sorted(nodes, key=lambda n: int(n["id"].split(":")[2]))


class DrawOnChangeTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="kiwabi-draw-")

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def play(self, extra_args):
        """The same commands every time: the pictures taken, and the frame counts at rest."""
        pictures = []
        rest = {}
        with Kiwabi(BINARY, seed=5, extra_args=extra_args) as app:

            def shot(name):
                path = os.path.join(SHOTS or self.tmp, "%s-%d.png" % (name, len(extra_args)))
                app.shot(path)
                pictures.append((name, Image.open(path).convert("RGB").tobytes()))

            def presented_over(frames):
                before = app.send({"cmd": "stats"})["stats"]
                app.frames(frames)
                after = app.send({"cmd": "stats"})["stats"]
                self.assertEqual(after["framesRun"] - before["framesRun"], frames)
                return after["framesPresented"] - before["framesPresented"]

            app.frames(150)
            self.assertEqual(app.state()["screen"], "menu")
            shot("menu")
            rest["menu"] = presented_over(30)
            button, = find_id(app.tree(), "MemoryButton")
            app.tap(*centre(button))
            app.frames(50)
            shot("deal")
            app.frames(130)
            dealt = cards(app)
            self.assertEqual(len(dealt), 20)
            rest["game"] = presented_over(60)
            shot("rest")
            by_item = {}
            for n in dealt:
                by_item.setdefault(n["id"].split(":")[1], []).append(n)
            pairs = list(by_item.values())
            # A wrong pair, shown and turned back.
            app.tap(*centre(pairs[0][0]))
            app.tap(*centre(pairs[1][0]))
            app.frames(20)
            shot("wrong")
            app.frames(40)
            for k, (a, b) in enumerate(pairs):
                app.tap(*centre(a))
                app.tap(*centre(b))
                app.frames(36)
                if k == 2:
                    shot("matched")
            app.frames(130)
            shot("ribbon")
            app.frames(90)
            self.assertTrue(find_id(app.tree(), "ConfettiRed"))
            shot("celebration")
            stats = app.send({"cmd": "stats"})["stats"]
        return pictures, rest, stats

    def test_screenshots_are_the_same_with_and_without_always_draw(self):
        changed, rest, stats = self.play([])
        always, rest_always, stats_always = self.play(["--always-draw"])
        self.assertEqual([n for n, _ in changed], [n for n, _ in always])
        for (name, a), (_, b) in zip(changed, always):
            self.assertTrue(a == b, "the %s screenshots differ" % name)
        # Something moved between the pictures: they are not all one frame.
        self.assertEqual(len(set(p for _, p in changed)), len(changed))

        self.assertTrue(stats_always["alwaysDraw"])
        self.assertFalse(stats["alwaysDraw"])
        self.assertEqual(stats_always["framesPresented"], stats_always["framesRun"])
        self.assertLess(stats["framesPresented"], stats["framesRun"])
        # The menu's stars rise all the time; a dealt game where nothing moves presents nothing.
        self.assertEqual(rest["menu"], 30)
        self.assertEqual(rest["game"], 0)
        self.assertEqual(rest_always["game"], 60)


if __name__ == "__main__":
    BINARY = binary_from_argv()
    unittest.main(argv=sys.argv[:1], verbosity=2)
