# SPDX-License-Identifier: GPL-3.0-or-later
"""Starts the installed kiwabi headless, away from any build tree, and checks that it
reaches its main menu with its pictures: used after installing the Debian package."""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from kiwabi_driver import Kiwabi, walk, write_jxr, write_parent_collection  # noqa: E402

from PIL import Image  # noqa: E402


def main(binary):
    with tempfile.TemporaryDirectory() as tmp:
        os.chdir(tmp)  # nothing of the source or build tree is in reach
        with Kiwabi(binary) as app:
            for _ in range(60):
                app.frames(10)
                if app.state()["screen"] == "menu":
                    break
            state = app.state()
            if state["screen"] != "menu":
                sys.exit("the installed app did not reach its menu: %r" % state)
            app.frames(120)  # the menu has bounced in
            lines = app.log()
            missing = [l for l in lines if "not found" in l.lower() or "missing" in l.lower()]
            if missing:
                sys.exit("the installed app misses files:\n" + "\n".join(missing))
            buttons = [n for n, _ in walk(app.tree()) if n.get("represents", "").startswith("start the ")]
            shot = Image.open(app.shot(os.path.join(tmp, "menu.png"))).convert("RGB")
            colours = shot.getcolors(maxcolors=1 << 20)
            if colours is not None and len(colours) < 50:
                sys.exit("the installed app's menu is nearly flat")
            if len(buttons) != 4:
                sys.exit("the installed app's menu shows %d game buttons" % len(buttons))
            if app.quit() != 0:
                sys.exit("the installed app did not quit cleanly")
        print("installed app reached its menu (%d game buttons found)" % len(buttons))
        open_collection_file(binary, tmp)


def open_collection_file(binary, tmp):
    """A parent's collection written as a .kiwabi file by the installed app and opened on its
    command line in a fresh data folder: it lands as a new card."""
    source = os.path.join(tmp, "source")

    def picture(path, k):
        img = Image.new("RGBA", (512, 512), (0, 0, 0, 0))
        img.paste((40 * k, 180, 90, 255), (100, 100, 412, 412))
        write_jxr(path, img)
    write_parent_collection(source, ["bunny", "pig"], picture)
    shared = os.path.join(tmp, "Pets.kiwabi")
    run = subprocess.run([binary, "--data-dir", source, "--export", "1", shared], capture_output=True, text=True,
                         timeout=120)
    if run.returncode != 0 or not os.path.isfile(shared):
        sys.exit("the installed app did not write the collection file: " + run.stderr)
    with Kiwabi(binary, data_dir=os.path.join(tmp, "fresh"), extra_args=[shared]) as app:
        found = []
        for _ in range(60):
            app.frames(10)
            found = [n for n, _ in walk(app.tree()) if n.get("represents", "") == "settings name 1 My collection 1"]
            if found:
                break
        if not found:
            sys.exit("the installed app did not show the opened collection file as a card:\n" +
                     "\n".join(app.log()))
        if app.quit() != 0:
            sys.exit("the installed app did not quit cleanly")
    print("installed app opened a collection file as a new card")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "/usr/bin/kiwabi")
