# SPDX-License-Identifier: GPL-3.0-or-later
"""A child plays the memory game from the main menu to the celebration and back: once with a
built-in collection of ten items and once with a parent's collection of three."""
import os
import shutil
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from kiwabi_driver import GameTest, Kiwabi, binary_from_argv, centre, find, find_id, wait_for, heard, write_parent_collection  # noqa: E402


BINARY = None
HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.environ.get("KIWABI_SOURCE_DIR", os.path.dirname(os.path.dirname(HERE)))

COLUMNS = [50, 226, 402, 578]
ROWS = [120, 296, 472, 648, 824]


class Card:
    """What the display tree tells of one card."""

    def __init__(self, node):
        _, self.item, index = node["id"].split(":")
        self.index = int(index)
        self.node = node
        back, = find_id(node, "CardBack")
        self.face_up = not back["visible"]
        self.matched = not node["interactive"]

    def centre(self):
        return centre(self.node)


def cards(app):
    return sorted((Card(n) for n in find(app.tree(), lambda n: n.get("id", "").startswith("Card:"))),
                  key=lambda c: c.index)


def by_index(app, index):
    return next(c for c in cards(app) if c.index == index)


class MemoryGameTest(GameTest):
    BUTTON = "MemoryButton"
    PREFIX = "kiwabi-memory-"

    def play(self, app, pairs_expected, name):
        """From the menu: the memory button, the deal, one wrong pair, every pair, the
        celebration, continue; back on a new menu."""
        self.assertTrue(wait_for(app, lambda: self.menu_shown(app)), "no menu")
        app.frames(60)
        before = app.state()["CollectionIndex"]
        button, = find_id(app.tree(), "MemoryButton")
        app.tap(*centre(button))
        self.assertTrue(wait_for(app, lambda: app.state()["CurrentGame"] == "memory"), "the game did not start")
        self.assertTrue(wait_for(app, lambda: len(cards(app)) > 0), "no cards dealt")
        app.frames(10)
        dealing = self.shot(app, name + "-deal.png")
        # Wait out the fly-in and the 0.6 seconds without touches.
        app.seconds(1.2)

        dealt = cards(app)
        self.assertEqual(len(dealt), 2 * pairs_expected)
        items = {}
        for c in dealt:
            items.setdefault(c.item, []).append(c)
            self.assertFalse(c.face_up)
            x, y, w, h = c.node["bounds"]
            # Row by row from the top-left: the card's place in the grid is its deal index.
            self.assertAlmostEqual(x, COLUMNS[c.index % 4], delta=1.5)
            self.assertAlmostEqual(y, ROWS[c.index // 4], delta=1.5)
        self.assertEqual(len(items), pairs_expected)
        self.assertTrue(all(len(two) == 2 for two in items.values()), items)
        heard(app)

        # One wrong pair on purpose: "wrong", and both turn back.
        first, second = list(items)[:2]
        a, b = items[first][0], items[second][0]
        app.tap(*a.centre())
        app.tap(*b.centre())
        app.seconds(0.3)
        self.assertTrue(by_index(app, a.index).face_up and by_index(app, b.index).face_up)
        app.seconds(0.3)
        self.assertIn("wrong", heard(app))
        app.seconds(0.3)
        self.assertFalse(by_index(app, a.index).face_up)
        self.assertFalse(by_index(app, b.index).face_up)

        # Every pair, each saying its item's name.
        for k, (item, (c1, c2)) in enumerate(items.items()):
            app.tap(*c1.centre())
            app.tap(*c2.centre())
            app.seconds(0.6)
            names = heard(app)
            self.assertIn(item, names, "the name of %s" % item)
            self.assertNotIn("wrong", names)
            now = by_index(app, c1.index), by_index(app, c2.index)
            self.assertTrue(all(c.face_up and c.matched for c in now))
            if k == 0:
                mid = self.shot(app, name + "-mid.png")

        # Two seconds after the last pair: the cards fly off and the celebration begins.
        app.seconds(2.1)
        self.assertIn("fanfare", heard(app))
        self.assertTrue(find_id(app.tree(), "Ribbon"))
        app.seconds(1.5)
        self.assertEqual(cards(app), [])
        tree = app.tree()
        self.assertTrue(find_id(tree, "Dancer"))
        self.assertTrue(find_id(tree, "ConfettiRed"))
        celebration = self.shot(app, name + "-celebration.png")

        # Something moves and changes between the three moments.
        self.assertNotEqual(dealing.tobytes(), mid.tobytes())
        self.assertNotEqual(mid.tobytes(), celebration.tobytes())
        # Matched cards show a pink face: somewhere on the mid-game screen there is pink.
        pink = sum(1 for r, g, bl in mid.getdata() if r > 230 and 130 < g < 170 and 130 < bl < 170)
        self.assertGreater(pink, 500)

        go_on, = find_id(tree, "ContinueButton")
        app.tap(*centre(go_on))
        self.assertTrue(wait_for(app, lambda: self.menu_shown(app)), "no menu after continue")
        state = app.state()
        self.assertIsNone(state["CurrentGame"])
        return before, state["CollectionIndex"]

    def test_a_built_in_collection_from_menu_to_celebration_and_back(self):
        with Kiwabi(BINARY, seed=4) as app:
            before, after = self.play(app, 10, "builtin")
            self.assertEqual((before, after), (0, 1))

    def test_a_parents_collection_of_three_items(self):
        data = os.path.join(self.tmp, "data")
        fixture = os.path.join(SOURCE, "tests", "fixtures", "codec", "reference.jxr")
        write_parent_collection(data, ["bunny", "horse", "pig"], lambda path, k: shutil.copy(fixture, path))
        with Kiwabi(BINARY, seed=9, data_dir=data) as app:
            self.assertTrue(wait_for(app, lambda: self.menu_shown(app)))
            # The parent's collection comes after the six built-in ones: the memory button
            # plays it once the rotation has moved on six times.
            self.move_rotation_on(app, 6)
            self.assertEqual(app.state()["CollectionIndex"], 6)
            before, after = self.play(app, 3, "parent")
            self.assertEqual((before, after), (6, 0))


if __name__ == "__main__":
    BINARY = binary_from_argv()
    unittest.main(argv=sys.argv[:1], verbosity=2)
