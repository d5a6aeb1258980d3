"""A large flood fill and its undo: the fill tool fills the flat 3600 x 2600
field of field.png (the click goes down through XTest), then Ctrl+Z undoes
it; key-settle.c reads the window back until it has not changed for a
second. Figures: the time from the click or key to the last change, the
page faults of the program (minor and major, /proc) and its processor
time until it is idle again, and of that the processor time after the
screen settled (work left over once the user sees the result). Both
windows are as large as the screen, so both show as much of the fill.
Another build of Velumo, named by its path (--peer /other/bin/velumo), is
driven as Velumo is: a change is compared with the build before it.

The huge row does the same on a 16000 x 16000 picture under a 4 GiB
address-space limit, with Ctrl+S between the fill and its undo (the file
must then decompress whole as a 16000 x 16000 picture); there the screen
says little (a program may show the fill long before it is done), so its
times run until the program has used no processor for two seconds."""
import os
import struct
import subprocess
import time
import zlib

from .session import FILL, alternate, report, settle, start

# A point of the field in each program's window as it opens (100 %).
FIELD = {"velumo": (900, 700), "kolourpaint": (580, 300), "mtpaint": (350, 250)}
LIMIT = 4 << 30


def counters(pid):
    """Page faults (minor and major) and processor seconds of the whole
    process, its threads (gone ones too) included."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    tick = os.sysconf("SC_CLK_TCK")
    return int(fields[7]) + int(fields[9]), (int(fields[11]) + int(fields[12])) / tick


def peak_space_mib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmPeak:"):
                return int(line.split()[1]) / 1024
    return -1


def stamp(path):
    st = os.stat(path)
    return st.st_ino, st.st_size, st.st_mtime_ns


def picture_size(path):
    """Width x height of a PNG file whose every row decompresses, to its
    end chunk (empty otherwise). Read here, a piece at a time: ImageMagick's
    policy refuses pictures past 128 megapixels, and a whole 16000 x 16000
    picture in memory would crowd the machine."""
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}
    try:
        with open(path, "rb") as f:
            if f.read(8) != b"\x89PNG\r\n\x1a\n":
                return ""
            inflate, rows_bytes, size, got = zlib.decompressobj(), 0, None, 0
            while True:
                head = f.read(8)
                if len(head) < 8:
                    return ""
                length, kind = struct.unpack(">I4s", head)
                data = f.read(length)
                f.read(4)
                if kind == b"IHDR":
                    w, h, depth, colour = struct.unpack(">IIBB", data[:10])
                    size, rows_bytes = f"{w}x{h}", h * (1 + (w * channels[colour] * depth + 7) // 8)
                elif kind == b"IDAT":
                    while data:
                        got += len(inflate.decompress(data, 1 << 20))
                        data = inflate.unconsumed_tail
                elif kind == b"IEND":
                    return size if size and inflate.eof and got == rows_bytes else ""
    except (OSError, KeyError, struct.error, zlib.error):
        return ""


def kind_of(name):
    return "velumo" if os.path.basename(name) == "velumo" else name


def choose_fill(p, kind):
    """Picks the fill tool where the window keeps it as it opened, then
    makes the window as large as the screen: a full-screen mtPaint moves
    its tools, and a click at the opening place would pick another tool,
    whose dot on the field then passed for a fill."""
    p.click(FILL[kind])
    settle(p.pid)
    p.full_screen(quiet=1.0)


def settled(p, display, helpers, key):
    """Sends key (or "button1", a click where the pointer is) and waits for
    the screen and then the processor to settle: the figures of it, or None
    when the screen did not change."""
    faults0, cpu0 = counters(p.pid)
    samples = []
    probe = subprocess.Popen([helpers["key-settle"], str(int(p.window)), key], env=display.env(),
                             stdout=subprocess.PIPE, text=True)
    while probe.poll() is None:
        samples.append((time.monotonic() * 1000, counters(p.pid)[1]))
        time.sleep(0.005)
    out = probe.stdout.read().strip()
    settle(p.pid, quiet=1.0)
    faults1, cpu1 = counters(p.pid)
    if not out.startswith("settled"):
        return None, out
    words = out.replace(",", "").split()
    shown = float(words[1])
    shown_at = float(words[words.index("at") + 1]) + shown
    cpu_shown = max([c for t, c in samples if t <= shown_at], default=cpu0)
    return {"shown": shown, "faults": faults1 - faults0, "cpu": (cpu1 - cpu0) * 1e3,
            "after": (cpu1 - cpu_shown) * 1e3}, out


def fill_and_undo(args, display, pictures, helpers, peers, undo_only):
    def one(name, run):
        kind = kind_of(name)
        if kind not in FILL or kind not in FIELD:
            print(f"  {name}: no route to its fill tool is known", flush=True)
            return None
        p = start(name, args, display, pictures, "field.png", quiet=1.0)
        if p is None:
            return None
        try:
            choose_fill(p, kind)
            # The picture's window takes the click, whatever window the
            # fill tool opened (mtPaint's tool settings).
            display.xdo("windowfocus", "--sync", p.window)
            x, y = p.origin()
            display.xdo("mousemove", str(x + FIELD[kind][0]), str(y + FIELD[kind][1]))
            settle(p.pid, quiet=0.5)
            filled, out = settled(p, display, helpers, "button1")
            if filled is None:
                print(f"  {name}: the fill changed nothing on screen ({out})", flush=True)
                return None
            if filled["cpu"] == 0:
                # Filling millions of pixels takes more than a clock tick:
                # what changed the screen was another tool's dot.
                print(f"  {name}: the fill used no processor: the fill tool was not chosen", flush=True)
                return None
            display.xdo("windowfocus", "--sync", p.window)
            settle(p.pid, quiet=0.5)
            undone, out = settled(p, display, helpers, "ctrl+z")
            print(f"  run {run + 1} {name}: fill {filled}, undo {undone or out}", flush=True)
            figures = {} if undo_only else {"fill " + k: v for k, v in filled.items()}
            if undone is None:
                print(f"  {name}: the undo changed nothing on screen", flush=True)
            else:
                figures.update({"undo " + k: v for k, v in undone.items()})
            return figures or None
        finally:
            p.stop()

    figures = alternate(args, peers, one)
    for what, row in ((("undo", "undo of a large fill"),) if undo_only
                      else (("fill", "a large fill"), ("undo", "undo of a large fill"))):
        report(f"{row}, until settled", figures.get(f"{what} shown", {}), "ms")
        report(f"{row}, page faults", figures.get(f"{what} faults", {}), "", digits=0)
        report(f"{row}, processor until idle", figures.get(f"{what} cpu", {}), "ms")
        report(f"{row}, processor after the screen settled", figures.get(f"{what} after", {}), "ms")


def undo_fill(args, display, pictures, helpers, peers):
    fill_and_undo(args, display, pictures, helpers, peers, undo_only=True)


def fill(args, display, pictures, helpers, peers):
    fill_and_undo(args, display, pictures, helpers, peers, undo_only=False)


def busy(p, action, quiet=2.0, limit=900):
    """Runs action and waits until the program has used no processor for
    `quiet` seconds: the seconds from the action to its last use, the page
    faults and processor seconds meanwhile; None when it ended."""
    faults0, cpu0 = counters(p.pid)
    t0 = time.monotonic()
    action()
    last_cpu, last_change = cpu0, t0
    while time.monotonic() - t0 < limit:
        time.sleep(0.05)
        if p.process.poll() is not None:
            return None
        cpu = counters(p.pid)[1]
        if cpu != last_cpu:
            last_cpu, last_change = cpu, time.monotonic()
        elif time.monotonic() - last_change >= quiet:
            break
    faults1, cpu1 = counters(p.pid)
    return {"time": last_change - t0, "faults": faults1 - faults0, "cpu": cpu1 - cpu0}


def huge_fill(args, display, pictures, helpers, peers):
    def one(name, run):
        kind = kind_of(name)
        if kind not in FILL or kind not in FIELD:
            print(f"  {name}: no route to its fill tool is known", flush=True)
            return None
        p = start(name, args, display, pictures, "huge-field.png", quiet=3.0, limit=LIMIT)
        if p is None:
            return None
        try:
            choose_fill(p, kind)
            display.xdo("windowfocus", "--sync", p.window)
            x, y = p.origin()
            display.xdo("mousemove", str(x + FIELD[kind][0]), str(y + FIELD[kind][1]))
            settle(p.pid, quiet=0.5)
            filled = busy(p, lambda: display.xdo("click", "1"))
            display.xdo("windowfocus", "--sync", p.window)
            before = stamp(p.path)
            saved = busy(p, lambda: display.xdo("key", "ctrl+s")) if filled else None
            written = saved and stamp(p.path) != before and picture_size(p.path) == "16000x16000"
            display.xdo("windowfocus", "--sync", p.window)
            undone = busy(p, lambda: display.xdo("key", "ctrl+z")) if saved else None
            space = peak_space_mib(p.pid) if p.process.poll() is None else -1
            print(f"  huge run {run + 1} {name}: fill {filled}, save {saved} (file written and readable: "
                  f"{bool(written)}), undo {undone}, address space peak {space:.0f} MiB", flush=True)
            if not filled or not saved or not undone:
                print(f"  {name}: ended during the fill, its save or its undo", flush=True)
                return None
            return {"fill": filled["time"], "fill faults": filled["faults"], "save": saved["time"],
                    "saved": 1 if written else 0, "undo": undone["time"], "undo faults": undone["faults"],
                    "space": space}
        finally:
            p.stop()

    figures = alternate(args, peers, one)
    report("16000 x 16000 under a 4 GiB limit, fill until idle", figures.get("fill", {}), "s")
    report("16000 x 16000 under a 4 GiB limit, fill page faults", figures.get("fill faults", {}), "", digits=0)
    report("16000 x 16000 under a 4 GiB limit, Ctrl+S after the fill until idle", figures.get("save", {}), "s")
    for name, written in figures.get("saved", {}).items():
        print(f"16000 x 16000 under a 4 GiB limit, {name}: the file was written and reads as 16000 x 16000 "
              f"in {sum(written)} of {len(written)} runs", flush=True)
    report("16000 x 16000 under a 4 GiB limit, undo until idle", figures.get("undo", {}), "s")
    report("16000 x 16000 under a 4 GiB limit, undo page faults", figures.get("undo faults", {}), "", digits=0)
    report("16000 x 16000 under a 4 GiB limit, address space peak", figures.get("space", {}), "MiB", digits=0)
