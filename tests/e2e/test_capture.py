# SPDX-License-Identifier: GPL-3.0-or-later
"""A parent adds an item from a photo: the photo picker opens over a folder of photos made
here, a photo is picked, an outline is drawn round its subject, the cut-out is accepted, and
the collection's manifest lists the new item with its picture file. Cancelling the picker, or
dropping a file that is no picture, changes nothing."""
import functools
import math
import os
import shutil
import subprocess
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


# The folder walk, the thumbnails, the photo read and its decode are background work that
# every stepped frame waits for: what they bring shows within a few frames of clock time.
wait_for = functools.partial(kiwabi_driver.wait_for, seconds=1, step=3)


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
        # The folder is read on a worker: the grid fills in as it finds photos.
        self.assertTrue(wait_for(app, lambda: represents(app.tree(), "photo picker thumbnail 3 picture")))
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

        # A file that is no picture, dropped onto the picker: the picker says so and stays.
        letter = os.path.join(self.photos, "letter.jpg")
        with open(letter, "w") as f:
            f.write("Dear grandma, ...")
        app.send({"cmd": "capture", "collection": collection})
        app.frames(2)
        app.send({"cmd": "drop", "path": letter})
        self.assertTrue(wait_for(app, lambda: represents(app.tree(), "photo picker message")))
        self.assertTrue(represents(app.tree(), "photo picker"))
        lines = app.log()
        self.assertTrue(any(l.startswith("Photo refused: ") for l in lines), lines)
        cancel, = represents(app.tree(), "photo picker cancel")
        app.tap(*centre(cancel))
        app.frames(3)
        self.assertIn("No image selected", app.log())
        self.assertFalse(find(app.tree(), lambda n: n["id"] == "ImageOutliner"))
        self.assertEqual(self.manifest(), before)
        self.assertEqual(app.state()["screen"], "menu")

        # Built-in collections take no items; a running capture takes no second one.
        bad = app.send({"cmd": "capture", "collection": "animals"}, check=False)
        self.assertFalse(bad["ok"])


