# SPDX-License-Identifier: GPL-3.0-or-later
"""Starts the installed kiwabi headless, away from any build tree, and checks that it
reaches its main menu with its pictures: used after installing the Debian package."""
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from kiwabi_driver import Kiwabi, walk  # noqa: E402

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


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "/usr/bin/kiwabi")
