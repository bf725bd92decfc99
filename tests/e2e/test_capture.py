"""A parent adds an item from a photo: the photo picker opens over a folder of photos made
here, a photo is picked, an outline is drawn round its subject, the cut-out is accepted, and
the collection's manifest lists the new item with its picture file. Cancelling the picker, or
dropping a file that is no picture, changes nothing."""
import functools
import math
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kiwabi_driver  # noqa: E402
from kiwabi_driver import Kiwabi, binary_from_argv, centre, find  # noqa: E402

from PIL import Image, ImageDraw  # noqa: E402

BINARY = None
# Where to keep the screenshots (picker, outline being drawn, cut-out) for a person to look at.
SHOTS = os.environ.get("KIWABI_SHOTS")


def represents(tree, text):
    return find(tree, lambda n: n.get("represents") == text)


# Steps of a few frames, so a short wait ends soon after what it waits for.
wait_for = functools.partial(kiwabi_driver.wait_for, seconds=20, step=3)


def shot(app, name):
    if SHOTS:
        os.makedirs(SHOTS, exist_ok=True)
        app.shot(os.path.join(SHOTS, name + ".png"))


class CaptureTest(unittest.TestCase):
    def setUp(self):
        self.photos = tempfile.mkdtemp(prefix="kiwabi-photos-")
        self.data = tempfile.mkdtemp(prefix="kiwabi-capture-")
        # Three photos, the newest a yellow ball on blue, the others plain; and a note.
        for i, (name, colour) in enumerate([("old.jpg", (200, 60, 60)), ("middle.png", (60, 160, 60)),
                                            ("ball.jpg", (40, 90, 200))]):
            im = Image.new("RGB", (640, 480), colour)
            if name == "ball.jpg":
                ImageDraw.Draw(im).ellipse((220, 140, 420, 340), fill=(250, 210, 40))
            path = os.path.join(self.photos, name)
            im.save(path)
            os.utime(path, (1_000_000 + i * 60, 1_000_000 + i * 60))
        with open(os.path.join(self.photos, "notes.txt"), "w") as f:
            f.write("not a photo")
        self.app = Kiwabi(BINARY, data_dir=self.data, extra_args=["--photos", self.photos])
        self.app.frames(60)

    def tearDown(self):
        self.app.close()
        shutil.rmtree(self.photos, ignore_errors=True)
        shutil.rmtree(self.data, ignore_errors=True)

    def manifest(self):
        with open(os.path.join(self.data, "collections", "collections.xml")) as f:
            return f.read()

    def files(self, collection):
        return sorted(os.listdir(os.path.join(self.data, "collections", collection)))

    def test_photo_to_new_item_and_back_out(self):
        app = self.app
        collection = app.send({"cmd": "capture"})["collection"]
        tree = app.tree()
        thumbs = find(tree, lambda n: n["represents"].startswith("photo picker thumbnail ")
                      and not n["represents"].endswith(" picture"))
        self.assertEqual(len(thumbs), 3, "the note is not offered")
        self.assertTrue(represents(tree, "photo picker cancel"))
        self.assertTrue(wait_for(app, lambda: represents(app.tree(), "photo picker thumbnail 3 picture")))
        shot(app, "capture-picker")

        # The newest photo comes first.
        first, = represents(app.tree(), "photo picker thumbnail 1")
        app.tap(*centre(first))
        self.assertTrue(wait_for(app, lambda: represents(app.tree(), "outliner photo")))
        self.assertFalse(represents(app.tree(), "photo picker"))
        photo, = represents(app.tree(), "outliner photo")
        x, y, w, h = photo["bounds"]
        self.assertAlmostEqual(w, 700, delta=1)
        self.assertAlmostEqual(h, 525, delta=1)
        # The device's back key does nothing here: the app keeps it, the outliner stays.
        self.assertTrue(app.key("back")["defaultPrevented"])
        app.frames(2)
        self.assertTrue(represents(app.tree(), "outliner photo"))
        # No second capture while the outliner is open.
        self.assertFalse(app.send({"cmd": "capture", "collection": collection}, check=False)["ok"])

        # A stroke out along a line and back closes with nothing inside: refused on screen,
        # nothing stored, and the parent draws again.
        cx, cy, r = x + w / 2, y + h / 2, 0.2 * w
        line = [(cx + 10 * i, cy) for i in range(12)] + [(cx + 10 * i, cy + 0.5) for i in range(11, -1, -1)]
        app.log()
        app.press(*line[0])
        app.frames(1)
        for p in line[1:]:
            app.move(*p)
            app.frames(1)
        app.release(*line[-1])
        app.frames(2)
        tree = app.tree()
        self.assertFalse(represents(tree, "outliner cut-out"))
        message = find(tree, lambda n: n["represents"].startswith("dialog message That outline holds almost nothing"))
        self.assertEqual(len(message), 1, "the refusal is said on screen")
        self.assertTrue(message[0]["drawn"])
        self.assertTrue(any(l.startswith("Outline encloses almost nothing") for l in app.log()))
        shot(app, "capture-empty-outline")
        app.tap(*centre(represents(tree, "dialog ok")[0]))
        app.frames(2)
        tree = app.tree()
        self.assertFalse(find(tree, lambda n: n["id"] == "ConfirmDialog"))
        self.assertTrue(represents(tree, "outliner photo")[0]["drawn"], "back to drawing")
        self.assertFalse(represents(tree, "outliner ok, keep the cut-out")[0]["drawn"])
        self.assertNotIn('<item id="1"/>', self.manifest() if os.path.exists(
            os.path.join(self.data, "collections", "collections.xml")) else "")

        # Round the ball (its centre at 320, 240 of 640 x 480) with one finger.
        points = [(cx + r * math.cos(a * math.pi / 36), cy + r * math.sin(a * math.pi / 36)) for a in range(76)]
        app.press(*points[0])
        app.frames(1)
        for i, p in enumerate(points[1:60]):
            app.move(*p)
            app.frames(1)
        shot(app, "capture-drawing")
        self.assertFalse(represents(app.tree(), "outliner cut-out"))
        for p in points[60:]:
            app.move(*p)
            app.frames(1)
        app.release(*points[-1])
        app.frames(2)
        cut, = represents(app.tree(), "outliner cut-out")
        self.assertTrue(cut["drawn"])
        self.assertAlmostEqual(cut["bounds"][2], 680, delta=1)
        shot(app, "capture-cutout")
        self.assertIn("click", [s["name"] for s in app.sounds()])

        ok, = represents(app.tree(), "outliner ok, keep the cut-out")
        self.assertTrue(ok["drawn"])
        app.tap(*centre(ok))
        app.frames(5)
        self.assertFalse(find(app.tree(), lambda n: n["id"] == "ImageOutliner"))
        self.assertEqual(app.state()["screen"], "menu")
        self.assertIn('<collection id="%s">' % collection, self.manifest())
        self.assertIn('<item id="1"/>', self.manifest())
        self.assertEqual(self.files(collection), ["1.jxr"])
        with open(os.path.join(self.data, "collections", collection, "1.jxr"), "rb") as f:
            self.assertEqual(f.read(3), b"II\xbc")

        # Cancelling the picker on the same collection changes nothing.
        before = self.manifest()
        app.log()
        app.send({"cmd": "capture", "collection": collection})
        app.frames(2)
        cancel, = represents(app.tree(), "photo picker cancel")
        app.tap(*centre(cancel))
        app.frames(3)
        self.assertFalse(represents(app.tree(), "photo picker"))
        self.assertFalse(find(app.tree(), lambda n: n["id"] == "WaitSpinner"))
        self.assertIn("No image selected", app.log())
        self.assertEqual(self.manifest(), before)
        self.assertEqual(self.files(collection), ["1.jxr"])

        # A file that is no picture, dropped onto the picker: no picture, and the reason logged.
        letter = os.path.join(self.photos, "letter.jpg")
        with open(letter, "w") as f:
            f.write("Dear grandma, ...")
        app.send({"cmd": "capture", "collection": collection})
        app.frames(2)
        app.send({"cmd": "drop", "path": letter})
        self.assertTrue(wait_for(app, lambda: not represents(app.tree(), "photo picker")))
        app.frames(10)
        lines = app.log()
        self.assertTrue(any(l.startswith("Error decoding photo: ") for l in lines), lines)
        self.assertIn("No image selected", lines)
        self.assertFalse(find(app.tree(), lambda n: n["id"] == "ImageOutliner"))
        self.assertEqual(self.manifest(), before)
        self.assertEqual(app.state()["screen"], "menu")

        # Built-in collections take no items; a running capture takes no second one.
        bad = app.send({"cmd": "capture", "collection": "animals"}, check=False)
        self.assertFalse(bad["ok"])


if __name__ == "__main__":
    BINARY = binary_from_argv()
    unittest.main(argv=sys.argv[:1])
