# SPDX-License-Identifier: GPL-3.0-or-later
"""A parent opens the preferences from the settings screen and sets each one: the volumes of
the effects and of the spoken names, mute, the language, full screen and the child lock. The
app starts again on the same data folder and everything is as the parent left it: the texts
in the language chosen, the child lock on (the settings open after the 2 s hold, and the
parent switches the lock off there, which ends it at once). Without a choice the texts follow
the desktop's language, and the log says which once at start."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from kiwabi_driver import Kiwabi, binary_from_argv, find, find_id, centre  # noqa: E402

BINARY = None
SHOTS = os.environ.get("KIWABI_SHOTS")


def desktop(lang, **more):
    """The environment of a desktop whose language is lang (None: none set at all)."""
    env = {"LANGUAGE": None, "LC_ALL": None, "LC_MESSAGES": None, "LANG": lang}
    env.update(more)
    return env


def drawn(tree, text):
    return [n for n in find(tree, lambda n: n.get("represents") == text) if n["drawn"]]


def shown(tree, prefix):
    """The represents texts of the drawn nodes that begin with prefix."""
    return sorted(n["represents"] for n in find(tree, lambda n: n.get("represents", "").startswith(prefix))
                  if n["drawn"])


class PreferencesTest(unittest.TestCase):
    def shot(self, app, name):
        if SHOTS:
            app.shot(os.path.join(SHOTS, name + ".png"))

    def tap(self, app, text, frames=2):
        tree = app.tree()
        node = drawn(tree, text)
        self.assertEqual(len(node), 1, "%s: %s" % (text, shown(tree, text.rsplit(" ", 1)[0])))
        app.tap(*centre(node[0]))
        app.frames(frames)
        return app.tree()

    def open_settings(self, app, hold=False):
        app.seconds(1.2)
        button, = find_id(app.tree(), "SettingsButton")
        if hold:  # the child lock's way in: a press held for 2 seconds
            x, y = centre(button)
            app.press(x, y)
            app.seconds(2.2)
            app.release(x, y)
            app.frames(2)
        else:
            app.tap(*centre(button))
            app.frames(2)
        tree = app.tree()
        self.assertTrue(find_id(tree, "SettingsEditor"), "the settings are open")
        return tree

    def open_preferences(self, app, hold=False):
        self.open_settings(app, hold)
        app.seconds(0.3)
        tree = self.tap(app, "settings preferences")
        self.assertTrue(find_id(tree, "PreferencesEditor"))
        return tree

    def test_each_preference_is_kept_after_a_restart(self):
        with tempfile.TemporaryDirectory() as data:
            with Kiwabi(BINARY, extra_args=["--mic"], data_dir=data, tutorial_shown=True,
                        env=desktop("en_US.UTF-8")) as app:
                tree = self.open_preferences(app)
                self.assertEqual(shown(tree, "preferences effects volume 100 "), ["preferences effects volume 100 on"])
                for first in ("preferences names volume 100 on", "preferences mute off",
                              "preferences language desktop on", "preferences full screen off",
                              "preferences child lock off"):
                    self.assertEqual(len(drawn(tree, first)), 1, first)
                self.assertEqual(app.state()["childLock"], False)
                app.sounds()
                self.tap(app, "preferences effects volume 50 off")
                clicks = [s for s in app.sounds() if s["name"] == "click"]
                self.assertEqual([c["volume"] for c in clicks], [0.5], "the click at the new volume")
                self.tap(app, "preferences names volume 25 off")
                names = [(s["name"], s["volume"]) for s in app.sounds() if s["name"] != "click"]
                self.assertEqual(len(names), 1, "a spoken name is heard")
                self.assertEqual(names[0][1], 0.25)
                self.tap(app, "preferences full screen off")
                self.tap(app, "preferences child lock off")
                self.tap(app, "preferences mute off")
                app.sounds()
                self.tap(app, "preferences effects volume 75 off")
                self.assertEqual([s["volume"] for s in app.sounds() if s["name"] == "click"], [0],
                                 "muted: the click plays silent")
                tree = self.tap(app, "preferences language de off", frames=3)
                self.assertIn("Locale: de", app.log())
                for kept in ("preferences effects volume 75 on", "preferences names volume 25 on",
                             "preferences mute on", "preferences language de on", "preferences full screen on",
                             "preferences child lock on"):
                    self.assertEqual(len(drawn(tree, kept)), 1, kept)
                self.assertEqual(app.state()["childLock"], False, "the lock starts with the next run")
                self.shot(app, "preferences-de")
                tree = self.tap(app, "back to the settings", frames=4)
                self.assertEqual(find_id(tree, "PreferencesEditor"), [])
                self.assertIn("settings name animals Tiere", shown(tree, "settings name animals"))
                app.quit()

            with Kiwabi(BINARY, extra_args=["--mic"], data_dir=data, env=desktop("en_US.UTF-8")) as app:
                app.seconds(1.2)
                self.assertIn("Locale: de", app.log())
                self.assertEqual(app.state()["childLock"], True, "started with the child lock")
                # A tap on the settings button does nothing under the lock.
                app.seconds(1.2)
                button, = find_id(app.tree(), "SettingsButton")
                app.tap(*centre(button))
                app.frames(2)
                self.assertEqual(find_id(app.tree(), "SettingsEditor"), [])
                tree = self.open_preferences(app, hold=True)
                for kept in ("preferences effects volume 75 on", "preferences names volume 25 on",
                             "preferences mute on", "preferences language de on", "preferences full screen on",
                             "preferences child lock on"):
                    self.assertEqual(len(drawn(tree, kept)), 1, kept)
                self.tap(app, "preferences child lock on")
                self.assertEqual(app.state()["childLock"], False, "switched off: the lock ends now")
                self.assertIn("Child lock ended by a parent", app.log())
                self.tap(app, "preferences mute on")
                app.sounds()
                self.tap(app, "preferences language desktop off", frames=3)
                self.assertEqual([s["volume"] for s in app.sounds() if s["name"] == "click"], [0.75])
                self.assertIn("Locale: en-us", app.log())
                app.quit()

            with Kiwabi(BINARY, extra_args=["--mic"], data_dir=data, env=desktop("fr_FR.UTF-8")) as app:
                app.seconds(1.2)
                self.assertIn("Locale: fr", app.log(), "the desktop's language again")
                self.assertEqual(app.state()["childLock"], False)
                tree = self.open_preferences(app)
                for kept in ("preferences effects volume 75 on", "preferences names volume 25 on",
                             "preferences mute off", "preferences language desktop on",
                             "preferences full screen on", "preferences child lock off"):
                    self.assertEqual(len(drawn(tree, kept)), 1, kept)
                self.shot(app, "preferences-fr")
                app.quit()

    def test_a_lock_the_preference_starts_keeps_its_own_way_out(self):
        with tempfile.TemporaryDirectory() as data:
            with Kiwabi(BINARY, extra_args=["--mic"], data_dir=data, tutorial_shown=True,
                        env=desktop("en_US.UTF-8")) as app:
                self.open_preferences(app)
                self.tap(app, "preferences child lock off")
                app.quit()
            with Kiwabi(BINARY, extra_args=["--mic"], data_dir=data, env=desktop("en_US.UTF-8")) as app:
                app.seconds(1.2)
                self.assertEqual(app.state()["childLock"], True)
                self.assertTrue(app.key("escape")["defaultPrevented"], "a tap on Escape is kept")
                app.seconds(0.5)
                self.assertEqual(app.state()["screen"], "menu")
                app.send({"cmd": "key", "code": "escape", "action": "down"})
                app.seconds(3.2)
                self.assertEqual(app.proc.wait(timeout=30), 0, "held 3 seconds, Escape leaves")

    def test_the_texts_follow_the_desktops_language(self):
        cases = [
            ("fr_CA.UTF-8", {}, "fr", "Animaux"),
            ("de_DE.UTF-8", {}, "de", "Tiere"),
            ("pt_BR.UTF-8", {}, "pt-br", "Animais"),
            ("pt_PT.UTF-8", {}, "pt", "Animais"),  # the Brazilian texts
            ("it_IT.UTF-8", {}, "it", "Animali"),
            ("de_DE.UTF-8", {"LC_MESSAGES": "it_IT.UTF-8"}, "it", "Animali"),
            ("de_DE.UTF-8", {"LC_ALL": "es_ES.UTF-8", "LC_MESSAGES": "it_IT.UTF-8"}, "es", "Animales"),
            ("nl_NL.UTF-8", {}, "en", "Animals"),
            ("C", {}, "en", "Animals"),
        ]
        for lang, more, locale, animals in cases:
            with self.subTest(lang=lang, more=more):
                with Kiwabi(BINARY, extra_args=["--mic"], tutorial_shown=True, env=desktop(lang, **more)) as app:
                    app.seconds(1.2)
                    self.assertEqual([l for l in app.log() if l.startswith("Locale: ")], ["Locale: " + locale],
                                     "logged once")
                    tree = self.open_settings(app)
                    self.assertIn("settings name animals " + animals, shown(tree, "settings name animals"))
                    if locale in ("fr", "de") and not more:
                        self.shot(app, "settings-" + locale)
                        self.tap(app, "back to the main menu", frames=2)
                        app.seconds(1.2)
                        self.shot(app, "menu-" + locale)
                    app.quit()


if __name__ == "__main__":
    BINARY = binary_from_argv()
    unittest.main(argv=sys.argv[:1])
