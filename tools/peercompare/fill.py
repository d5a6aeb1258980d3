"""Undo of a large flood fill: the fill tool fills the flat 3600 x 2600
field of field.png; once the program is idle, Ctrl+Z goes down through
XTest and key-settle.c reads the window back until it has not changed for
a second. The figure is the time from the key to the last change. Both
windows are as large as the screen, so both show as much of the fill.
Another build of Velumo, named by its path (--peer /other/bin/velumo), is
driven as Velumo is: a change is compared with the build before it."""
import os

from .session import FILL, alternate, report, settle, start

# A point of the field in each program's window as it opens (100 %).
FIELD = {"velumo": (900, 700), "kolourpaint": (580, 300)}


def undo_fill(args, display, pictures, helpers, peers):
    def one(name, run):
        kind = "velumo" if os.path.basename(name) == "velumo" else name
        if kind not in FILL or kind not in FIELD:
            print(f"  {name}: no route to its fill tool is known", flush=True)
            return None
        p = start(name, args, display, pictures, "field.png", quiet=1.0, full_screen=True)
        if p is None:
            return None
        try:
            p.click(FILL[kind])
            settle(p.pid)
            p.click(FIELD[kind])
            settle(p.pid, quiet=1.0)
            out = display.run([helpers["key-settle"], str(int(p.window)), "ctrl+z"]).stdout.strip()
            if not out.startswith("settled"):
                print(f"  {name}: the undo changed nothing on screen (was there a fill?)", flush=True)
                return None
            ms = float(out.split()[1])
            print(f"  undo fill run {run + 1} {name}: {out}", flush=True)
            return {"undo": ms}
        finally:
            p.stop()

    figures = alternate(args, peers, one)
    report("undo of a large fill, until settled", figures.get("undo", {}), "ms")
