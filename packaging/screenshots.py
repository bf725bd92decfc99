# SPDX-License-Identifier: GPL-3.0-or-later
"""Takes the store entry's screenshots through the automation mode:
    /usr/bin/python3 packaging/screenshots.py build/release/kiwabi packaging/screenshots
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from kiwabi_driver import Kiwabi, centre, find, find_id  # noqa: E402


def until(app, pred, frames=600):
    for _ in range(frames // 10):
        if pred():
            return True
        app.frames(10)
    return pred()


def main(binary, out):
    os.makedirs(out, exist_ok=True)
    with Kiwabi(binary, seed=3) as app:
        until(app, lambda: app.state()["screen"] == "menu")
        app.frames(180)
        app.shot(os.path.join(out, "menu.png"))
        button, = find_id(app.tree(), "MemoryButton")
        app.tap(*centre(button))
        until(app, lambda: app.state()["CurrentGame"] == "memory")
        app.seconds(2.5)
        cards = find(app.tree(), lambda n: n.get("id", "").startswith("Card:"))
        # Turn one pair face up, as a child in the middle of a game would see it.
        by_item = {}
        for c in cards:
            by_item.setdefault(c["id"].split(":")[1], []).append(c)
        pair = next(v for v in by_item.values() if len(v) == 2)
        for c in pair:
            app.tap(*centre(c))
            app.frames(20)
        app.seconds(1.0)
        app.shot(os.path.join(out, "memory.png"))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
