# SPDX-License-Identifier: GPL-3.0-or-later
"""A child plays the outline game from the main menu to the celebration and back: every
picture dragged onto its silhouette, found in the display tree by what each piece stands for,
one of them first onto a wrong silhouette. Once with a built-in collection of ten items and
once with a parent's collection of three."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from kiwabi_driver import GameTest, Kiwabi, binary_from_argv, centre, find, find_id, wait_for, heard, write_jxr, write_parent_collection  # noqa: E402

from PIL import Image, ImageDraw  # noqa: E402

BINARY = None
HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.environ.get("KIWABI_SOURCE_DIR", os.path.dirname(os.path.dirname(HERE)))

PICTURE = "outline picture "
SILHOUETTE = "outline silhouette "
TRAY_TOP = 560  # in the design area: every tray place lies below, every silhouette place above


def below_tray_top(tree, node):
    """Whether the node's centre lies in the tray; the design area sits lower on a taller
    screen, by as much as the game's panel (at y 90 of the design area) does."""
    panel, = find_id(tree, "Panel")
    return centre(node)[1] - (panel["bounds"][1] - 90) > TRAY_TOP


def pieces(tree, prefix):
    """{item ID: (node, placed)} of the pictures or the silhouettes in the tree."""
    found = {}
    for n in find(tree, lambda n: n.get("represents", "").startswith(prefix)):
        rest = n["represents"][len(prefix):]
        placed = rest.endswith(" placed")
        found[rest[:-len(" placed")] if placed else rest] = (n, placed)
    return found


def near(a, b, delta=1.5):
    return abs(a[0] - b[0]) <= delta and abs(a[1] - b[1]) <= delta


def make_picture(path, shape):
    """A parent's picture as the image outliner leaves it: 512 x 512 JPEG XR with alpha, one
    solid shape on a transparent ground."""
    picture = Image.new("RGBA", (512, 512), (0, 0, 0, 0))
    draw = ImageDraw.Draw(picture)
    colour = (230, 120, 40, 255)
    if shape == "cat":
        draw.ellipse((96, 120, 416, 440), fill=colour)
        draw.polygon([(120, 200), (150, 60), (230, 150)], fill=colour)
        draw.polygon([(392, 200), (362, 60), (282, 150)], fill=colour)
    elif shape == "house":
        draw.rectangle((120, 240, 392, 460), fill=(70, 130, 200, 255))
        draw.polygon([(80, 250), (256, 60), (432, 250)], fill=(200, 60, 60, 255))
    else:
        draw.polygon([(256, 40), (310, 200), (480, 200), (340, 300), (400, 470), (256, 370), (112, 470),
                      (172, 300), (32, 200), (202, 200)], fill=(240, 200, 40, 255))
    write_jxr(path, picture)


