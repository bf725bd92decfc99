# SPDX-License-Identifier: GPL-3.0-or-later
"""A parent opens the settings from the main menu, scrolls the grid of collections, switches
two built-in collections off and goes back: the menu's rotation passes them over, game after
game, and they are still off when the app starts again on the same data folder."""
import os
import re
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from kiwabi_driver import Kiwabi, binary_from_argv, find, find_id, centre  # noqa: E402

BINARY = None
SHOTS = os.environ.get("KIWABI_SHOTS")
BUILTIN = ["animals", "numbers", "fruit", "vehicles", "food", "winter"]
OFF = ["numbers", "vehicles"]
ACTIVE = [c for c in BUILTIN if c not in OFF]
GAME_BUTTONS = ["MemoryButton", "OutlineButton", "PuzzleButton", "TraceButton"]


def represented(tree, text):
    """The drawn nodes that say they stand for text."""
    return [n for n in find(tree, lambda n: n.get("represents") == text) if n["drawn"]]


def cards(tree):
    """{collection: "on" or "off"} for every card of the settings grid."""
    out = {}
    for n in find(tree, lambda n: n.get("represents", "").startswith("settings card ")):
        m = re.match(r"settings card (\S+) (on|off)$", n["represents"])
        out[m.group(1)] = m.group(2)
    return out


def menu_collections(tree):
    """The collection each game button plays, in button order."""
    shown = []
    for button_id in GAME_BUTTONS:
        button, = find_id(tree, button_id)
        m = re.search(r" with (\S+)$", button["represents"])
        shown.append(m.group(1) if m else None)
    return shown


