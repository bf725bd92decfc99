# SPDX-License-Identifier: GPL-3.0-or-later
"""A parent makes a collection of their own from the settings: two items from photos, each
cut out with an outline and named with a recording from the microphone (a file made here);
the new collection gets its card, the memory game plays it and says the recorded names; all
of it is there again after a restart. Then an item is deleted (after the question) and a
built-in item's name is recorded and cleared again."""
import functools
import math
import os
import re
import shutil
import struct
import sys
import tempfile
import unittest
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kiwabi_driver  # noqa: E402
from kiwabi_driver import Kiwabi, binary_from_argv, centre, find, find_id, heard, ring  # noqa: E402

from PIL import Image, ImageDraw  # noqa: E402

BINARY = None
SHOTS = os.environ.get("KIWABI_SHOTS")
BUILTIN = ["animals", "numbers", "fruit", "vehicles", "food", "winter"]


def represented(tree, text):
    """The drawn nodes that say they stand for text."""
    return [n for n in find(tree, lambda n: n.get("represents") == text) if n["drawn"]]


def one(app, text):
    found = represented(app.tree(), text)
    assert len(found) == 1, "%r: %d drawn" % (text, len(found))
    return found[0]


# Steps of a few frames, so a short wait ends soon after what it waits for.
wait_for = functools.partial(kiwabi_driver.wait_for, step=3)


class EditorTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="kiwabi-editor-")
        self.data = os.path.join(self.tmp, "data")
        self.photos = os.path.join(self.tmp, "photos")
        os.makedirs(self.photos)
        # Two small photos: a yellow ball on blue (newest) and a red square on green.
        for i, (name, bg, shape) in enumerate([("square.png", (60, 160, 60), "square"),
                                               ("ball.jpg", (40, 90, 200), "ball")]):
            im = Image.new("RGB", (320, 240), bg)
            draw = ImageDraw.Draw(im)
            if shape == "ball":
                draw.ellipse((110, 70, 210, 170), fill=(250, 210, 40))
            else:
                draw.rectangle((110, 70, 210, 170), fill=(220, 40, 40))
            path = os.path.join(self.photos, name)
            im.save(path)
            os.utime(path, (1_000_000 + i * 60, 1_000_000 + i * 60))
        # What the microphone hears: a rising tone, a second long, at 22.05 kHz.
        self.wav = os.path.join(self.tmp, "voice.wav")
        with wave.open(self.wav, "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(22050)
            w.writeframes(b"".join(struct.pack("<h", int(9000 * math.sin(2 * math.pi * (300 + i / 100) * i / 22050)))
                                   for i in range(22050)))

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def start(self):
        app = Kiwabi(BINARY, seed=3, data_dir=self.data, tutorial_shown=True,
                     extra_args=["--mic", "--mic-file", self.wav, "--photos", self.photos])
        self.assertTrue(wait_for(app, lambda: app.state()["screen"] == "menu" and find_id(app.tree(), "SettingsButton")))
        app.seconds(1.2)
        return app

    def shot(self, app, name):
        if SHOTS:
            os.makedirs(SHOTS, exist_ok=True)
            app.shot(os.path.join(SHOTS, name + ".png"))
            app.frames(1)

    def manifest(self):
        with open(os.path.join(self.data, "collections", "collections.xml")) as f:
            return f.read()

    def folder(self, collection):
        return os.path.join(self.data, "collections", collection)

    def open_settings(self, app):
        button, = find_id(app.tree(), "SettingsButton")
        app.tap(*centre(button))
        self.assertTrue(wait_for(app, lambda: find_id(app.tree(), "SettingsEditor")))
        app.frames(2)

    def drag(self, app, x, y0, y1, steps=8):
        app.press(x, y0)
        app.frames(1)
        for i in range(1, steps + 1):
            app.move(x, y0 + (y1 - y0) * i / steps)
            app.frames(1)
        app.release(x, y1)
        app.seconds(1.5)

    def editor_ready(self, app):
        return wait_for(app, lambda: find_id(app.tree(), "CollectionEditor")
                        and not find_id(app.tree(), "WaitSpinner"))

    def add_item(self, app, thumbnail):
        """The add row's plus, a photo from the picker, an outline round its middle, OK: back
        in a new editor on the same collection."""
        app.tap(*centre(one(app, "editor add item")))
        self.assertTrue(wait_for(app, lambda: represented(app.tree(), "photo picker thumbnail %d" % thumbnail)))
        app.tap(*centre(one(app, "photo picker thumbnail %d" % thumbnail)))
        self.assertTrue(wait_for(app, lambda: represented(app.tree(), "outliner photo")))
        self.assertFalse(find_id(app.tree(), "CollectionEditor"), "the editor closed for the outliner")
        app.stroke(ring(one(app, "outliner photo")["bounds"], 0.25))
        app.tap(*centre(one(app, "outliner ok, keep the cut-out")))
        self.assertTrue(self.editor_ready(app), "a new editor on the collection")
        # The new row in view, its record button calling for the name.
        app.frames(20)
        ids = [int(m.group(1)) for m in re.finditer(r'<item id="(\d+)"/>', self.manifest())]
        new = str(max(ids))
        record = one(app, "editor row %s record" % new)
        x, y, w, h = record["bounds"]
        self.assertTrue(0 <= y and y + h <= 1024, "the new row's record button in view: %r" % record["bounds"])
        self.assertGreater(w, 117, "pulsing")
        one(app, "editor row %s invitation Now record its name!" % new)
        self.shot(app, "editor-after-ok")

    def record(self, app, item, early=False):
        """The row's record button, the beep, then the stop by itself after 2 s (or by the
        parent after a second): the row's buttons come back with the recording on disk."""
        heard(app)
        app.tap(*centre(one(app, "editor row %s record" % item)))
        self.assertTrue(wait_for(app, lambda: represented(app.tree(), "editor row %s stop" % item), step=1))
        self.assertIn("beep", heard(app))
        self.assertFalse(represented(app.tree(), "editor row %s record" % item))
        self.assertFalse(represented(app.tree(), "editor row %s invitation Now record its name!" % item))
        # "Get ready" while the lead-in passes, then "Speak now!" with the level and the time left.
        one(app, "editor row %s get ready" % item)
        self.assertFalse(represented(app.tree(), "editor row %s speak now" % item))
        self.assertTrue(wait_for(app, lambda: represented(app.tree(), "editor row %s speak now" % item), step=1))
        self.assertFalse(represented(app.tree(), "editor row %s get ready" % item))
        app.frames(6)
        level = one(app, "editor row %s level" % item)["bounds"][2]
        self.assertGreater(level, 0.5 * one(app, "editor row %s level meter" % item)["bounds"][2], "a loud tone")
        left = one(app, "editor row %s time bar" % item)["bounds"][2]
        # The other rows look as unusable as they are.
        others = find(app.tree(), lambda n: n["id"] == "ItemEditor" and not any(
            c["represents"] == "editor row %s stop" % item for c in n["children"]))
        self.assertTrue(others and all(abs(n["alpha"] - 0.4) < 0.01 for n in others), [n["alpha"] for n in others])
        self.shot(app, "editor-recording")
        app.frames(12)
        self.assertLess(one(app, "editor row %s time bar" % item)["bounds"][2], left, "the time left shrinks")
        if early:
            app.seconds(0.6)
            app.tap(*centre(one(app, "editor row %s stop" % item)))
            app.frames(1)
        else:
            app.seconds(1.0)
            self.assertTrue(represented(app.tree(), "editor row %s stop" % item), "still recording")
            app.seconds(0.5)
        self.assertFalse(represented(app.tree(), "editor row %s stop" % item))
        app.frames(2)
        one(app, "editor row %s clear" % item)
        one(app, "editor row %s play" % item)

    def test_a_parents_collection_from_photos_and_recordings(self):
        app = self.start()
        self.open_settings(app)
        self.drag(app, 600, 900, 200)
        app.tap(*centre(one(app, "settings new collection")))
        self.assertTrue(self.editor_ready(app))
        collection = re.search(r'<collection id="(\w+)">', self.manifest()).group(1)
        # A new collection: the add row alone.
        self.assertEqual([n["represents"] for n in find(app.tree(), lambda n: n["represents"].startswith("editor ")
                                                         and n["drawn"])], ["editor list", "editor add item"])
        self.assertIn("Microphone: the headless one, hearing", " ".join(app.log()))

        self.add_item(app, 1)
        self.assertIn('<item id="1"/>', self.manifest())
        one(app, "editor row 1 picture")
        one(app, "editor row 1 delete")
        self.assertFalse(represented(app.tree(), "editor row 1 play"), "no name yet")
        self.shot(app, "editor-new-collection")
        self.record(app, "1")
        recording = os.path.join(self.folder(collection), "1_user.ogg")
        self.assertGreater(os.path.getsize(recording), 2000)
        with open(recording, "rb") as f:
            self.assertEqual(f.read(4), b"OggS")
        app.tap(*centre(one(app, "editor row 1 play")))
        self.assertIn("1", heard(app))

        self.add_item(app, 2)
        self.record(app, "2", early=True)
        self.assertTrue(os.path.isfile(os.path.join(self.folder(collection), "2_user.ogg")))
        self.assertEqual(sorted(os.listdir(self.folder(collection))), ["1.jxr", "1_user.ogg", "2.jxr", "2_user.ogg"])
        self.shot(app, "editor-two-items")

        # Back in the settings: the new collection's card. All the built-in ones off, so the
        # menu's games play it.
        app.tap(*centre(one(app, "back to the settings")))
        self.assertTrue(wait_for(app, lambda: represented(app.tree(), "settings card %s on" % collection)))
        self.assertFalse(find_id(app.tree(), "CollectionEditor"))
        self.drag(app, 600, 200, 900)
        for c in BUILTIN:
            switch = represented(app.tree(), "settings switch " + c)
            if not switch or centre(switch[0])[1] > 1000:
                self.drag(app, 600, 900, 200)
                switch = represented(app.tree(), "settings switch " + c)
            app.tap(*centre(switch[0]))
        self.assertTrue(represented(app.tree(), "settings card winter off"))
        # The one collection left on has no switch, and says why.
        self.assertFalse(represented(app.tree(), "settings switch " + collection))
        one(app, "settings hint Always on: the games need one")
        self.drag(app, 600, 900, 200)
        self.shot(app, "settings-last-on")
        app.tap(*centre(one(app, "back to the main menu")))
        self.assertTrue(wait_for(app, lambda: app.state()["screen"] == "menu"))
        app.seconds(1.5)
        self.play_memory(app, collection)
        app.close()

        # Everything is there after a restart.
        app = self.start()
        button, = find_id(app.tree(), "MemoryButton")
        self.assertTrue(button["represents"].endswith(" with " + collection), button["represents"])
        self.open_settings(app)
        self.assertTrue(wait_for(app, lambda: represented(app.tree(), "settings card %s on" % collection)))
        self.drag(app, 600, 900, 200)
        app.tap(*centre(one(app, "settings card %s on" % collection)))
        self.assertTrue(self.editor_ready(app))
        for item in ("1", "2"):
            for part in ("picture", "play", "record", "clear", "delete"):
                one(app, "editor row %s %s" % (item, part))
        heard(app)
        app.tap(*centre(one(app, "editor row 2 play")))
        self.assertIn("2", heard(app))

        # Deleting asks first: cancel keeps the item, confirm takes it and its files.
        app.tap(*centre(one(app, "editor row 2 delete")))
        app.frames(2)
        dialog, = find_id(app.tree(), "ConfirmDialog")
        cancel, = find_id(dialog, "CancelButton")
        app.tap(*centre(cancel))
        app.frames(2)
        self.assertIn('<item id="2"/>', self.manifest())
        app.tap(*centre(one(app, "editor row 2 delete")))
        app.frames(2)
        confirm, = find_id(find_id(app.tree(), "ConfirmDialog")[0], "ConfirmButton")
        app.tap(*centre(confirm))
        app.frames(2)
        self.assertNotIn('<item id="2"/>', self.manifest())
        self.assertIn('<item id="1"/>', self.manifest())
        self.assertEqual(sorted(os.listdir(self.folder(collection))), ["1.jxr", "1_user.ogg"])
        self.assertFalse(represented(app.tree(), "editor row 2 picture"))
        one(app, "editor add item")

        # A built-in item's name recorded anew, then cleared: the built-in name is back.
        app.tap(*centre(one(app, "back to the settings")))
        self.assertTrue(wait_for(app, lambda: represented(app.tree(), "settings card animals off")))
        self.drag(app, 600, 200, 900)
        app.tap(*centre(one(app, "settings card animals off")))
        self.assertTrue(self.editor_ready(app))
        self.assertFalse(represented(app.tree(), "editor add item"))
        self.assertFalse(find(app.tree(), lambda n: n["represents"].endswith(" delete") and n["drawn"]))
        self.assertFalse(represented(app.tree(), "editor row alligator clear"))
        self.shot(app, "editor-builtin")
        self.record(app, "alligator")
        user = os.path.join(self.folder("animals"), "alligator_user.ogg")
        self.assertTrue(os.path.isfile(user))
        app.tap(*centre(one(app, "editor row alligator clear")))
        app.frames(2)
        self.assertFalse(os.path.exists(user))
        self.assertFalse(represented(app.tree(), "editor row alligator clear"))
        heard(app)
        app.tap(*centre(one(app, "editor row alligator play")))
        self.assertIn("alligator", heard(app))
        self.assertTrue(app.key("back")["defaultPrevented"])
        self.assertTrue(wait_for(app, lambda: not find_id(app.tree(), "CollectionEditor")))
        self.assertTrue(represented(app.tree(), "settings card animals off"))
        # Quitting with an editor open (and its microphone on) ends cleanly.
        app.tap(*centre(one(app, "settings card animals off")))
        self.assertTrue(self.editor_ready(app))
        self.assertEqual(app.quit(), 0)
        app.close()

    def play_memory(self, app, collection):
        """The memory game with the new collection: each matched pair says its recorded name."""
        button, = find_id(app.tree(), "MemoryButton")
        self.assertTrue(button["represents"].endswith(" with " + collection), button["represents"])
        app.tap(*centre(button))
        self.assertTrue(wait_for(app, lambda: app.state()["CurrentGame"] == "memory"))
        self.assertTrue(wait_for(app, lambda: find(app.tree(), lambda n: n.get("id", "").startswith("Card:"))))
        app.seconds(2)
        cards = {}
        for n in find(app.tree(), lambda n: n.get("id", "").startswith("Card:")):
            _, item, _ = n["id"].split(":")
            cards.setdefault(item, []).append(n)
        self.assertEqual(sorted(cards), ["1", "2"])
        heard(app)
        for item, (a, b) in sorted(cards.items()):
            app.tap(*centre(a))
            app.tap(*centre(b))
            app.seconds(0.6)
            self.assertIn(item, heard(app), "the recorded name of item %s" % item)
        app.seconds(2.5)
        self.assertIn("fanfare", heard(app))


if __name__ == "__main__":
    BINARY = binary_from_argv()
    unittest.main(argv=[sys.argv[0]], verbosity=2)
