# SPDX-License-Identifier: GPL-3.0-or-later
"""scripts/add-spdx on a small tree: each kind of source file gets the licence line in its own
comment style, after its "#!" line; what is not source (third_party, assets, fixtures, data,
binaries) is left as it was; a second run changes nothing; --check tells the two apart."""
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "add-spdx")
LINE = "SPDX-License-Identifier: GPL-3.0-or-later"

TREE = {
    "src/a/Thing.h": "#pragma once\n// A thing.\nstruct Thing {};\n",
    "src/a/Thing.cpp": "#include \"a/Thing.h\"\n",
    "cmake/Defaults.c": "int x;",  # no newline at the end
    "tools/gen.py": "#!/usr/bin/python3\n# -*- coding: utf-8 -*-\n\"\"\"Generates.\"\"\"\n",
    "tests/e2e/test_x.py": "\"\"\"A test.\"\"\"\nimport os\n",
    "scripts/setup": "#!/usr/bin/env bash\nset -e\n",
    "tools/make-art": "#!/bin/sh\necho art\n",
    "CMakeLists.txt": "project(x)\n",
    "fuzz/Replay.cmake": "# replays\n",
    "Makefile": "all:\n\ttrue\n",
    "tests/lsan.supp": "leak:libfoo\n",
    "win.cpp": "int a;\r\nint b;\r\n",
    # not source
    "README.md": "# Read me\n",
    "assets/art/icon.svg": "<svg/>\n",
    "assets/strings.json": "{}\n",
    "third_party/lib/x.h": "int y;\n",
    "tests/fixtures/sample.cpp": "int fixture;\n",
    "fuzz/corpus/fvg/empty": "",
    "packaging/copyright": "Format: x\n",
    "notes": "plain words\n",
}
SOURCES = {
    "src/a/Thing.h": "// " + LINE + "\n#pragma once\n// A thing.\nstruct Thing {};\n",
    "src/a/Thing.cpp": "// " + LINE + "\n#include \"a/Thing.h\"\n",
    "cmake/Defaults.c": "// " + LINE + "\nint x;",
    "tools/gen.py": "#!/usr/bin/python3\n# -*- coding: utf-8 -*-\n# " + LINE + "\n\"\"\"Generates.\"\"\"\n",
    "tests/e2e/test_x.py": "# " + LINE + "\n\"\"\"A test.\"\"\"\nimport os\n",
    "scripts/setup": "#!/usr/bin/env bash\n# " + LINE + "\nset -e\n",
    "tools/make-art": "#!/bin/sh\n# " + LINE + "\necho art\n",
    "CMakeLists.txt": "# " + LINE + "\nproject(x)\n",
    "fuzz/Replay.cmake": "# " + LINE + "\n# replays\n",
    "Makefile": "# " + LINE + "\nall:\n\ttrue\n",
    "tests/lsan.supp": "# " + LINE + "\nleak:libfoo\n",
    "win.cpp": "// " + LINE + "\r\nint a;\r\nint b;\r\n",
}


class AddSpdxTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="kiwabi-spdx-")
        self.addCleanup(shutil.rmtree, self.root, True)
        for name, text in TREE.items():
            path = os.path.join(self.root, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", newline="") as f:
                f.write(text)
        os.chmod(os.path.join(self.root, "scripts/setup"), 0o755)
        with open(os.path.join(self.root, "src/a/blob.h"), "wb") as f:
            f.write(b"\x00\x01binary")

    def run_script(self, *args):
        return subprocess.run([sys.executable, SCRIPT] + list(args) + [self.root], capture_output=True, text=True)

    def read(self, name):
        with open(os.path.join(self.root, name), newline="") as f:
            return f.read()

    def check_tree(self, use_git):
        if use_git:
            subprocess.run(["git", "init", "-q", self.root], check=True)
            subprocess.run(["git", "-C", self.root, "add", "-A"], check=True)
        before = self.run_script("--check")
        self.assertEqual(before.returncode, 1)
        self.assertEqual(sorted(l[len("no licence line: "):] for l in before.stdout.splitlines()[:-1]),
                         sorted(SOURCES))
        self.assertEqual(self.run_script().returncode, 0)
        for name, text in SOURCES.items():
            self.assertEqual(self.read(name), text, name)
        for name, text in TREE.items():
            if name not in SOURCES:
                self.assertEqual(self.read(name), text, name + " is not source")
        self.assertTrue(os.stat(os.path.join(self.root, "scripts/setup")).st_mode & stat.S_IXUSR, "still runs")
        after = self.run_script("--check")
        self.assertEqual((after.returncode, after.stdout), (0, ""))
        again = self.run_script()
        self.assertEqual(again.stdout, "", "a second run changes nothing")
        for name, text in SOURCES.items():
            self.assertEqual(self.read(name), text, name)

    def test_a_git_checkout(self):
        if not shutil.which("git"):
            self.skipTest("no git")
        self.check_tree(use_git=True)

    def test_a_tree_without_git(self):
        self.check_tree(use_git=False)


if __name__ == "__main__":
    unittest.main()
