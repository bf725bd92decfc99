# SPDX-License-Identifier: GPL-3.0-or-later
"""The asset tools on hostile input: respack never packs what a link leads to outside its
folder, and fvg and respack end every failure with a message and a non-zero exit code,
never an abort."""
import os
import subprocess
import sys
import tempfile
import unittest
import zipfile

RESPACK = FVG = None


def run(*args):
    env = dict(os.environ)
    return subprocess.run(list(args), capture_output=True, text=True, timeout=120, env=env)


class RespackTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = os.path.join(self.tmp.name, "lib")
        os.makedirs(os.path.join(self.root, "pics"))
        os.makedirs(os.path.join(self.tmp.name, "outside"))
        with open(os.path.join(self.tmp.name, "outside", "secret.txt"), "w") as f:
            f.write("not for the package")
        with open(os.path.join(self.root, "pics", "a.txt"), "w") as f:
            f.write("a")
        self.out = os.path.join(self.tmp.name, "out.zip")

    def tearDown(self):
        self.tmp.cleanup()

    def members(self):
        with zipfile.ZipFile(self.out) as z:
            return {n: z.read(n) for n in z.namelist()}

    def test_links_inside_are_files_and_links_outside_are_refused(self):
        os.symlink(os.path.join("pics", "a.txt"), os.path.join(self.root, "same.txt"))
        r = run(RESPACK, self.root, self.out)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.members(), {"pics/a.txt": b"a", "same.txt": b"a"})

        # From lib/pics: the file beside the folder, the folder beside it, a file elsewhere.
        for target in (os.path.join("..", "..", "outside", "secret.txt"), os.path.join(self.tmp.name, "outside"),
                       "/etc/hostname"):
            with self.subTest(target=target):
                if os.path.exists(self.out):
                    os.remove(self.out)
                link = os.path.join(self.root, "pics", "link")
                os.symlink(target, link)
                r = run(RESPACK, self.root, self.out)
                os.remove(link)
                self.assertEqual(r.returncode, 1)
                self.assertIn("respack: refusing", r.stderr)
                self.assertIn("leads out of the folder", r.stderr)
                self.assertFalse(os.path.exists(self.out), "no package with a member from outside")

    def test_failures_are_messages(self):
        cases = [
            ([], 2, "usage"),
            ([os.path.join(self.tmp.name, "missing"), self.out], 1, "not a folder"),
            ([self.root, os.path.join(self.tmp.name, "no", "such", "dir", "out.zip")], 1, "respack: "),
        ]
        for args, code, text in cases:
            with self.subTest(args=args):
                r = run(RESPACK, *args)
                self.assertEqual(r.returncode, code, r.stderr)
                self.assertIn(text, r.stderr)


class FvgTest(unittest.TestCase):
    def test_failures_are_messages_not_aborts(self):
        with tempfile.TemporaryDirectory() as tmp:
            def file(name, content):
                path = os.path.join(tmp, name)
                with open(path, "wb") as f:
                    f.write(content)
                return path

            huge = file("huge.svg", b'<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 1e30 1e30">'
                                    b'<rect width="10" height="10"/></svg>')
            negative = file("negative.svg", b'<svg xmlns="http://www.w3.org/2000/svg" width="-5" height="10"/>')
            ok = file("ok.svg", b'<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10">'
                                b'<rect width="10" height="10" fill="red"/></svg>')
            broken = file("broken.fvg", b"\x01\x00\x00\x00\x01\x00\x09")
            png = os.path.join(tmp, "out.png")
            cases = [
                (["compare", huge, png], "too large to draw"),
                (["compare", ok, png, "1e30"], "too large to draw"),
                (["compare", negative, png], "fvg: "),
                (["compare", os.path.join(tmp, "missing.svg"), png], "fvg: "),
                (["dump", broken], "not a readable FVG picture"),
                (["dump", file("broken.fvl", b"\x02\x00\x01\x00a\x01")], "not a readable FVL library"),
                (["render", broken, png], "not a readable FVG picture"),
                (["from-svg", file("junk.svg", b"<nope"), os.path.join(tmp, "x.fvg")], "fvg: "),
                (["compare", ok, os.path.join(tmp, "no", "dir", "out.png")], "fvg: "),
            ]
            for args, text in cases:
                with self.subTest(args=args[:2]):
                    r = run(FVG, *args)
                    self.assertEqual(r.returncode, 1, r.stderr)
                    self.assertIn(text, r.stderr)
                    self.assertNotIn("AddressSanitizer", r.stderr)
                    self.assertNotIn("terminate called", r.stderr)
            # The same tool on a good picture does its work.
            r = run(FVG, "compare", ok, png)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertTrue(os.path.getsize(png) > 0)


if __name__ == "__main__":
    RESPACK, FVG = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
