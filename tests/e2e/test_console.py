# SPDX-License-Identifier: GPL-3.0-or-later
"""A developer's debug console (--console): the tilde key opens it over the main menu, "help"
lists the commands in its log view, Tab completes a name, and once it is closed the game
below takes the back key again."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from kiwabi_driver import Kiwabi, binary_from_argv, centre, find_id, walk, wait_for  # noqa: E402

from PIL import Image  # noqa: E402

BINARY = None
SHOTS = os.environ.get("KIWABI_SHOTS")


def overlay(app):
    return app.send({"cmd": "overlay"})


def log_text(app):
    """The text of the console's log view, read from the overlay's tree."""
    tree = overlay(app)["tree"]
    logs = [n for n, _ in walk(tree) if n["name"] == "log"]
    if not logs:
        return None
    texts = [n for n, _ in walk(logs[0]) if "text" in n]
    return texts[0]["text"]


class ConsoleTest(unittest.TestCase):
    def shot(self, app, name):
        folder = SHOTS or tempfile.mkdtemp(prefix="kiwabi-console-")
        return Image.open(app.shot(os.path.join(folder, name))).convert("RGB")

    def test_tilde_help_tab_and_the_game_below(self):
        with Kiwabi(BINARY, extra_args=["--console"]) as app:
            self.assertTrue(wait_for(app, lambda: app.state()["screen"] == "menu"))
            app.frames(30)
            self.assertEqual(overlay(app)["console"]["shown"], False)
            closed = self.shot(app, "console-closed.png")

            app.send({"cmd": "keypress", "key": "tilde"})
            app.frames(1)
            self.assertEqual(overlay(app)["console"]["shown"], True)
            app.send({"cmd": "text", "text": "help"})
            self.assertEqual(overlay(app)["console"]["input"], "help")
            answer = app.send({"cmd": "keypress", "key": "enter"})
            self.assertTrue(answer["defaultPrevented"])
            app.frames(1)
            text = log_text(app)
            self.assertIn("> help\nAll console commands:\n", text)
            names = text.split("All console commands:\n")[1].split("\n")[0].split(" ")
            for name in ["clearconsole", "collectgarbage", "dumpdisplay", "help", "memoryusage", "probedisplay",
                         "showfps", "systemcapabilities"]:
                self.assertIn(name, names)
            self.assertEqual(names, sorted(names))

            # Tab completes a single name, lower-cased, with a space after it.
            app.send({"cmd": "text", "text": "He"})
            app.send({"cmd": "keypress", "key": "tab"})
            console = overlay(app)["console"]
            self.assertEqual(console["input"], "help ")
            self.assertEqual(console["caret"], 5)
            # Up brings back the last line.
            app.send({"cmd": "keypress", "key": "up"})
            self.assertEqual(overlay(app)["console"]["input"], "help")

            # Over the menu: the top of the window is the console's, the rest still the menu.
            shown = self.shot(app, "console-open.png")
            r, g, b = shown.getpixel((300, 100))
            self.assertTrue(b > r + 30 and abs(r - g) < 12, (r, g, b))  # the log's grey-blue
            self.assertEqual(shown.getpixel((300, 700)), closed.getpixel((300, 700)))

            # The automation's console command runs a line through the same registry.
            lines = app.send({"cmd": "console", "line": "memoryusage"})["lines"]
            self.assertEqual(len(lines), 1)
            self.assertTrue(lines[0].startswith("Memory use in bytes: "), lines)
            self.assertGreater(int(lines[0].split(": ")[1]), 1000000)
            lines = app.send({"cmd": "console", "line": "systemcapabilities"})["lines"]
            self.assertTrue(lines[0].startswith("System capabilities: OS Linux, "), lines)
            self.assertIn("llvmpipe", lines[0])

            # While the console is open the back key goes to its input, not to the app.
            self.assertTrue(app.key("back")["defaultPrevented"])
            self.assertIsNone(app.proc.poll())

            app.send({"cmd": "keypress", "key": "tilde"})
            app.frames(1)
            self.assertEqual(overlay(app)["console"]["shown"], False)
            self.assertEqual(self.shot(app, "console-closed-again.png").getpixel((300, 100)),
                             closed.getpixel((300, 100)))

            # Closed, it takes nothing: a game starts with a tap and leaves with the back key.
            button, = find_id(app.tree(), "MemoryButton")
            app.tap(*centre(button))
            self.assertTrue(wait_for(app, lambda: app.state()["CurrentGame"] == "memory"))
            app.frames(60)
            self.assertTrue(app.key("back")["defaultPrevented"])
            self.assertTrue(wait_for(app, lambda: app.state()["screen"] == "menu"))

    def test_an_error_opens_it_and_the_name_form_still_works(self):
        with Kiwabi(BINARY, extra_args=["--console"]) as app:
            self.assertTrue(wait_for(app, lambda: app.state()["screen"] == "menu"))
            lines = app.send({"cmd": "console", "line": "HELP nosuchcommand"})["lines"]
            self.assertEqual(lines[0].split("\n")[0], "Unknown command: nosuchcommand")
            self.assertEqual(overlay(app)["console"]["shown"], True)
            self.assertIn("Unknown command: nosuchcommand", log_text(app))
            app.send({"cmd": "console", "name": "showfps"})
            self.assertTrue(find_id(app.tree(), "FPSBox"))

            # Three quick taps anywhere close it; three in the top-left corner open it again.
            for _ in range(3):
                app.tap(400, 600)
            self.assertEqual(overlay(app)["console"]["shown"], False)
            app.frames(30)  # a new series begins after a pause of 300 ms or more
            for _ in range(3):
                app.tap(5, 5)
            self.assertEqual(overlay(app)["console"]["shown"], True)

    def test_without_the_option_there_is_no_console(self):
        with Kiwabi(BINARY) as app:
            self.assertTrue(wait_for(app, lambda: app.state()["screen"] == "menu"))
            answer = app.send({"cmd": "console", "line": "help"}, check=False)
            self.assertFalse(answer["ok"])
            self.assertIn("--console", answer["error"])
            app.send({"cmd": "keypress", "key": "tilde"})
            self.assertIsNone(overlay(app)["console"])
            self.assertIsNone(log_text(app))


if __name__ == "__main__":
    BINARY = binary_from_argv()
    unittest.main(argv=sys.argv[:1], verbosity=2)
