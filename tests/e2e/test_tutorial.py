# SPDX-License-Identifier: GPL-3.0-or-later
"""The parents' tutorial on a first start with a microphone: a parent follows its seven steps
by tapping where each one's target lies (read from the display tree), making a collection
with one photo item and a recorded name; a tap beside the target does nothing and the back
key is kept throughout. A restart on the same data folder shows no tutorial. A second first
start skips it with three taps in the corner."""
import functools
import math
import os
import shutil
import struct
import sys
import tempfile
import unittest
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kiwabi_driver  # noqa: E402
from kiwabi_driver import Kiwabi, binary_from_argv, centre, find, find_id, ring  # noqa: E402

from PIL import Image, ImageDraw  # noqa: E402

BINARY = None
SHOTS = os.environ.get("KIWABI_SHOTS")


def represented(tree, text):
    return [n for n in find(tree, lambda n: n.get("represents") == text) if n["drawn"]]


# Steps of a few frames, so a short wait ends soon after what it waits for.
wait_for = functools.partial(kiwabi_driver.wait_for, step=3)


def store_flag(data):
    import json
    with open(os.path.join(data, "KiwabiSettings.store")) as f:
        return json.load(f)["values"].get("showedTutorial", {}).get("value")


class TutorialTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="kiwabi-tutorial-")
        self.data = os.path.join(self.tmp, "data")
        self.photos = os.path.join(self.tmp, "photos")
        os.makedirs(self.photos)
        im = Image.new("RGB", (320, 240), (40, 90, 200))
        ImageDraw.Draw(im).ellipse((110, 70, 210, 170), fill=(250, 210, 40))
        im.save(os.path.join(self.photos, "ball.png"))
        self.wav = os.path.join(self.tmp, "voice.wav")
        with wave.open(self.wav, "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(22050)
            w.writeframes(b"".join(struct.pack("<h", int(9000 * math.sin(2 * math.pi * 440 * i / 22050)))
                                   for i in range(22050)))

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def start(self, data, extra=()):
        app = Kiwabi(BINARY, seed=5, data_dir=data,
                     extra_args=["--mic", "--mic-file", self.wav, "--photos", self.photos] + list(extra))
        self.assertTrue(wait_for(app, lambda: app.state()["screen"] == "menu" and find_id(app.tree(), "SettingsButton")))
        return app

    def shot(self, app, name):
        if SHOTS:
            os.makedirs(SHOTS, exist_ok=True)
            app.shot(os.path.join(SHOTS, name + ".png"))
            app.frames(1)

    def wait_step(self, app, n):
        """Step n on the screen, its dialog in place: the target's tap area."""
        self.assertTrue(wait_for(app, lambda: represented(app.tree(), "tutorial step %d target" % n)),
                        "step %d shows" % n)
        app.seconds(0.7)
        dialog = represented(app.tree(), "tutorial step %d dialog" % n)
        self.assertEqual(len(dialog), 1, "step %d has its dialog" % n)
        target, = represented(app.tree(), "tutorial step %d target" % n)
        return target

    def follow(self, app, n, control_id=None, shot=None):
        """Taps step n's target where the tree says it lies, after checking that the target
        lies over the control it names and that the key is kept."""
        target = self.wait_step(app, n)
        if control_id:
            controls = [c for c in find_id(app.tree(), control_id) if c["drawn"]]
            # The tap area is whole units: the control's bounds less their fractions.
            self.assertTrue(any(all(abs(a - b) < 1 for a, b in zip(c["bounds"], target["bounds"])) for c in controls),
                            "step %d's target lies over %s" % (n, control_id))
            self.assertTrue(represented(app.tree(), "tutorial arrow"), "step %d points" % n)
        else:
            self.assertEqual(target["bounds"], [0, 0, 768, 1024])
            self.assertFalse(represented(app.tree(), "tutorial arrow"))
        self.assertTrue(app.key("back")["defaultPrevented"], "the back key is kept in step %d" % n)
        if shot:
            self.shot(app, shot)
        app.tap(*centre(target))
        app.seconds(0.6)

    def outline(self, app):
        app.stroke(ring(represented(app.tree(), "outliner photo")[0]["bounds"], 0.25))
        app.tap(*centre(represented(app.tree(), "outliner ok, keep the cut-out")[0]))

    def test_a_parent_follows_the_tutorial_and_it_does_not_come_again(self):
        app = self.start(self.data)
        # Step 1: a tap beside the settings button does nothing.
        self.wait_step(app, 1)
        app.tap(300, 300)
        app.seconds(1)
        self.assertFalse(find_id(app.tree(), "SettingsEditor"))
        self.assertTrue(represented(app.tree(), "tutorial step 1 target"))
        self.follow(app, 1, "SettingsButton", "tutorial-step1")
        self.assertTrue(wait_for(app, lambda: find_id(app.tree(), "SettingsEditor")))

        self.follow(app, 2, "NewCollectionButton", "tutorial-step2")
        self.assertTrue(wait_for(app, lambda: find_id(app.tree(), "CollectionEditor")))

        self.follow(app, 3, "AddNewItemButton", "tutorial-step3")
        self.assertTrue(wait_for(app, lambda: represented(app.tree(), "photo picker thumbnail 1")))
        app.tap(*centre(represented(app.tree(), "photo picker thumbnail 1")[0]))
        self.assertTrue(wait_for(app, lambda: represented(app.tree(), "outliner photo")))
        # No way back out of the outliner while the tutorial runs.
        self.assertFalse(represented(app.tree(), "outliner back to the collection"))
        self.outline(app)

        self.follow(app, 4, "RecordButton", "tutorial-step4")
        self.assertTrue(wait_for(app, lambda: [n for n in find(app.tree(), lambda n: n["represents"].endswith(" stop"))
                                               if n["drawn"]], step=1), "recording")
        self.follow(app, 5, "BackButton", "tutorial-step5")
        self.assertTrue(wait_for(app, lambda: not find_id(app.tree(), "CollectionEditor")))
        self.follow(app, 6, shot="tutorial-step6")
        self.follow(app, 7)
        app.seconds(0.5)
        self.assertFalse(find(app.tree(), lambda n: n["represents"].startswith("tutorial")), "the tutorial is gone")
        self.assertIn("Tutorial ended", app.log())
        self.assertTrue(store_flag(self.data))
        # The settings screen takes taps again, and the back key goes back to the menu.
        app.key("back")
        self.assertTrue(wait_for(app, lambda: not find_id(app.tree(), "SettingsEditor")))
        collections = os.listdir(os.path.join(self.data, "collections"))
        builtin = {"animals", "numbers", "fruit", "vehicles", "food", "winter"}
        made = [c for c in collections if os.path.isdir(os.path.join(self.data, "collections", c)) and c not in builtin]
        self.assertEqual(len(made), 1, made)
        self.assertEqual(sorted(os.listdir(os.path.join(self.data, "collections", made[0]))),
                         ["1.jxr", "1_user.ogg"])
        self.assertEqual(app.quit(), 0)

        app = self.start(self.data)
        app.seconds(2)
        self.assertFalse(find(app.tree(), lambda n: n["represents"].startswith("tutorial")), "no tutorial again")
        self.assertNotIn("Tutorial started", app.log())
        app.quit()

    def test_three_taps_in_the_corner_skip_it(self):
        app = self.start(self.data)
        self.wait_step(app, 1)
        corner, = represented(app.tree(), "tutorial skip corner")
        self.assertEqual(corner["bounds"], [668, 924, 100, 100])
        for _ in range(2):
            app.tap(*centre(corner))
        app.frames(2)
        self.assertTrue(represented(app.tree(), "tutorial step 1 target"), "two taps do not skip")
        app.tap(*centre(corner))
        app.frames(2)
        self.assertFalse(find(app.tree(), lambda n: n["represents"].startswith("tutorial")))
        self.assertTrue(store_flag(self.data))
        # The menu works as usual: the settings button opens the settings.
        app.tap(*centre(find_id(app.tree(), "SettingsButton")[0]))
        self.assertTrue(wait_for(app, lambda: find_id(app.tree(), "SettingsEditor")))
        app.quit()

    def test_under_the_child_lock_the_first_step_opens_the_settings_without_the_hold(self):
        app = self.start(self.data, ["--child-lock"])
        target = self.wait_step(app, 1)
        self.shot(app, "tutorial-step1-child-lock")
        app.tap(*centre(target))
        self.assertTrue(wait_for(app, lambda: find_id(app.tree(), "SettingsEditor")))
        self.wait_step(app, 2)
        app.quit()


if __name__ == "__main__":
    BINARY = binary_from_argv()
    unittest.main(argv=sys.argv[:1])
