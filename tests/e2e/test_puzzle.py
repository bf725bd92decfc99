# SPDX-License-Identifier: GPL-3.0-or-later
"""A child plays the puzzle game from the main menu to the celebration and back: every puzzle
of a built-in collection of ten items, with one piece dropped in the wrong place on purpose,
and then a parent's collection of two items."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from kiwabi_driver import GameTest, SHOTS, Kiwabi, binary_from_argv, centre, find, find_id, wait_for, heard, write_jxr, write_parent_collection  # noqa: E402

from PIL import Image, ImageDraw  # noqa: E402

BINARY = None
HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.environ.get("KIWABI_SOURCE_DIR", os.path.dirname(os.path.dirname(HERE)))

SLOTS = [140, 370, 600]
TRAY_Y = 880
FRAME = (59, 110, 650, 650)
PARENT_COLOURS = [(230, 120, 40), (90, 150, 230)]


def near(pixel, colour, tolerance):
    return all(abs(a - b) < tolerance for a, b in zip(pixel, colour))


class Piece:
    """What the display tree tells of one piece: "puzzle piece 3 of giraffe in tray"."""

    def __init__(self, node):
        words = node["represents"].split(" ")
        self.number = int(words[2])
        self.item = words[4]
        self.where = " ".join(words[5:])
        self.node = node

    def centre(self):
        return centre(self.node)


def pieces(app):
    return [Piece(n) for n in find(app.tree(), lambda n: n.get("represents", "").startswith("puzzle piece "))]


def in_tray(app):
    return sorted((p for p in pieces(app) if p.where == "in tray"), key=lambda p: p.centre()[0])


def place_of(app, piece):
    """Where the piece belongs, as the tree has it: "place of puzzle piece 3 of giraffe"."""
    want = "place of puzzle piece %d of %s" % (piece.number, piece.item)
    node, = find(app.tree(), lambda n: n.get("represents") == want)
    return centre(node)


def parent_picture(path, colour):
    """A parent's cut-out picture as the outliner leaves one: 512 x 512, a round thing on
    transparency."""
    im = Image.new("RGBA", (512, 512), (0, 0, 0, 0))
    d = ImageDraw.Draw(im)
    d.ellipse((86, 96, 426, 436), fill=colour + (255,))
    d.ellipse((170, 190, 230, 250), fill=(40, 40, 40, 255))
    d.ellipse((282, 190, 342, 250), fill=(40, 40, 40, 255))
    write_jxr(path, im)


class PuzzleGameTest(GameTest):
    BUTTON = "PuzzleButton"
    PREFIX = "kiwabi-puzzle-"

    def drag(self, app, piece, to, shot=None):
        """Presses on the piece, moves it in a few steps to `to` and lets go there."""
        x0, y0 = piece.centre()
        app.press(x0, y0)
        app.frames(1)
        steps = 4
        for k in range(1, steps + 1):
            app.move(x0 + (to[0] - x0) * k / steps, y0 + (to[1] - y0) * k / steps)
            app.frames(1)
            if shot and k == steps // 2:
                held, = [p for p in pieces(app) if p.number == piece.number]
                self.assertEqual(held.where, "held")
                self.shot(app, shot)
        app.release(*to)
        app.frames(1)

    def solve(self, app, name, miss=False):
        """Puts every piece of the picture on show into its place; returns its item."""
        self.assertTrue(wait_for(app, lambda: len(in_tray(app)) == 3), "no tray of three")
        # The pieces rise into their slots once the page has turned in.
        self.assertTrue(wait_for(app, lambda: all(abs(p.centre()[1] - TRAY_Y) < 1.5 for p in in_tray(app)),
                                 seconds=2, step=3), "the tray did not rise")
        tray = in_tray(app)
        item = tray[0].item
        for k, p in enumerate(tray):
            x, y, w, h = p.node["bounds"]
            self.assertAlmostEqual(x + w / 2, SLOTS[k], delta=1.5)
            self.assertAlmostEqual(y + h / 2, TRAY_Y, delta=1.5)
            self.assertEqual(p.item, item)
        heard(app)
        if miss:
            self.shot(app, name + "-tray.png")
            # One piece dropped well away from its place: "wrong", and back to its slot.
            p = tray[1]
            tx, ty = place_of(app, p)
            self.drag(app, p, (tx + 120, ty + 40), shot=name + "-drag.png")
            self.assertEqual(heard(app), ["wrong"])
            app.seconds(0.2)
            back, = [q for q in in_tray(app) if q.number == p.number]
            self.assertAlmostEqual(back.centre()[0], SLOTS[1], delta=1.5)
            self.assertAlmostEqual(back.centre()[1], TRAY_Y, delta=1.5)

        placed = set()

        def ready():
            # A piece that has risen into its slot (one still below the screen's edge cannot
            # be touched).
            return [p for p in in_tray(app) if p.number not in placed and abs(p.centre()[1] - TRAY_Y) < 2]

        for _ in range(6):
            self.assertTrue(wait_for(app, lambda: ready(), 3, 3), "no piece left in the tray of %s" % item)
            p = ready()[0]
            self.drag(app, p, place_of(app, p))
            self.assertEqual(heard(app), ["chimes"], "chimes for piece %d of %s" % (p.number, item))
            placed.add(p.number)
        # The last piece completes the picture half a second after it was dropped.
        app.seconds(0.3)
        app.seconds(0.4)
        done = pieces(app)
        self.assertEqual(len(done), 6)
        self.assertTrue(all(p.where == "in place" for p in done))
        self.assertIn(item, heard(app), "the name of %s" % item)
        return item

    def play(self, app, collection, name):
        """From the menu: the puzzle button, every puzzle, the celebration, continue; back on
        a new menu. Returns the items in the order they came and the rotation before and after."""
        self.assertTrue(wait_for(app, lambda: self.menu_shown(app)), "no menu")
        app.frames(60)
        before = app.state()["CollectionIndex"]
        button, = find_id(app.tree(), "PuzzleButton")
        app.tap(*centre(button))
        self.assertTrue(wait_for(app, lambda: app.state()["CurrentGame"] == "puzzle"), "the game did not start")

        order = []
        for k in range(len(collection)):
            order.append(self.solve(app, name, miss=k == 0))
            if k == 0:
                app.seconds(0.8)  # the sparkles die down; the picture stays for two seconds
                assembled = self.shot(app, name + "-assembled.png")
                app.seconds(0.5)
            else:
                app.seconds(1.3)
            # The picture fades; the next one's pieces come (or the celebration).
            self.assertTrue(wait_for(app, lambda: not pieces(app) or pieces(app)[0].item != order[-1], 3, 3))

        # Every item once, in collection order from wherever the game began.
        start = collection.index(order[0])
        self.assertEqual(order, [collection[(start + k) % len(collection)] for k in range(len(collection))])

        self.assertTrue(wait_for(app, lambda: find_id(app.tree(), "Ribbon"), 3, 3), "no celebration")
        self.assertIn("fanfare", heard(app))
        app.seconds(1.5)
        tree = app.tree()
        self.assertTrue(find_id(tree, "Dancer"))
        self.assertTrue(find_id(tree, "ConfettiRed"))
        self.assertEqual(pieces(app), [])
        go_on, = find_id(tree, "ContinueButton")
        app.tap(*centre(go_on))
        self.assertTrue(wait_for(app, lambda: self.menu_shown(app)), "no menu after continue")
        state = app.state()
        self.assertIsNone(state["CurrentGame"])
        return assembled, before, state["CollectionIndex"]

    def check_assembled(self, assembled, tray):
        # Assembled, the frame shows the whole picture: its sky-blue corner, where the tray's
        # screen shows the pale hint.
        corner = (FRAME[0] + 8, FRAME[1] + 8)
        self.assertTrue(near(assembled.getpixel(corner), (0xCF, 0xEB, 0xFB), 12), assembled.getpixel(corner))
        self.assertNotEqual(tray.getpixel(corner), assembled.getpixel(corner))

    def test_a_built_in_collection_with_one_miss(self):
        fruit = ["apple", "banana", "cherries", "grapes", "lemon", "orange", "peach", "pear", "strawberry",
                 "watermelon"]
        with Kiwabi(BINARY, seed=5) as app:
            assembled, before, after = self.play(app, fruit, "builtin")
            self.assertEqual((before, after), (0, 1))
            tray = Image.open(os.path.join(SHOTS or self.tmp, "builtin-tray.png")).convert("RGB")
            self.check_assembled(assembled, tray)
            drag = Image.open(os.path.join(SHOTS or self.tmp, "builtin-drag.png")).convert("RGB")
            self.assertNotEqual(drag.tobytes(), tray.tobytes())

    def test_a_parents_collection_of_two_items(self):
        data = os.path.join(self.tmp, "data")
        write_parent_collection(data, ["horse", "pig"],
                                lambda path, k: parent_picture(path, PARENT_COLOURS[(k - 1) % len(PARENT_COLOURS)]))
        with Kiwabi(BINARY, seed=8, data_dir=data) as app:
            self.assertTrue(wait_for(app, lambda: self.menu_shown(app)))
            # The parent's collection comes after the six built-in ones: the puzzle button, the
            # third, plays it once the rotation has moved on four times. Each time the game is
            # left at once by the back key.
            self.move_rotation_on(app, 4, stay=10)
            self.assertEqual(app.state()["CollectionIndex"], 4)
            assembled, before, after = self.play(app, ["1", "2"], "parent")
            self.assertEqual((before, after), (4, 5))
            tray = Image.open(os.path.join(SHOTS or self.tmp, "parent-tray.png")).convert("RGB")
            self.check_assembled(assembled, tray)
            # The first picture fills the middle of the frame, scaled up to the puzzle's size.
            middle = assembled.getpixel((FRAME[0] + 325, FRAME[1] + 420))
            self.assertTrue(any(near(middle, c, 10) for c in PARENT_COLOURS), middle)


if __name__ == "__main__":
    BINARY = binary_from_argv()
    unittest.main(argv=sys.argv[:1], verbosity=2)