class OutlineGameTest(GameTest):
    BUTTON = "OutlineButton"
    PREFIX = "kiwabi-outline-"

    def drag(self, app, start, end, steps=6, shot=None):
        """A finger down on start, moved to end in steps, lifted there."""
        app.press(*start)
        app.frames(1)
        for k in range(1, steps + 1):
            f = k / steps
            app.move(start[0] + (end[0] - start[0]) * f, start[1] + (end[1] - start[1]) * f)
            app.frames(1)
            if shot and k == steps // 2:
                self.shot(app, shot)
        app.release(*end)
        app.frames(1)

    def play(self, app, items_expected, name):
        """From the menu: the outline button, the drop into the tray, one wrong drop, every
        picture onto its silhouette, the celebration, continue; back on a new menu."""
        self.assertTrue(wait_for(app, lambda: self.menu_shown(app)), "no menu")
        app.frames(60)
        before = app.state()["CollectionIndex"]
        button, = find_id(app.tree(), "OutlineButton")
        app.tap(*centre(button))
        self.assertTrue(wait_for(app, lambda: app.state()["CurrentGame"] == "outline"), "the game did not start")
        # The pictures are made on their silhouettes, then drop into the tray once the page is in.
        def dropping():
            tree = app.tree()
            return any(n["bounds"] and below_tray_top(tree, n) for n, _ in pieces(tree, PICTURE).values())
        self.assertTrue(wait_for(app, dropping, step=2), "the pictures never dropped into the tray")
        app.frames(4)
        self.shot(app, name + "-dropping.png")
        self.assertIn("pop", heard(app))
        # Wait out the drop and the half second without touches.
        app.seconds(1)

        tree = app.tree()
        pictures, silhouettes = pieces(tree, PICTURE), pieces(tree, SILHOUETTE)
        self.assertEqual(len(pictures), items_expected)
        self.assertEqual(set(pictures), set(silhouettes))
        for item, (node, placed) in pictures.items():
            self.assertFalse(placed)
            self.assertTrue(node["drawn"])
            self.assertTrue(below_tray_top(tree, node), item)
            self.assertFalse(below_tray_top(tree, silhouettes[item][0]), item)
        heard(app)

        # One picture onto another item's silhouette: "wrong", and back to its tray place.
        a, b = sorted(pictures)[:2]
        home = centre(pictures[a][0])
        self.drag(app, home, centre(silhouettes[b][0]))
        self.assertIn("wrong", heard(app))
        app.seconds(0.6)
        tree = app.tree()
        node, placed = pieces(tree, PICTURE)[a]
        self.assertFalse(placed)
        self.assertTrue(near(centre(node), home), (centre(node), home))
        self.assertEqual(len(pieces(tree, SILHOUETTE)), items_expected)

        # Every picture onto its own silhouette, each saying its item's name.
        order = sorted(pictures)
        for k, item in enumerate(order):
            tree = app.tree()
            node, placed = pieces(tree, PICTURE)[item]
            self.assertFalse(placed)
            target = centre(pieces(tree, SILHOUETTE)[item][0])
            last = k == len(order) - 1
            self.drag(app, centre(node), target, shot=name + "-drag.png" if k == 0 else None)
            if last:
                app.frames(3)
                self.shot(app, name + "-last-drop.png")
            names = heard(app)
            self.assertIn(item, names, "the name of %s" % item)
            self.assertNotIn("wrong", names)
            node, placed = pieces(app.tree(), PICTURE)[item]
            self.assertTrue(placed)
            app.seconds(0.1)
        # Each silhouette goes half a second after its picture lands on it.
        app.seconds(0.5)
        self.assertEqual(pieces(app.tree(), SILHOUETTE), {})
        tree = app.tree()
        placed = pieces(tree, PICTURE)
        self.assertEqual(len(placed), items_expected)
        self.assertTrue(all(is_placed and not below_tray_top(tree, n) for n, is_placed in placed.values()))

        # 1.5 seconds after the last silhouette went: the fade and the celebration.
        app.seconds(1.6)
        self.assertIn("fanfare", heard(app))
        self.assertTrue(find_id(app.tree(), "Ribbon"))
        app.seconds(1.5)
        tree = app.tree()
        self.assertTrue(all(not n["drawn"] for n, _ in pieces(tree, PICTURE).values()), "the pieces have faded")
        self.assertTrue(find_id(tree, "Dancer"))
        self.assertTrue(find_id(tree, "ConfettiRed"))
        self.shot(app, name + "-celebration.png")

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
        shapes = ["cat", "house", "star"]
        write_parent_collection(data, ["bunny", "horse", "pig"], lambda path, k: make_picture(path, shapes[k - 1]))
        with Kiwabi(BINARY, seed=9, data_dir=data) as app:
            self.assertTrue(wait_for(app, lambda: self.menu_shown(app)))
            # The parent's collection comes after the six built-in ones: the outline button (the
            # second) plays it once the rotation has moved on five times.
            self.move_rotation_on(app, 5)
            self.assertEqual(app.state()["CollectionIndex"], 5)
            before, after = self.play(app, 3, "parent")
            self.assertEqual((before, after), (5, 6))


if __name__ == "__main__":
    BINARY = binary_from_argv()
    unittest.main(argv=sys.argv[:1], verbosity=2)
