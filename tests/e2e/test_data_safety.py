# SPDX-License-Identifier: GPL-3.0-or-later
"""Start-up with things in place of the settings store or the collection manifest that are
not files (a FIFO, a link to /dev/zero): the app refuses them at once, keeps them aside and
reaches the main menu as on a first run. A disk that fills up while a parent adds a picture:
the picture is not shown as saved, nothing is left behind, the parent is told on screen and
can try again once there is room."""
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from kiwabi_driver import Kiwabi, binary_from_argv, centre, find, ring, wait_for  # noqa: E402

from PIL import Image, ImageDraw  # noqa: E402

BINARY = None

STORE = "KiwabiSettings.store"
MANIFEST = os.path.join("collections", "collections.xml")


def fifo(path):
    os.mkfifo(path)


def zero(path):
    os.symlink("/dev/zero", path)


class DataSafetyTest(unittest.TestCase):
    def test_files_that_are_not_files_are_refused_and_the_menu_comes(self):
        for where in (STORE, MANIFEST):
            for make in (fifo, zero):
                with self.subTest(where=where, kind=make.__name__), tempfile.TemporaryDirectory() as data:
                    os.makedirs(os.path.join(data, "collections"))
                    make(os.path.join(data, where))
                    app = Kiwabi(BINARY, data_dir=data)
                    # A start-up that waits on the FIFO or reads /dev/zero for ever never
                    # answers: the watchdog ends it and the test fails below.
                    watchdog = threading.Timer(60, app.proc.kill)
                    watchdog.start()
                    try:
                        with app:
                            # A second of frames is enough to reach the menu.
                            for _ in range(60):
                                if app.state()["screen"] == "menu":
                                    break
                                app.frames(1)
                            self.assertEqual(app.state()["screen"], "menu")
                            lines = "\n".join(app.log())
                            self.assertIn("not a regular file", lines)
                            self.assertEqual(app.quit(), 0)
                    finally:
                        watchdog.cancel()
                    # The thing found there is kept aside; only a real file may take its place.
                    self.assertTrue(os.path.lexists(os.path.join(data, where + ".corrupt-1")))
                    path = os.path.join(data, where)
                    self.assertTrue(not os.path.lexists(path) or os.path.isfile(path) and not os.path.islink(path))

    def test_a_damaged_store_is_reported_once_everywhere(self):
        # One log: the report reaches standard error and the automation's log once each.
        with tempfile.TemporaryDirectory() as data:
            with open(os.path.join(data, STORE), "w") as f:
                f.write("{ not a store")
            with Kiwabi(BINARY, data_dir=data) as app:
                self.assertTrue(wait_for(app, lambda: app.state()["screen"] == "menu"))
                lines = "\n".join(app.log())
                self.assertEqual(app.quit(), 0)
                self.assertEqual(lines.count("Couldn't parse store file"), 1, lines)
                self.assertEqual(app.errors().count("Couldn't parse store file"), 1, app.errors())
            self.assertTrue(os.path.isfile(os.path.join(data, STORE + ".corrupt-1")))


def represents(tree, text):
    return [n for n in find(tree, lambda n: n["represents"] == text) if n["drawn"]]


def free_bytes(path):
    st = os.statvfs(path)
    return st.f_bavail * st.f_frsize


class FullDiskTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="kiwabi-full-")
        self.disk = os.path.join(self.tmp, "disk")
        os.makedirs(self.disk)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=4m", "tmpfs", self.disk],
                                 capture_output=True, text=True)
        if mounted.returncode != 0:
            shutil.rmtree(self.tmp, ignore_errors=True)
            self.skipTest("cannot mount a small tmpfs here: " + (mounted.stderr.strip() or "mount failed"))
        self.data = os.path.join(self.disk, "data")
        self.photos = os.path.join(self.tmp, "photos")
        os.makedirs(self.photos)
        im = Image.new("RGB", (640, 480), (40, 90, 200))
        ImageDraw.Draw(im).ellipse((220, 140, 420, 340), fill=(250, 210, 40))
        im.save(os.path.join(self.photos, "ball.png"))
        self.filler = os.path.join(self.disk, "filler")
        # The message is checked in English, whatever the machine's language.
        self.language = os.environ.get("LANGUAGE")
        os.environ["LANGUAGE"] = os.environ.get("KIWABI_TEST_LANGUAGE", "en")

    def tearDown(self):
        if self.language is None:
            os.environ.pop("LANGUAGE", None)
        else:
            os.environ["LANGUAGE"] = self.language
        subprocess.run(["umount", "-l", self.disk], capture_output=True)
        shutil.rmtree(self.tmp, ignore_errors=True)

    def manifest(self):
        with open(os.path.join(self.data, "collections", "collections.xml")) as f:
            return f.read()

    def leave_free(self, nbytes):
        if os.path.exists(self.filler):
            os.remove(self.filler)
        with open(self.filler, "wb") as f:
            f.write(b"x" * (free_bytes(self.disk) - nbytes))
        self.assertEqual(free_bytes(self.disk), nbytes)

    def cut_out(self, app, collection=None):
        """A capture: the photo from the picker and an outline round the ball; the outliner
        then shows its cut-out and OK."""
        app.send({"cmd": "capture", "collection": collection} if collection else {"cmd": "capture"})
        self.assertTrue(wait_for(app, lambda: represents(app.tree(), "photo picker thumbnail 1")))
        app.tap(*centre(represents(app.tree(), "photo picker thumbnail 1")[0]))
        self.assertTrue(wait_for(app, lambda: represents(app.tree(), "outliner photo")))
        app.stroke(ring(represents(app.tree(), "outliner photo")[0]["bounds"], 0.2))
        ok, = represents(app.tree(), "outliner ok, keep the cut-out")
        return ok

    def test_a_picture_the_full_disk_cannot_list_is_undone_and_the_parent_is_told(self):
        with Kiwabi(BINARY, data_dir=self.data, extra_args=["--photos", self.photos]) as app:
            self.assertTrue(wait_for(app, lambda: app.state()["screen"] == "menu"))
            ok = self.cut_out(app)
            app.tap(*centre(ok))
            self.assertTrue(wait_for(app, lambda: app.state()["screen"] == "menu"))
            collection = [c for c in os.listdir(os.path.join(self.data, "collections"))
                          if os.path.isfile(os.path.join(self.data, "collections", c, "1.jxr"))][0]
            folder = os.path.join(self.data, "collections", collection)
            picture = os.path.getsize(os.path.join(folder, "1.jxr"))
            before = self.manifest()

            # The same cut-out again, with room on the disk for its picture and no more.
            ok = self.cut_out(app, collection)
            self.leave_free((picture + 4095) // 4096 * 4096)
            app.log()
            app.tap(*centre(ok))
            app.frames(2)
            self.assertTrue(wait_for(app, lambda: represents(app.tree(), "dialog ok")))
            if os.environ.get("KIWABI_SHOTS"):
                os.makedirs(os.environ["KIWABI_SHOTS"], exist_ok=True)
                app.shot(os.path.join(os.environ["KIWABI_SHOTS"], "full-disk-message.png"))
                app.frames(1)
            text = os.environ.get("KIWABI_TEST_MESSAGE", "Not enough space to save this picture")
            panel = represents(app.tree(), "dialog message " + text)
            self.assertEqual(len(panel), 1, "the message says what happened")
            lines = "\n".join(app.log())
            self.assertRegex(lines, "Error writing collection manifest: .*No space left on device")
            # Not saved, and not shown as saved: no item, no file nothing reaches, the old
            # manifest, and the outliner still there with its cut-out.
            self.assertEqual(sorted(os.listdir(folder)), ["1.jxr"])
            self.assertEqual(self.manifest(), before)
            self.assertTrue(represents(app.tree(), "outliner cut-out"))

            # Room again: the message goes with its button and OK saves the same cut-out.
            os.remove(self.filler)
            app.tap(*centre(represents(app.tree(), "dialog ok")[0]))
            app.frames(2)
            self.assertFalse(represents(app.tree(), "dialog ok"))
            app.tap(*centre(represents(app.tree(), "outliner ok, keep the cut-out")[0]))
            self.assertTrue(wait_for(app, lambda: app.state()["screen"] == "menu"))
            self.assertEqual(sorted(os.listdir(folder)), ["1.jxr", "2.jxr"])
            self.assertEqual(app.quit(), 0)
        with Kiwabi(BINARY, data_dir=self.data, extra_args=["--photos", self.photos]) as app:
            self.assertTrue(wait_for(app, lambda: app.state()["screen"] == "menu"))
            self.assertIn('<item id="1"/>', self.manifest())
            self.assertIn('<item id="2"/>', self.manifest())
            self.assertEqual(sorted(os.listdir(folder)), ["1.jxr", "2.jxr"])
            self.assertEqual(app.quit(), 0)


if __name__ == "__main__":
    BINARY = binary_from_argv()
    unittest.main(argv=sys.argv[:1], verbosity=2)
