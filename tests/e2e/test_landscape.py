# SPDX-License-Identifier: GPL-3.0-or-later
"""On a landscape screen the app keeps its portrait layout: it fills a centred area as tall as
the window, 768 / 1024 of that wide, with bars beside it. The app inside the area is exactly
the app of a window that size: the same log, the same menu to the byte, and a game played
through it as anywhere else."""
import os
import re
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from kiwabi_driver import Kiwabi, binary_from_argv, centre, find, find_id, wait_for, heard  # noqa: E402

from PIL import Image, ImageChops  # noqa: E402

BINARY = None
SHOTS = os.environ.get("KIWABI_SHOTS")


def menu_shown(app):
    return app.state()["screen"] == "menu" and find_id(app.tree(), "MemoryButton")


def cards(app):
    return find(app.tree(), lambda n: n.get("id", "").startswith("Card:"))


class LandscapeTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="kiwabi-landscape-")

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def settled_menu(self, window, name):
        """Starts the app in a window of that size; the settled menu's log, tree and screenshot."""
        with Kiwabi(BINARY, window=window) as app:
            self.assertTrue(wait_for(app, lambda: menu_shown(app)), "no menu")
            app.seconds(1.5)
            path = app.shot(os.path.join(SHOTS or self.tmp, name + ".png"))
            app.frames(1)
            log = [line for line in app.log() if re.match(r"(Stage|ReportedDPI): ", line)]
            tree = app.tree()
            with Image.open(path) as img:
                return log, tree, img.convert("RGB")

    def test_the_menu_of_a_landscape_window_is_the_menu_of_its_area(self):
        for window, area in [("1280x720", (540, 720)), ("1920x1080", (810, 1080)), ("1024x768", (576, 768))]:
            log, tree, img = self.settled_menu(window, "landscape-menu-" + window)
            self.assertEqual(img.size, area, window)
            self.assertIn("Stage: %dx%d" % area, log, window)
            # The whole menu is on the screen: the design area is the logical screen.
            for button_id in ("MemoryButton", "OutlineButton", "PuzzleButton", "TraceButton"):
                button, = find_id(tree, button_id)
                card, = [c for c in button["children"] if c["id"] == "Card"]
                x, y, w, h = card["bounds"]
                self.assertTrue(0 <= x and x + w <= 768 and 0 <= y and y + h <= 1024, (window, button_id, card["bounds"]))
            colours = img.getcolors(maxcolors=1 << 20)
            self.assertTrue(colours is None or len(colours) > 50, "the menu looks flat in " + window)
            if window == "1024x768":
                # A portrait window of the area's size starts the same app: the same log and
                # display tree, and the same picture but for the software rasteriser's rounding
                # at another place in the window (a unit in a channel here and there).
                plog, ptree, pimg = self.settled_menu("576x768", "portrait-menu-576x768")
                self.assertEqual(log, plog)
                self.assertEqual(tree, ptree)
                diff = ImageChops.difference(img, pimg)
                self.assertLessEqual(max(hi for _, hi in diff.getextrema()), 2, "the landscape menu differs")
                off = sum(1 for p in diff.getdata() if p != (0, 0, 0))
                self.assertLess(off, img.size[0] * img.size[1] // 1000, "the landscape menu differs in %d pixels" % off)

    def test_a_child_plays_the_memory_game_in_a_landscape_window(self):
        with Kiwabi(BINARY, window="1280x720") as app:
            self.assertTrue(wait_for(app, lambda: menu_shown(app)), "no menu")
            app.frames(60)
            button, = find_id(app.tree(), "MemoryButton")
            app.tap(*centre(button))
            self.assertTrue(wait_for(app, lambda: app.state()["CurrentGame"] == "memory"), "the game did not start")
            self.assertTrue(wait_for(app, lambda: len(cards(app)) > 0), "no cards dealt")
            app.seconds(1.3)
            heard(app)
            pairs = {}
            for node in cards(app):
                x, y, w, h = node["bounds"]
                # Every card lies on the screen.
                self.assertTrue(0 <= x and x + w <= 768 and 0 <= y and y + h <= 1024, node["bounds"])
                pairs.setdefault(node["id"].split(":")[1], []).append(node)
            item, (a, b) = next(iter(pairs.items()))
            app.tap(*centre(a))
            app.tap(*centre(b))
            app.seconds(0.6)
            self.assertIn(item, heard(app), "the matched pair's name")
            matched = [n for n in cards(app) if n["id"].split(":")[1] == item]
            self.assertEqual(len(matched), 2)
            self.assertTrue(all(not n["interactive"] for n in matched), "the pair was not matched")
            path = app.shot(os.path.join(SHOTS or self.tmp, "landscape-memory-1280x720.png"))
            app.frames(1)
            with Image.open(path) as img:
                self.assertEqual(img.size, (540, 720))
            # Back to the menu.
            self.assertTrue(app.key("back")["defaultPrevented"])
            self.assertTrue(wait_for(app, lambda: menu_shown(app)), "no menu after the back key")


if __name__ == "__main__":
    BINARY = binary_from_argv()
    unittest.main(argv=[sys.argv[0]])
