# SPDX-License-Identifier: GPL-3.0-or-later
"""A parent takes the photo with the computer's camera, a GStreamer test pipeline standing in
for it: the picker's first tile is the camera, its live picture is mirrored, the shot is cut
out in the outliner and saved as an item. Back and cancel return to the picker; a missing,
busy, frozen or vanished camera each says so; without a camera there is no tile; two cameras
can be switched."""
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

from PIL import Image  # noqa: E402

BINARY = None
SHOTS = os.environ.get("KIWABI_SHOTS")
# Colour bars: white at the left of the camera's own picture, blue at its right.
BARS = "videotestsrc pattern=smpte ! video/x-raw,width=640,height=480"

wait_for = functools.partial(kiwabi_driver.wait_for, seconds=20, step=3)


def represents(tree, text):
    return find(tree, lambda n: n.get("represents") == text)


def drawn(app, text):
    return [n for n in represents(app.tree(), text) if n["drawn"]]


class CameraTest(unittest.TestCase):
    def setUp(self):
        self.photos = tempfile.mkdtemp(prefix="kiwabi-photos-")
        self.data = tempfile.mkdtemp(prefix="kiwabi-camera-")
        self.tmp = tempfile.mkdtemp(prefix="kiwabi-camera-shots-")
        Image.new("RGB", (320, 240), (200, 60, 60)).save(os.path.join(self.photos, "red.png"))
        self.app = None

    def tearDown(self):
        if self.app:
            self.app.close()
        for d in (self.photos, self.data, self.tmp):
            shutil.rmtree(d, ignore_errors=True)

    def start(self, *pipelines):
        args = ["--photos", self.photos]
        for p in pipelines:
            args += ["--camera-pipeline", p]
        self.app = Kiwabi(BINARY, data_dir=self.data, extra_args=args)
        self.app.frames(30)
        return self.app

    def open_picker(self, app):
        collection = app.send({"cmd": "capture"})["collection"]
        self.assertTrue(wait_for(app, lambda: represents(app.tree(), "photo picker thumbnail 1 picture")))
        return collection

    def open_camera(self, app):
        app.log()
        app.tap(*centre(represents(app.tree(), "photo picker camera")[0]))
        self.assertTrue(wait_for(app, lambda: drawn(app, "camera live picture")
                                 and not drawn(app, "camera starting")))

    def screen(self, app, name):
        path = os.path.join(SHOTS or self.tmp, name + ".png")
        if SHOTS:
            os.makedirs(SHOTS, exist_ok=True)
        app.shot(path)
        return Image.open(path).convert("RGB")

    def manifest(self):
        with open(os.path.join(self.data, "collections", "collections.xml")) as f:
            return f.read()

    def test_shot_cut_out_and_saved(self):
        app = self.start(BARS)
        collection = self.open_picker(app)
        tree = app.tree()
        camera, = represents(tree, "photo picker camera")
        photo, = represents(tree, "photo picker thumbnail 1")
        self.assertLess(camera["bounds"][0], photo["bounds"][0], "the camera is the first tile")
        self.assertEqual(camera["bounds"][1], photo["bounds"][1])
        self.screen(app, "camera-picker")

        self.open_camera(app)
        self.assertFalse(drawn(app, "photo picker cancel"), "the picker is not drawn under the live picture")
        self.assertIn("Camera: Camera 1 (%s)" % BARS, app.log())
        live, = drawn(app, "camera live picture")
        x, y, w, h = live["bounds"]
        self.assertAlmostEqual(w, 768, delta=1)
        self.assertAlmostEqual(h, 576, delta=1)
        picture = self.screen(app, "camera-live")
        # Mirrored: the bars' blue end is at the left, their white end at the right.
        left = picture.getpixel((int(x + w * 0.03), int(y + h * 0.3)))
        right = picture.getpixel((int(x + w * 0.97), int(y + h * 0.3)))
        self.assertTrue(left[2] > 150 and left[0] < 80 and left[1] < 80, left)
        self.assertTrue(min(right) > 150, right)
        # The preview moves on with the camera.
        self.assertTrue(drawn(app, "camera shutter"))
        self.assertTrue(drawn(app, "camera countdown off"))
        self.assertFalse(represents(app.tree(), "camera switch"), "one camera: no switch")

        app.tap(*centre(drawn(app, "camera shutter")[0]))
        self.assertTrue(wait_for(app, lambda: represents(app.tree(), "outliner photo")))
        lines = app.log()
        self.assertIn("Camera: photo taken, 640 x 480", lines)
        self.assertTrue(any(l.startswith("Camera: closed after ") for l in lines), "closed at once")
        self.assertFalse(represents(app.tree(), "camera view"))
        self.assertFalse(represents(app.tree(), "photo picker"))
        photo, = represents(app.tree(), "outliner photo")
        x, y, w, h = photo["bounds"]
        self.assertAlmostEqual(w, 700, delta=1)
        self.assertAlmostEqual(h, 525, delta=1)
        picture = self.screen(app, "camera-outliner")
        # The shot is the picture as it was seen.
        left = picture.getpixel((int(x + w * 0.03), int(y + h * 0.3)))
        self.assertTrue(left[2] > 150 and left[0] < 80 and left[1] < 80, left)

        # Round the middle of the shot, closed where it began; then kept.
        cx, cy, r = x + w / 2, y + h / 2, 0.3 * h
        points = [(cx + r * math.cos(a * math.pi / 36), cy + r * math.sin(a * math.pi / 36)) for a in range(76)]
        app.press(*points[0])
        app.frames(1)
        for p in points[1:]:
            app.move(*p)
            app.frames(1)
        app.release(*points[-1])
        app.frames(2)
        self.assertTrue(drawn(app, "outliner cut-out"))
        self.screen(app, "camera-cutout")
        app.tap(*centre(drawn(app, "outliner ok, keep the cut-out")[0]))
        app.frames(5)
        self.assertFalse(find(app.tree(), lambda n: n["id"] == "ImageOutliner"))
        self.assertIn('<collection id="%s">' % collection, self.manifest())
        self.assertIn('<item id="1"/>', self.manifest())
        with open(os.path.join(self.data, "collections", collection, "1.jxr"), "rb") as f:
            self.assertEqual(f.read(3), b"II\xbc")

    def test_back_cancel_and_countdown(self):
        app = self.start("videotestsrc pattern=ball ! video/x-raw,width=1280,height=720")
        self.open_picker(app)
        # The back key and cancel each close the camera and show the picker again.
        for way in ("back", "cancel"):
            with self.subTest(way=way):
                self.open_camera(app)
                if way == "back":
                    self.assertTrue(app.key("back")["defaultPrevented"])
                else:
                    app.tap(*centre(drawn(app, "camera cancel")[0]))
                app.frames(3)
                self.assertFalse(represents(app.tree(), "camera view"))
                self.assertTrue(drawn(app, "photo picker camera"))
                self.assertTrue(any(l.startswith("Camera: closed after ") for l in app.log()))

        self.open_camera(app)
        app.tap(*centre(drawn(app, "camera countdown off")[0]))
        app.frames(2)
        self.assertTrue(drawn(app, "camera countdown on"))
        app.tap(*centre(drawn(app, "camera shutter")[0]))
        app.frames(2)
        self.assertTrue(drawn(app, "camera countdown 3"))
        self.screen(app, "camera-countdown")
        app.frames(60)
        self.assertTrue(drawn(app, "camera countdown 2"))
        self.assertFalse(represents(app.tree(), "outliner photo"), "no shot before the count ends")
        self.assertTrue(wait_for(app, lambda: represents(app.tree(), "outliner photo")))
        self.assertIn("Camera: photo taken, 1280 x 720", app.log())
        photo, = represents(app.tree(), "outliner photo")
        self.assertAlmostEqual(photo["bounds"][2], 700, delta=1)
        self.assertAlmostEqual(photo["bounds"][3], 393.75, delta=1)

    def test_a_camera_that_cannot_be_used_says_so(self):
        cases = [
            ("missing", "v4l2src device=/dev/kiwabi-no-such-camera", "No camera was found."),
            ("busy", "videotestsrc ! video/x-raw,format=NV12 ! capsfilter caps=video/x-raw,format=I420",
             "The camera could not be started."),
            ("frozen", "videotestsrc num-buffers=5", "The camera sends no picture."),
            ("frozen", "videotestsrc is-live=true ! identity drop-probability=1", "The camera sends no picture."),
            ("vanished", "videotestsrc ! identity error-after=20", "The camera stopped working."),
        ]
        for kind, pipeline, text in cases:
            with self.subTest(pipeline=pipeline):
                app = self.start(pipeline)
                self.open_picker(app)
                app.log()
                app.tap(*centre(represents(app.tree(), "photo picker camera")[0]))
                self.assertTrue(wait_for(app, lambda: find(
                    app.tree(), lambda n: n["represents"].startswith("dialog message " + text))))
                lines = app.log()
                self.assertTrue(any(l.startswith("Camera failed (%s): " % kind) for l in lines), lines)
                self.assertTrue(any(l.startswith("Camera: closed after ") for l in lines), "closed")
                if kind == "frozen":
                    self.screen(app, "camera-frozen")
                if kind == "busy":
                    # The back key takes the message away with the view.
                    self.assertTrue(app.key("back")["defaultPrevented"])
                else:
                    app.tap(*centre(represents(app.tree(), "dialog ok")[0]))
                app.frames(3)
                self.assertFalse(find(app.tree(), lambda n: n["id"] == "ConfirmDialog"))
                self.assertFalse(represents(app.tree(), "camera view"))
                self.assertTrue(drawn(app, "photo picker camera"), "back to the picker")
                app.close()
                self.app = None

    def test_no_camera_no_tile(self):
        app = self.start()
        self.open_picker(app)
        tree = app.tree()
        self.assertFalse(represents(tree, "photo picker camera"))
        photo, = represents(tree, "photo picker thumbnail 1")
        self.assertEqual(photo["bounds"][:2], [24, 132], "the first photo is the first tile")

    def test_two_cameras_switch(self):
        app = self.start(BARS, "videotestsrc pattern=solid-color foreground-color=0xff20c040")
        self.open_picker(app)
        self.open_camera(app)
        switch, = drawn(app, "camera switch")
        live, = drawn(app, "camera live picture")
        x, y, w, h = live["bounds"]
        before = self.screen(app, "camera-first").getpixel((int(x + w / 2), int(y + h / 2)))
        app.tap(*centre(switch))
        self.assertTrue(wait_for(app, lambda: any(l.startswith("Camera: Camera 2 ") for l in app.log())))
        self.assertTrue(wait_for(app, lambda: drawn(app, "camera live picture")
                                 and not drawn(app, "camera starting")))
        live, = drawn(app, "camera live picture")
        x, y, w, h = live["bounds"]
        after = self.screen(app, "camera-second").getpixel((int(x + w / 2), int(y + h / 2)))
        self.assertNotEqual(before, after)
        self.assertTrue(after[1] > 150 and after[0] < 80 and after[2] < 100, after)


if __name__ == "__main__":
    BINARY = binary_from_argv()
    unittest.main(argv=[sys.argv[0]])