class SettingsTest(unittest.TestCase):
    def shot(self, app, name):
        if SHOTS:
            app.shot(os.path.join(SHOTS, name + ".png"))

    def settled_menu(self, app):
        app.seconds(1.2)
        tree = app.tree()
        self.assertEqual(len(find_id(tree, "MainMenu")), 1)
        self.assertEqual(app.state()["screen"], "menu")
        return tree

    def open_settings(self, app, tree):
        button, = find_id(tree, "SettingsButton")
        self.assertEqual(button["represents"], "settings for parents")
        app.tap(*centre(button))
        app.frames(2)
        tree = app.tree()
        editor, = find_id(tree, "SettingsEditor")
        self.assertTrue(editor["drawn"])
        menu, = find_id(tree, "MainMenu")
        self.assertFalse(menu["visible"], "the menu hides behind the settings")
        return tree

    def drag(self, app, x, y0, y1, steps=8):
        app.press(x, y0)
        app.frames(1)
        for i in range(1, steps + 1):
            app.move(x, y0 + (y1 - y0) * i / steps)
            app.frames(1)
        app.release(x, y1)
        app.seconds(1.5)  # the content coasts and settles
        return app.tree()

    def back_to_menu(self, app, tree):
        back, = represented(tree, "back to the main menu")
        app.tap(*centre(back))
        app.frames(1)
        self.assertIn("click", [s["name"] for s in app.sounds()])
        self.assertEqual(find_id(app.tree(), "SettingsEditor"), [])
        return self.settled_menu(app)

    def play_and_leave(self, app, tree, button_id):
        button, = find_id(tree, button_id)
        card, = [c for c in button["children"] if c["id"] == "Card"]
        app.tap(*centre(card))
        for _ in range(120):
            if app.state()["screen"] == "game":
                break
            app.frames(1)
        self.assertEqual(app.state()["screen"], "game")
        app.seconds(0.7)
        back, = find_id(app.tree(), "BackButton")
        app.tap(*centre(back))
        for _ in range(90):
            if app.state()["screen"] == "menu":
                break
            app.frames(1)
        return self.settled_menu(app)

    def test_switched_off_collections_leave_the_rotation_and_stay_off(self):
        with tempfile.TemporaryDirectory() as data:
            with Kiwabi(BINARY, extra_args=["--mic"], data_dir=data, tutorial_shown=True) as app:
                tree = self.settled_menu(app)
                self.assertIn("Microphone: the headless one (--mic)", app.log())
                self.assertEqual(menu_collections(tree), BUILTIN[:4])
                app.sounds()

                tree = self.open_settings(app, tree)
                self.assertIn("click", [s["name"] for s in app.sounds()])
                self.assertEqual(cards(tree), {c: "on" for c in BUILTIN})
                plus, = represented(tree, "settings new collection")
                self.assertEqual(plus["id"], "NewCollectionButton")
                self.assertGreater(plus["bounds"][1] + plus["bounds"][3], 1024, "below the view at first")
                self.shot(app, "settings-top")

                # Up to the end of the grid, and back to the top.
                tree = self.drag(app, 600, 900, 200)
                plus, = represented(tree, "settings new collection")
                self.assertLessEqual(plus["bounds"][1] + plus["bounds"][3], 1024, "the plus card in view")
                winter, = represented(tree, "settings card winter on")
                self.assertGreater(winter["bounds"][1], 40)
                self.shot(app, "settings-end")
                tree = self.drag(app, 600, 200, 900)
                animals, = represented(tree, "settings card animals on")
                self.assertAlmostEqual(animals["bounds"][1], 120, delta=2)
                back, = represented(tree, "back to the main menu")
                self.assertLess(back["bounds"][1] + back["bounds"][3], animals["bounds"][1],
                                "the back button clear of the first card")
                names = [n["represents"] for n in find(tree, lambda n: n["represents"].startswith("settings name "))]
                self.assertIn("settings name animals Animals", names)
                self.assertEqual(len(names), len(BUILTIN), "every card has its name")

                for collection in OFF:
                    switch, = represented(tree, "settings switch " + collection)
                    app.tap(*centre(switch))
                    tree = app.tree()
                self.assertEqual(cards(tree), {c: "off" if c in OFF else "on" for c in BUILTIN})
                self.shot(app, "settings-two-off")

                # A rebuilt menu, its rotation over the four still on, game after game.
                tree = self.back_to_menu(app, tree)
                index = app.state()["CollectionIndex"]
                for game in range(4):
                    shown = menu_collections(tree)
                    self.assertEqual(shown, [ACTIVE[(index + i) % len(ACTIVE)] for i in range(4)],
                                     "after %d games" % game)
                    tree = self.play_and_leave(app, tree, GAME_BUTTONS[game])
                    index = (index + 1) % len(ACTIVE)
                    self.assertEqual(app.state()["CollectionIndex"], index)

            with Kiwabi(BINARY, extra_args=["--mic"], data_dir=data, tutorial_shown=True) as app:
                tree = self.settled_menu(app)
                self.assertEqual(menu_collections(tree), ACTIVE, "still off after a restart")
                tree = self.open_settings(app, tree)
                self.assertEqual(cards(tree), {c: "off" if c in OFF else "on" for c in BUILTIN})
                self.assertTrue(app.key("back")["defaultPrevented"])
                app.frames(1)
                self.assertEqual(find_id(app.tree(), "SettingsEditor"), [])
                tree = self.settled_menu(app)
                self.assertEqual(menu_collections(tree), ACTIVE)

    def test_without_a_microphone_the_settings_still_switch_and_the_tutorial_waits(self):
        """A desktop without a microphone: the settings button is offered all the same (the
        tutorial, which records a name, does not start); collections switch, and an editor
        opens with its names to play but no record button, saying why."""
        with tempfile.TemporaryDirectory() as data:
            with Kiwabi(BINARY, data_dir=data) as app:
                tree = self.settled_menu(app)
                self.assertTrue(any(line.startswith("No microphone in a headless run without --mic: names cannot")
                                    for line in app.log()))
                app.seconds(1.5)
                tree = app.tree()
                self.assertEqual(find_id(tree, "TutorialDialog"), [], "no tutorial without a microphone")
                tree = self.open_settings(app, tree)
                self.assertTrue(represented(tree, "settings card animals on"))
                self.shot(app, "settings-no-microphone")
                switch, = represented(tree, "settings switch numbers")
                app.tap(*centre(switch))
                self.assertEqual(cards(app.tree())["numbers"], "off")

                card, = represented(app.tree(), "settings card animals on")
                app.tap(*centre(card))
                for _ in range(60):
                    if find_id(app.tree(), "CollectionEditor") and not find_id(app.tree(), "WaitSpinner"):
                        break
                    app.frames(3)
                tree = app.tree()
                self.assertEqual(find_id(tree, "WaitSpinner"), [], "the editor opens without a microphone")
                hint = represented(tree, "editor hint Connect a microphone to record names")
                self.assertEqual(len(hint), 1)
                self.assertTrue(represented(tree, "editor row alligator play"))
                self.assertEqual(find(tree, lambda n: n["represents"].endswith(" record") and n["drawn"]), [])
                self.shot(app, "editor-no-microphone")
                back, = represented(tree, "back to the settings")
                app.tap(*centre(back))
                app.frames(3)
                self.assertTrue(represented(app.tree(), "settings card animals on"))

if __name__ == "__main__":
    BINARY = binary_from_argv()
    unittest.main(argv=[sys.argv[0]])
