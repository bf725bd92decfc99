#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A parent's collection passed on as one .kiwabi file: written from the collection editor
and by `kiwabi --export`, opened from the command line into a fresh data folder, where it
is a new card with the same pictures and recordings, and plays in the memory game; hostile
files dropped on the window each refused with a message, the data folder as it was; an
import killed at any moment leaves the collection whole or not there at all."""
import hashlib
import io
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_memory  # noqa: E402
from kiwabi_driver import (GameTest, Kiwabi, SHOTS, binary_from_argv, centre, find, wait_for,  # noqa: E402
                           write_jxr, write_parent_collection)

BINARY = None


def snapshot(root):
    """Every file and folder under root with a digest of its bytes."""
    out = {}
    for folder, dirs, files in os.walk(root):
        for d in dirs:
            out[os.path.relpath(os.path.join(folder, d), root)] = "<folder>"
        for f in files:
            p = os.path.join(folder, f)
            with open(p, "rb") as fh:
                out[os.path.relpath(p, root)] = hashlib.sha256(fh.read()).hexdigest()
    return out


def files_of(folder):
    out = {}
    for name in os.listdir(folder):
        with open(os.path.join(folder, name), "rb") as f:
            out[name] = f.read()
    return out


def picture(path, k, noise=False):
    """A 512 x 512 picture with alpha, a disc of its own colour (random pixels with noise)."""
    from PIL import Image, ImageDraw
    if noise:
        rng = random.Random(k)
        img = Image.frombytes("RGBA", (512, 512), bytes(rng.getrandbits(8) for _ in range(512 * 512 * 4)))
    else:
        img = Image.new("RGBA", (512, 512), (0, 0, 0, 0))
        ImageDraw.Draw(img).ellipse((40, 40, 472, 472), fill=(60 * k % 256, 200, 255 - 50 * k % 256, 255))
    write_jxr(path, img)


def decoded(path, tmp):
    """The pixels of a JPEG XR file, through Debian's own decoder."""
    from PIL import Image
    out = os.path.join(tmp, "decoded-%s.tif" % hashlib.md5(path.encode()).hexdigest())
    subprocess.run(["JxrDecApp", "-i", path, "-o", out], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    return Image.open(out).tobytes()


def drawn(app, start):
    return [n for n in find(app.tree(), lambda n: n.get("represents", "").startswith(start)) if n.get("drawn")]


def dialog_text(app):
    shown = drawn(app, "dialog message ")
    return shown[0]["represents"][len("dialog message "):] if shown else None


def zip_bytes(members):
    """members: (name, bytes) or (name, bytes, unix mode, deflate)."""
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        for m in members:
            name, data = m[0], m[1]
            mode = m[2] if len(m) > 2 else 0o100644
            info = zipfile.ZipInfo(name, (2027, 1, 1, 0, 0, 0))
            info.external_attr = mode << 16
            info.create_system = 3
            info.compress_type = zipfile.ZIP_DEFLATED if len(m) > 3 and m[3] else zipfile.ZIP_STORED
            z.writestr(info, data)
    return buf.getvalue()


def manifest(items, fmt=1, name="Shared"):
    import json
    return json.dumps({"format": fmt, "name": name,
                       "items": [{"picture": "%d.jxr" % k} for k in range(1, items + 1)]}).encode()


class SharingTest(GameTest):
    BUTTON = "MemoryButton"
    PREFIX = "kiwabi-sharing-"
    play = test_memory.MemoryGameTest.play

    def drag(self, app, x, y0, y1, steps=8):
        app.press(x, y0)
        app.frames(1)
        for i in range(1, steps + 1):
            app.move(x, y0 + (y1 - y0) * i / steps)
            app.frames(1)
        app.release(x, y1)
        app.seconds(1.5)  # the content coasts and settles

    def export(self, data, collection, path):
        run = subprocess.run([BINARY, "--data-dir", data, "--export", collection, path], capture_output=True,
                             text=True, timeout=120, env=dict(os.environ, SDL_VIDEODRIVER="", DISPLAY=""))
        return run.returncode, run.stderr

    def test_round_trip_from_the_editor_and_the_command_line_into_a_fresh_folder(self):
        source = os.path.join(self.tmp, "source")
        write_parent_collection(source, ["bunny", "horse", "pig"], lambda path, k: picture(path, k))
        before = snapshot(os.path.join(source, "collections", "1"))

        # The command line, without a window: by number and by name, the same members.
        by_id = os.path.join(self.tmp, "by-id.kiwabi")
        code, err = self.export(source, "1", by_id)
        self.assertEqual(code, 0, err)
        code, err = self.export(source, "My collection 1", os.path.join(self.tmp, "by-name.kiwabi"))
        self.assertEqual(code, 0, err)
        code, err = self.export(source, "7", os.path.join(self.tmp, "none.kiwabi"))
        self.assertEqual(code, 1)
        self.assertIn("no collection", err)
        self.assertFalse(os.path.exists(os.path.join(self.tmp, "none.kiwabi")))
        with zipfile.ZipFile(by_id) as z:
            self.assertEqual(sorted(z.namelist()),
                             ["1.jxr", "1.ogg", "2.jxr", "2.ogg", "3.jxr", "3.ogg", "collection.json"])

        # The editor's export button, into --export-dir, and the message saying where.
        out = os.path.join(self.tmp, "exported")
        with Kiwabi(BINARY, data_dir=source, extra_args=["--export-dir", out]) as app:
            self.assertTrue(wait_for(app, lambda: self.menu_shown(app)))
            app.frames(60)
            app.tap(*centre(drawn(app, "settings for parents")[0]))
            self.assertTrue(wait_for(app, lambda: drawn(app, "settings card 1 ")), "no card of collection 1")
            # The seventh card is below the view: the grid is dragged up to it.
            for _ in range(3):
                x, y, w, h = drawn(app, "settings card 1 ")[0]["bounds"]
                if y + h <= 1000:
                    break
                self.drag(app, 384, 800, 300)
            app.tap(*centre(drawn(app, "settings card 1 ")[0]))
            self.assertTrue(wait_for(app, lambda: drawn(app, "editor export")), "no export button")
            app.tap(*centre(drawn(app, "editor export")[0]))
            self.assertTrue(wait_for(app, lambda: dialog_text(app)), "no message")
            written = os.path.join(out, "My collection 1.kiwabi")
            self.assertEqual(dialog_text(app), "Saved as My collection 1.kiwabi in " + out)
            self.shot(app, "sharing-export-message.png")
            self.assertTrue(os.path.isfile(written))
            app.tap(*centre(drawn(app, "dialog ok")[0]))
            app.frames(30)
            self.assertIsNone(dialog_text(app))
            self.assertEqual(app.quit(), 0)
        with zipfile.ZipFile(written) as a, zipfile.ZipFile(by_id) as b:
            self.assertEqual({n: a.read(n) for n in a.namelist()}, {n: b.read(n) for n in b.namelist()})
        self.assertEqual(snapshot(os.path.join(source, "collections", "1")), before,
                         "exporting changes nothing of the collection")

        # Opened from the command line into a fresh folder: a new card, in view.
        fresh = os.path.join(self.tmp, "fresh")
        with Kiwabi(BINARY, seed=9, data_dir=fresh, extra_args=[written]) as app:
            self.assertTrue(wait_for(app, lambda: drawn(app, "settings name 1 My collection 1")), "no new card")
            app.frames(30)
            card = drawn(app, "settings card 1 on")[0]
            x, y, w, h = card["bounds"]
            self.assertTrue(0 <= y and y + h <= 1024, "the new card is in view: %s" % card["bounds"])
            self.shot(app, "sharing-imported-card.png")
            self.assertTrue(any("Added collection 1" in line for line in app.log()))
            new = os.path.join(fresh, "collections", "1")
            old = os.path.join(source, "collections", "1")
            for k in (1, 2, 3):
                for f in ("%d.jxr" % k, "%d_user.ogg" % k):
                    with open(os.path.join(new, f), "rb") as a, open(os.path.join(old, f), "rb") as b:
                        self.assertEqual(a.read(), b.read(), f)
                self.assertEqual(decoded(os.path.join(new, "%d.jxr" % k), self.tmp),
                                 decoded(os.path.join(old, "%d.jxr" % k), self.tmp))
            self.assertEqual(sorted(os.listdir(new)), ["1.jxr", "1_user.ogg", "2.jxr", "2_user.ogg", "3.jxr",
                                                       "3_user.ogg"])
            # Back to the menu, and the memory game plays the new collection, saying its names.
            app.key("back")
            self.assertTrue(wait_for(app, lambda: self.menu_shown(app)))
            self.move_rotation_on(app, 6)
            before_index, after_index = self.play(app, 3, "sharing")
            self.assertEqual((before_index, after_index), (6, 0))
            self.assertEqual(app.quit(), 0)

        # A second time into the same folder: another new collection, its name with a suffix.
        with Kiwabi(BINARY, data_dir=fresh, extra_args=[written]) as app:
            self.assertTrue(wait_for(app, lambda: drawn(app, "settings name 2 My collection 1 (2)")))
            self.assertEqual(app.quit(), 0)

    def test_hostile_files_are_refused_with_a_message_and_change_nothing(self):
        data = os.path.join(self.tmp, "data")
        write_parent_collection(data, ["bunny"], lambda path, k: picture(path, k))
        with open(os.path.join(data, "collections", "1", "1.jxr"), "rb") as f:
            good_picture = f.read()
        good = zip_bytes([("collection.json", manifest(1)), ("1.jxr", good_picture)])
        not_ours = "This file is not a Kiwabi collection, or it is damaged"
        cases = [
            ("traversal", zip_bytes([("collection.json", manifest(1)), ("../../1.jxr", good_picture)]), not_ours),
            ("absolute", zip_bytes([("collection.json", manifest(1)), ("/tmp/1.jxr", good_picture)]), not_ours),
            ("symlink", zip_bytes([("collection.json", manifest(1)), ("1.jxr", b"/etc/passwd", 0o120777)]),
             not_ours),
            ("bomb", zip_bytes([("collection.json", manifest(1)), ("1.jxr", bytes(64 << 20), 0o100644, True)]),
             "This collection file is too large to open"),
            ("truncated", good[:len(good) * 2 // 3], not_ours),
            ("future", zip_bytes([("collection.json", manifest(1, fmt=2)), ("1.jxr", good_picture)]),
             "This collection was made by a newer Kiwabi. Update Kiwabi to open it."),
            ("picture", zip_bytes([("collection.json", manifest(1)), ("1.jxr", b"II\xbc\x01" + bytes(200))]),
             "A picture in this collection file cannot be opened"),
        ]
        files = {}
        for name, data_bytes, _ in cases:
            files[name] = os.path.join(self.tmp, name + ".kiwabi")
            with open(files[name], "wb") as f:
                f.write(data_bytes)
        with Kiwabi(BINARY, data_dir=data) as app:
            self.assertTrue(wait_for(app, lambda: self.menu_shown(app)))
            app.frames(30)
            before = snapshot(data)
            for name, _, message in cases:
                app.send({"cmd": "drop", "path": files[name]})
                self.assertTrue(wait_for(app, lambda: dialog_text(app)), "no message for " + name)
                self.assertEqual(dialog_text(app), message, name)
                if name == "bomb":
                    self.shot(app, "sharing-refused.png")
                self.assertTrue(any("Not adding the collection file" in line for line in app.log()), name)
                self.assertEqual(snapshot(data), before, name)
                app.tap(*centre(drawn(app, "dialog ok")[0]))
                app.frames(20)
                self.assertEqual(app.state()["screen"], "menu", name)
            self.assertEqual(app.quit(), 0)
        self.assertEqual(snapshot(data), before)

        # 20 collections already: the 21st is refused the same way, from the command line.
        full = os.path.join(self.tmp, "full")
        write_parent_collection(full, ["bunny"], lambda path, k: picture(path, k))
        xml = "<collections>"
        for c in range(1, 21):
            if c > 1:
                shutil.copytree(os.path.join(full, "collections", "1"), os.path.join(full, "collections", str(c)))
            xml += '<collection id="%d"><items><item id="1"/></items></collection>' % c
        with open(os.path.join(full, "collections", "collections.xml"), "w") as f:
            f.write(xml + "</collections>\n")
        with open(os.path.join(self.tmp, "good.kiwabi"), "wb") as f:
            f.write(good)
        with Kiwabi(BINARY, data_dir=full) as app:  # the first start writes its settings and folders
            self.assertTrue(wait_for(app, lambda: self.menu_shown(app)))
            self.assertEqual(app.quit(), 0)
        before = snapshot(full)
        with Kiwabi(BINARY, data_dir=full, extra_args=[os.path.join(self.tmp, "good.kiwabi")]) as app:
            self.assertTrue(wait_for(app, lambda: dialog_text(app)), "no message")
            self.assertEqual(dialog_text(app), "There are 20 collections already. Remove one to add this one.")
            self.assertEqual(snapshot(full), before)
            self.assertEqual(app.quit(), 0)

    def test_picked_from_the_settings_screen(self):
        source = os.path.join(self.tmp, "source")
        write_parent_collection(source, ["bunny", "pig"], lambda path, k: picture(path, k))
        folder = os.path.join(self.tmp, "shared")
        os.makedirs(folder)
        data = os.path.join(self.tmp, "data")
        with Kiwabi(BINARY, data_dir=data, extra_args=["--export-dir", folder]) as app:
            self.assertTrue(wait_for(app, lambda: self.menu_shown(app)))
            app.frames(60)
            app.tap(*centre(drawn(app, "settings for parents")[0]))
            self.assertTrue(wait_for(app, lambda: drawn(app, "settings import from a file")))
            # Nothing to pick yet: the message says where files are looked for.
            app.tap(*centre(drawn(app, "settings import from a file")[0]))
            self.assertTrue(wait_for(app, lambda: dialog_text(app)))
            self.assertEqual(dialog_text(app), "No collection files in %s. Put a .kiwabi file there, or drop one "
                                               "on the window." % folder)
            app.tap(*centre(drawn(app, "dialog ok")[0]))
            app.frames(20)
            code, err = self.export(source, "1", os.path.join(folder, "Pets.kiwabi"))
            self.assertEqual(code, 0, err)
            with open(os.path.join(folder, "notes.txt"), "w") as f:
                f.write("not offered")
            app.tap(*centre(drawn(app, "settings import from a file")[0]))
            self.assertTrue(wait_for(app, lambda: drawn(app, "import file ")))
            self.assertEqual([n["represents"] for n in drawn(app, "import file ")], ["import file Pets.kiwabi"])
            self.shot(app, "sharing-chooser.png")
            app.tap(*centre(drawn(app, "import file Pets.kiwabi")[0]))
            self.assertTrue(wait_for(app, lambda: drawn(app, "settings name 1 My collection 1")), "no new card")
            self.assertEqual(drawn(app, "import chooser"), [])
            self.assertEqual(sorted(os.listdir(os.path.join(data, "collections", "1"))),
                             ["1.jxr", "1_user.ogg", "2.jxr", "2_user.ogg"])
            self.assertEqual(app.quit(), 0)

    def test_an_import_killed_at_any_moment_leaves_it_whole_or_not_at_all(self):
        source = os.path.join(self.tmp, "source")
        names = ["bunny", "horse", "pig", "sheep", "lion", "penguin", "giraffe", "chicken", "elephant",
                 "alligator"] * 2
        write_parent_collection(source, names, lambda path, k: picture(path, k, noise=True))
        big = os.path.join(self.tmp, "big.kiwabi")
        code, err = self.export(source, "1", big)
        self.assertEqual(code, 0, err)
        originals = files_of(os.path.join(source, "collections", "1"))

        base = os.path.join(self.tmp, "base")
        write_parent_collection(base, ["bunny"], lambda path, k: picture(path, k))
        with Kiwabi(BINARY, data_dir=base) as app:
            self.assertTrue(wait_for(app, lambda: self.menu_shown(app)))
            self.assertEqual(app.quit(), 0)
        kept = snapshot(os.path.join(base, "collections"))

        # How long a whole import takes here, then kills spread over it.
        started = time.monotonic()
        trial = os.path.join(self.tmp, "timing")
        shutil.copytree(base, trial)
        with Kiwabi(BINARY, data_dir=trial, extra_args=[big]) as app:
            self.assertTrue(wait_for(app, lambda: drawn(app, "settings name 2 "), seconds=60))
            whole = time.monotonic() - started
            self.assertEqual(app.quit(), 0)
        outcomes = set()
        for n in range(12):
            trial = os.path.join(self.tmp, "trial-%d" % n)
            shutil.copytree(base, trial)
            env = dict(os.environ, SDL_AUDIODRIVER="dummy", LIBGL_ALWAYS_SOFTWARE="1")
            proc = subprocess.Popen([BINARY, "--headless", "--data-dir", trial, "--config-url", "", big],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
            time.sleep(whole * (n + 1) / 8)  # up to half as long again: a slower run still ends whole
            proc.send_signal(signal.SIGKILL)
            proc.wait()
            with Kiwabi(BINARY, data_dir=trial) as app:
                self.assertTrue(wait_for(app, lambda: self.menu_shown(app)))
                self.assertEqual(app.quit(), 0)
            now = snapshot(os.path.join(trial, "collections"))
            for path, digest in kept.items():
                if path != "collections.xml":
                    self.assertEqual(now.get(path), digest, "trial %d: %s" % (n, path))
            with open(os.path.join(trial, "collections", "collections.xml")) as f:
                xml = f.read()
            folder = os.path.join(trial, "collections", "2")
            if 'id="2"' in xml:
                outcomes.add("whole")
                self.assertEqual(files_of(folder), originals, "trial %d" % n)
            else:
                outcomes.add("none")
                self.assertEqual(now, kept, "trial %d: nothing of it is left" % n)
            leftovers = [p for p in now if ".import" in p]
            self.assertEqual(leftovers, [], "trial %d" % n)
        # Kills early and late: at least one of each outcome is seen.
        self.assertEqual(outcomes, {"whole", "none"})


if __name__ == "__main__":
    BINARY = binary_from_argv()
    test_memory.BINARY = BINARY
    unittest.main(argv=sys.argv[:1], verbosity=2)
