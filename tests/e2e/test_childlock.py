# SPDX-License-Identifier: GPL-3.0-or-later
"""The child lock (--child-lock): a child mashing keys and tapping round the main menu leaves
the app running on the menu, with the parents' settings shut; a parent holding the settings
button for two seconds opens them, and holding Escape for three seconds leaves."""
import os
import random
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from kiwabi_driver import Kiwabi, binary_from_argv, find_id, centre  # noqa: E402

BINARY = None
SHOTS = os.environ.get("KIWABI_SHOTS")
GAME_BUTTONS = ["MemoryButton", "OutlineButton", "PuzzleButton", "TraceButton"]
KEYS = (["escape", "menu", "enter", "space", "tab", "backspace", "delete", "left", "up", "right", "down"]
        + ["f%d" % n for n in range(1, 13)] + list("abcdefghijklmnopqrstuvwxyz0123456789"))


def inside(bounds, x, y):
    bx, by, bw, bh = bounds
    return bx <= x < bx + bw and by <= y < by + bh


class ChildLockTest(unittest.TestCase):
    def shot(self, app, name):
        if SHOTS:
            app.shot(os.path.join(SHOTS, name + ".png"))

    def locked(self, seed=1):
        app = Kiwabi(BINARY, seed=seed, extra_args=["--child-lock", "--mic"], tutorial_shown=True)
        self.addCleanup(app.close)
        app.seconds(1.2)
        self.assertEqual(app.state()["screen"], "menu")
        return app

    def test_a_burst_of_random_keys_and_taps_leaves_the_app_on_the_menu(self):
        app = self.locked()
        tree = app.tree()
        games = [find_id(tree, b)[0]["bounds"] for b in GAME_BUTTONS]
        settings, = find_id(tree, "SettingsButton")
        app.sounds()
        rand = random.Random(26)
        taps = keys = 0
        for _ in range(200):
            if rand.random() < 0.5:
                # Anywhere but on a game button (those start a game, as they should), and often
                # right on the settings button.
                if rand.random() < 0.3:
                    x, y = centre(settings)
                else:
                    while True:
                        x, y = rand.uniform(0, 768), rand.uniform(0, 1024)
                        if not any(inside(b, x, y) for b in games):
                            break
                app.tap(x, y)
                taps += 1
            else:
                cmd = {"cmd": "key", "code": rand.choice(KEYS), "hold": rand.choice([0] * 6 + [0.1, 0.5, 1.2])}
                if rand.random() < 0.2:
                    cmd["alt"] = True
                if rand.random() < 0.1:
                    cmd["ctrl"] = True
                answer = app.send(cmd)
                self.assertTrue(answer["defaultPrevented"], cmd)
                keys += 1
            app.frames(rand.randint(0, 3))
        self.assertGreater(taps, 50)
        self.assertGreater(keys, 50)
        app.seconds(0.5)
        self.assertIsNone(app.proc.poll(), "the app is still running")
        self.assertEqual(app.state()["screen"], "menu")
        tree = app.tree()
        self.assertEqual(find_id(tree, "SettingsEditor"), [], "the parents' screens stayed shut")
        self.assertTrue(find_id(tree, "MainMenu")[0]["drawn"])
        self.assertEqual(find_id(tree, "ChildLockQuitRing") + find_id(tree, "ChildLockButtonRing"), [])
        self.assertNotIn("click", [s["name"] for s in app.sounds()], "no settings click")
        self.shot(app, "childlock-after-burst")

    def test_a_two_second_press_on_the_settings_button_opens_the_settings(self):
        app = self.locked()
        settings, = find_id(app.tree(), "SettingsButton")
        x, y = centre(settings)
        app.tap(x, y)
        app.seconds(0.5)
        self.assertEqual(find_id(app.tree(), "SettingsEditor"), [], "a tap does nothing")

        app.press(x, y)
        app.seconds(1.5)
        tree = app.tree()
        ring, = find_id(tree, "ChildLockButtonRing")
        self.assertTrue(ring["drawn"])
        self.assertEqual(find_id(tree, "SettingsEditor"), [])
        self.shot(app, "childlock-settings-hold")
        app.seconds(0.6)
        app.release(x, y)
        app.seconds(1)
        tree = app.tree()
        editor, = find_id(tree, "SettingsEditor")
        self.assertTrue(editor["drawn"])
        self.assertEqual(find_id(tree, "ChildLockButtonRing"), [])
        self.assertIn("click", [s["name"] for s in app.sounds()])
        self.shot(app, "childlock-settings-open")

        # Once in, the parents' screen owns the back key as usual: Escape goes back to the menu.
        app.key("escape")
        app.seconds(1)
        self.assertEqual(find_id(app.tree(), "SettingsEditor"), [])
        self.assertTrue(find_id(app.tree(), "MainMenu")[0]["drawn"])

    def wait_for(self, app, screen, limit=120):
        for _ in range(limit):
            if app.state()["screen"] == screen:
                return
            app.frames(1)
        self.fail("no %s screen after %d frames: %s" % (screen, limit, app.state()))

    def test_escape_goes_back_from_a_game_and_held_three_seconds_leaves(self):
        app = self.locked()
        # In a game the back key still leaves the game, as on a device; on the menu it is kept.
        memory, = find_id(app.tree(), "MemoryButton")
        app.tap(*centre(memory))
        self.wait_for(app, "game")
        app.seconds(0.7)
        self.assertTrue(app.key("escape")["defaultPrevented"])
        self.wait_for(app, "menu", limit=60)
        app.seconds(1.2)
        self.assertTrue(app.key("escape")["defaultPrevented"])
        app.seconds(0.5)
        self.assertEqual(app.state()["screen"], "menu")

        answer = app.send({"cmd": "key", "code": "escape", "hold": 2.9})
        self.assertTrue(answer["defaultPrevented"])
        app.seconds(0.5)
        self.assertEqual(app.state()["screen"], "menu")

        app.send({"cmd": "key", "code": "escape", "action": "down"})
        app.seconds(2)
        ring, = find_id(app.tree(), "ChildLockQuitRing")
        self.assertTrue(ring["drawn"])
        self.shot(app, "childlock-quit-ring")
        app.frames(int(1 * 60))
        self.assertEqual(app.proc.wait(timeout=30), 0, "the run ends with exit code 0")


if __name__ == "__main__":
    BINARY = binary_from_argv()
    unittest.main(argv=sys.argv[:1], verbosity=2)
