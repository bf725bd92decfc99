# SPDX-License-Identifier: GPL-3.0-or-later
"""The automation protocol itself: an unknown command answers with every command the app
knows, and that list is the one README.md describes; the keys of `key` and `keypress` are one
table."""
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from kiwabi_driver import Kiwabi, binary_from_argv, wait_for  # noqa: E402

BINARY = None
README = os.path.join(os.path.dirname(os.path.abspath(__file__)), "README.md")


def documented_commands():
    """The command names of the README's protocol table, in the order they stand."""
    names = []
    with open(README) as f:
        for line in f:
            if line.startswith("| `{"):
                for name in re.findall(r'\{"cmd":"([a-z]+)"', line.split("|")[1]):
                    if name not in names:
                        names.append(name)
    return names


class AutomationTest(unittest.TestCase):
    def test_an_unknown_command_lists_the_commands_the_readme_describes(self):
        with Kiwabi(BINARY) as app:
            answer = app.send({"cmd": "fly"}, check=False)
            self.assertFalse(answer["ok"])
            known = [c["cmd"] for c in answer["commands"]]
            self.assertIn('unknown command "fly"', answer["error"])
            for name in known:
                self.assertIn(name, answer["error"])
            self.assertTrue(all(c["help"] for c in answer["commands"]), answer["commands"])
            self.assertEqual(sorted(known), sorted(documented_commands()))
            # The app goes on after the refusal.
            self.assertTrue(app.send({"cmd": "frames", "n": 1})["ok"])
            self.assertEqual(app.quit(), 0)

    def test_key_and_keypress_name_keys_alike(self):
        with Kiwabi(BINARY, extra_args=["--console"]) as app:
            self.assertTrue(wait_for(app, lambda: app.state()["screen"] == "menu"))

            def shown():
                app.frames(1)
                return app.send({"cmd": "overlay"})["console"]["shown"]

            self.assertFalse(shown())
            app.send({"cmd": "keypress", "key": "tilde"})
            self.assertTrue(shown())
            app.send({"cmd": "key", "code": "tilde"})
            self.assertFalse(shown())
            for cmd in ({"cmd": "keypress", "key": "nokey"}, {"cmd": "key", "code": "nokey"}):
                answer = app.send(cmd, check=False)
                self.assertFalse(answer["ok"])
                self.assertIn("must name a key", answer["error"])
            self.assertEqual(app.quit(), 0)


if __name__ == "__main__":
    BINARY = binary_from_argv()
    unittest.main(argv=sys.argv[:1], verbosity=2)
