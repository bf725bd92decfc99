# SPDX-License-Identifier: GPL-3.0-or-later
"""The main menu bounces in; each game button leads into the game frame and back to a new
menu whose buttons have moved one collection on."""
import os
import re
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from kiwabi_driver import Kiwabi, binary_from_argv, find, find_id, centre  # noqa: E402

from PIL import Image  # noqa: E402

BINARY = None
GAMES = [("MemoryButton", "memory"), ("OutlineButton", "outline"), ("PuzzleButton", "puzzle"),
         ("TraceButton", "trace")]
BUILTIN = ["animals", "numbers", "fruit", "vehicles", "food", "winter"]
SHOTS = os.environ.get("KIWABI_SHOTS")


def card_of(tree, button_id):
    button, = find_id(tree, button_id)
    card, = [c for c in button["children"] if c["id"] == "Card"]
    return button, card


def collection_of(button):
    """The collection a game button plays, from what the button stands for ("start the memory
    game with animals"); None while the tree answer does not carry that text."""
    text = button.get("represents") or button.get("info")
    if text is None:
        return None
    m = re.search(r" with (\S+)$", text)
    return m.group(1) if m else ""


class MenuTest(unittest.TestCase):
    def shot(self, app, tmp, name):
        path = app.shot(os.path.join(SHOTS or tmp, name + ".png"))
        return Image.open(path).convert("RGB")

    def wait_for(self, app, screen, limit=120):
        for _ in range(limit):
            if app.state()["screen"] == screen:
                return app.state()
            app.frames(1)
        self.fail("no %s screen after %d frames: %s" % (screen, limit, app.state()))

    def settled_menu(self, app):
        """Runs the menu's paused third of a second and its bounce-in; returns the tree."""
        app.seconds(1.2)
        tree = app.tree()
        self.assertEqual(len(find_id(tree, "MainMenu")), 1)
        return tree

    def test_menu_bounces_in_and_each_game_leads_in_and_back(self):
        with tempfile.TemporaryDirectory() as tmp, Kiwabi(BINARY) as app:
            app.frames(3)
            state = app.state()
            self.assertEqual({k: state[k] for k in ("screen", "CurrentGame", "CollectionIndex")},
                             {"screen": "menu", "CurrentGame": None, "CollectionIndex": 0})
            # At first everything waits below the screen.
            _, card = card_of(app.tree(), "MemoryButton")
            self.assertGreater(card["bounds"][1], 1024)

            tree = self.settled_menu(app)
            for button_id, _ in GAMES:
                button, card = card_of(tree, button_id)
                self.assertTrue(card["visible"])
                x, y, w, h = card["bounds"]
                self.assertTrue(0 <= x and x + w <= 768 and 0 <= y and y + h <= 1024, (button_id, card["bounds"]))
                self.assertGreater(w, 200)
            # Four neighbouring collections of the rotation, starting at index 0.
            shown = [collection_of(card_of(tree, b)[0]) for b, _ in GAMES]
            if shown[0] is not None:
                self.assertEqual(shown, BUILTIN[:4])
            title, = find_id(tree, "Title")
            self.assertLess(title["bounds"][1] + title["bounds"][3], 240)

            img = self.shot(app, tmp, "menu")
            self.assertEqual(img.size, (768, 1024))
            colours = img.getcolors(maxcolors=1 << 20)
            self.assertTrue(colours is None or len(colours) > 50, "the menu looks flat")

            index = 0
            before = [collection_of(card_of(tree, b)[0]) for b, _ in GAMES]
            for k, (button_id, name) in enumerate(GAMES):
                _, card = card_of(tree, button_id)
                x, y = centre(card)
                app.press(x, y)
                app.frames(1)
                app.release(x, y)
                state = self.wait_for(app, "game")
                self.assertEqual(state["CurrentGame"], name)
                self.assertIn("click", [s["name"] for s in app.sounds()])

                # The page turns in from the left: the back button starts off screen.
                back, = find_id(app.tree(), "BackButton")
                self.assertLess(back["bounds"][0], 0)
                app.seconds(0.7)
                back, = find_id(app.tree(), "BackButton")
                self.assertAlmostEqual(back["bounds"][0], 0, delta=4)
                self.assertLess(back["bounds"][1], 20)
                self.shot(app, tmp, "game-%s" % name)

                bx, by = centre(back)
                app.tap(bx, by)
                state = self.wait_for(app, "menu", limit=60)
                index = (index + 1) % len(BUILTIN)
                self.assertEqual(state["CollectionIndex"], index)
                self.assertIsNone(state["CurrentGame"])
                # A new menu: its cards wait below the screen again before they bounce in.
                _, card = card_of(app.tree(), "MemoryButton")
                self.assertGreater(card["bounds"][1], 1024)

                tree = self.settled_menu(app)
                after = [collection_of(card_of(tree, b)[0]) for b, _ in GAMES]
                if after[0] is not None:
                    # Every button shows the next collection of the rotation.
                    self.assertEqual(after[:3], before[1:])
                    self.assertEqual(after, [BUILTIN[(index + i) % 6] for i in range(4)])
                before = after
            self.shot(app, tmp, "menu-after")

    def test_back_key_leaves_a_game_and_is_left_alone_on_the_menu(self):
        with Kiwabi(BINARY) as app:
            tree = self.settled_menu(app)
            _, card = card_of(tree, "TraceButton")
            app.tap(*centre(card))
            self.wait_for(app, "game")
            app.seconds(0.7)
            self.assertTrue(app.key("back")["defaultPrevented"])
            state = self.wait_for(app, "menu", limit=60)
            self.assertEqual(state["CollectionIndex"], 1)

    def test_a_second_press_during_the_zoom_does_nothing(self):
        with Kiwabi(BINARY) as app:
            tree = self.settled_menu(app)
            _, outline = card_of(tree, "OutlineButton")
            _, puzzle = card_of(tree, "PuzzleButton")
            app.tap(*centre(outline))
            app.tap(*centre(puzzle))
            state = self.wait_for(app, "game")
            self.assertEqual(state["CurrentGame"], "outline")

    def test_a_tap_quicker_than_a_frame_still_starts_the_game(self):
        with Kiwabi(BINARY) as app:
            tree = self.settled_menu(app)
            _, card = card_of(tree, "MemoryButton")
            x, y = centre(card)
            app.press(x, y)
            app.release(x, y)
            state = self.wait_for(app, "game")
            self.assertEqual(state["CurrentGame"], "memory")

    def test_left_alone_for_a_minute_the_menu_rests_until_someone_comes_back(self):
        def stars(tree):
            return [n for n in find(tree, lambda n: n.get("id") == "Stars")]

        def presented(app, frames):
            before = app.send({"cmd": "stats"})["stats"]["framesPresented"]
            app.frames(frames)
            return app.send({"cmd": "stats"})["stats"]["framesPresented"] - before

        with tempfile.TemporaryDirectory() as tmp, Kiwabi(BINARY) as app:
            self.settled_menu(app)
            self.assertEqual(len(stars(app.tree())), 4)
            self.assertEqual(presented(app, 60), 60, "the stars move every frame")
            # A minute of the app's clock since the menu came, less a little: still awake.
            app.seconds(57)
            self.assertEqual(len(stars(app.tree())), 4)
            # Past the minute the stars wind down, those in the air finish, and then nothing
            # more is drawn.
            app.seconds(5)
            self.assertEqual(stars(app.tree()), [])
            self.assertEqual(presented(app, 120), 0)
            resting = self.shot(app, tmp, "menu-resting")
            self.assertEqual(len(find_id(app.tree(), "Card")), 4, "the cards stay")
            # A pointer move brings the stars back at once.
            app.move(20, 20)
            app.frames(1)
            self.assertEqual(len(stars(app.tree())), 4)
            self.assertEqual(presented(app, 30), 30)
            awake = self.shot(app, tmp, "menu-awake")
            self.assertNotEqual(list(resting.getdata()), list(awake.getdata()))

            # Resting again, a key wakes it as well.
            app.seconds(65)
            self.assertEqual(stars(app.tree()), [])
            app.key("space")
            app.frames(1)
            self.assertEqual(len(stars(app.tree())), 4)


if __name__ == "__main__":
    BINARY = binary_from_argv()
    unittest.main(argv=[sys.argv[0]])