def tool(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


class PhotoTreeTest(unittest.TestCase):
    """Photos where a parent has them: in nested folders, off a phone (HEIC with its EXIF
    orientation), downloaded (WebP), from a 108-megapixel camera (12000 x 9000), next to
    files that are no photos and a link that loops."""

    def setUp(self):
        self.photos = tempfile.mkdtemp(prefix="kiwabi-tree-")
        self.data = tempfile.mkdtemp(prefix="kiwabi-tree-data-")
        root = self.photos
        for d in ("2024/06", "phone", "downloads", "big"):
            os.makedirs(os.path.join(root, d))
        self.ages = {}

        def put(rel, age):
            path = os.path.join(root, rel)
            t = 2_000_000 - age * 60
            os.utime(path, (t, t))
            return path

        Image.new("RGB", (320, 240), (200, 60, 60)).save(os.path.join(root, "old.jpg"))
        put("old.jpg", 50)
        Image.new("RGB", (320, 240), (60, 160, 60)).save(os.path.join(root, "2024", "june.png"))
        put("2024/june.png", 40)
        Image.new("RGB", (320, 240), (60, 60, 160)).save(os.path.join(root, "2024", "06", "a.jpg"))
        put("2024/06/a.jpg", 30)
        # Off a phone: 64 x 48 stored on its side, left half red, with EXIF orientation 6
        # (turn a quarter clockwise): upright it is 48 x 64 with red at the top.
        side = Image.new("RGB", (64, 48), (30, 30, 220))
        side.paste((230, 20, 20), (0, 0, 32, 48))
        exif = Image.Exif()
        exif[0x0112] = 6
        src = os.path.join(self.data, "phone-src.jpg")
        side.save(src, exif=exif.tobytes(), quality=95)
        tool("heif-enc", "-q", "90", "-o", os.path.join(root, "phone", "IMG_0001.HEIC"), src)
        put("phone/IMG_0001.HEIC", 5)
        # Downloaded: a WebP picture, a yellow disc on green.
        web = Image.new("RGB", (400, 300), (40, 150, 60))
        ImageDraw.Draw(web).ellipse((100, 50, 300, 250), fill=(250, 220, 40))
        png = os.path.join(self.data, "web.png")
        web.save(png)
        tool("cwebp", "-q", "80", png, "-o", os.path.join(root, "downloads", "sunflower.webp"))
        put("downloads/sunflower.webp", 10)
        # A 108-megapixel camera's photo (grey, to keep the test's memory small).
        big = Image.new("L", (12000, 9000), 90)
        ImageDraw.Draw(big).ellipse((3000, 1500, 9000, 7500), fill=220)
        big.save(os.path.join(root, "big", "huge.jpg"), quality=60)
        del big
        put("big/huge.jpg", 20)
        # Files that are no photos, and a link back up the tree.
        open(os.path.join(root, "2024", "empty.jpg"), "w").close()
        with open(os.path.join(root, "2024", "letter.jpg"), "w") as f:
            f.write("Dear grandma")
        os.mkfifo(os.path.join(root, "2024", "pipe.jpg"))
        os.symlink("..", os.path.join(root, "2024", "06", "up"))
        self.app = Kiwabi(BINARY, data_dir=self.data, extra_args=["--photos", self.photos])
        self.app.frames(30)

    def tearDown(self):
        self.app.close()
        shutil.rmtree(self.photos, ignore_errors=True)
        shutil.rmtree(self.data, ignore_errors=True)

    def thumbs(self, tree):
        return find(tree, lambda n: n["represents"].startswith("photo picker thumbnail ")
                    and not n["represents"].endswith(" picture"))

    def open_picker(self):
        app = self.app
        app.log()
        app.send({"cmd": "capture", "collection": self.collection})
        lines = []
        self.assertTrue(wait_for(app, lambda: lines.extend(app.log()) or
                                 any(l.startswith("Photo picker: ") for l in lines)))

    def pick_in_folder(self, folder, shot_name):
        """Opens the folder's grid from Folders and picks its first photo; the outliner's photo."""
        app = self.app
        self.open_picker()
        tab, = represents(app.tree(), "photo picker folders")
        app.tap(*centre(tab))
        app.frames(2)
        album, = represents(app.tree(), "photo picker folder " + folder)
        app.tap(*centre(album))
        self.assertTrue(wait_for(app, lambda: represents(app.tree(), "photo picker thumbnail 1 picture")))
        self.assertEqual(len(self.thumbs(app.tree())), 1)
        first, = represents(app.tree(), "photo picker thumbnail 1")
        app.tap(*centre(first))
        self.assertTrue(wait_for(app, lambda: represents(app.tree(), "outliner photo")), app.log())
        app.frames(2)
        shot(app, shot_name)
        photo, = represents(app.tree(), "outliner photo")
        return photo

    def back_from_outliner(self):
        app = self.app
        back, = represents(app.tree(), "outliner back to the collection")
        app.tap(*centre(back))
        app.frames(5)
        self.assertFalse(find(app.tree(), lambda n: n["id"] == "ImageOutliner"))

    def test_every_photo_of_the_tree_in_every_format(self):
        app = self.app
        app.log()
        self.collection = app.send({"cmd": "capture"})["collection"]
        lines = []
        self.assertTrue(wait_for(app, lambda: lines.extend(app.log()) or
                                 any(l.startswith("Photo picker: ") for l in lines)))
        # All photos: the six photos of the tree, newest first; the rest passed by, each with why.
        tree = app.tree()
        self.assertEqual(len(self.thumbs(tree)), 6)
        self.assertTrue(represents(tree, "photo picker all photos selected"))
        self.assertTrue(wait_for(app, lambda: all(represents(app.tree(), "photo picker thumbnail %d picture" % i)
                                                  for i in range(1, 7))))
        shot(app, "picker-all-photos")
        log = "\n".join(lines)
        for name, why in (("empty.jpg", "empty file"), ("letter.jpg", "not an image"),
                          ("pipe.jpg", "not a regular file"), ("up", "link loop")):
            self.assertIn("Photo skipped (%s" % why, log)
            self.assertTrue(any(l.startswith("Photo skipped (" + why) and l.endswith(name) for l in lines),
                            (name, lines))

        # Folders: each folder with its count, the one with the newest photo first.
        tab, = represents(app.tree(), "photo picker folders")
        app.tap(*centre(tab))
        self.assertTrue(wait_for(app, lambda: represents(app.tree(), "photo picker folder phone picture")))
        tree = app.tree()
        albums = find(tree, lambda n: n["represents"].startswith("photo picker folder ")
                      and n["represents"].count(" ") == 3)
        names = [a["represents"][len("photo picker folder "):] for a in sorted(albums, key=lambda a: (
            a["bounds"][1], a["bounds"][0]))]
        base = os.path.basename(self.photos)
        self.assertEqual(names, ["phone", "downloads", "big", "2024/06", "2024", base])
        self.assertTrue(represents(tree, "photo picker folder 2024/06 count"))
        wait_for(app, lambda: represents(app.tree(), "photo picker folder %s picture" % base))
        shot(app, "picker-folders")

        # A folder's grid: its own photo only; the back key leads back to the folders.
        album, = represents(app.tree(), "photo picker folder 2024")
        app.tap(*centre(album))
        self.assertTrue(wait_for(app, lambda: represents(app.tree(), "photo picker thumbnail 1 picture")))
        self.assertEqual(len(self.thumbs(app.tree())), 1)
        shot(app, "picker-folder-grid")
        app.key("back")
        app.frames(2)
        self.assertTrue(represents(app.tree(), "photo picker folder phone"))
        cancel, = represents(app.tree(), "photo picker cancel")
        app.tap(*centre(cancel))
        app.frames(3)

        # HEIC off a phone, turned upright by its EXIF record: portrait, red at the top.
        photo = self.pick_in_folder("phone", "outliner-heic")
        x, y, w, h = photo["bounds"]
        self.assertAlmostEqual(h, 700, delta=1)
        self.assertAlmostEqual(w, 525, delta=1)
        if SHOTS:
            im = Image.open(os.path.join(SHOTS, "outliner-heic.png")).convert("RGB")
            sx = im.size[0] / 768.0
            top = im.getpixel((int((x + w / 2) * sx), int((y + h * 0.2) * sx)))
            bottom = im.getpixel((int((x + w / 2) * sx), int((y + h * 0.8) * sx)))
            self.assertGreater(top[0], 150, top)
            self.assertGreater(bottom[2], 150, bottom)
        self.back_from_outliner()

        # WebP from the downloads.
        photo = self.pick_in_folder("downloads", "outliner-webp")
        self.assertAlmostEqual(photo["bounds"][2], 700, delta=1)
        self.assertAlmostEqual(photo["bounds"][3], 525, delta=1)
        self.back_from_outliner()

        # 12000 x 9000 JPEG: decoded at the size the outliner works at, not refused.
        photo = self.pick_in_folder("big", "outliner-large-jpeg")
        self.assertAlmostEqual(photo["bounds"][2], 700, delta=1)
        self.assertAlmostEqual(photo["bounds"][3], 525, delta=1)
        self.assertFalse(any("too large" in l.lower() for l in app.log()))
        self.back_from_outliner()


if __name__ == "__main__":
    BINARY = binary_from_argv()
    unittest.main(argv=sys.argv[:1])
