"""Ctrl+S of an opened picture: the time until the file is in place and its
size, and how long the window leaves the window manager's ping unanswered
meanwhile."""
import os
import subprocess
import time

from .session import alternate, report, start


def file_settled(path, before, start, limit=60):
    """Seconds from `start` (the monotonic clock just before the key) until
    the file at path differs from `before` (inode, size, time) and stays so
    for 0.3 s, and its size; None, None on time-out. The clock starts
    before the key goes out: started after it, it would leave out however
    much of the save runs while xdotool ends, the same for every program,
    and a save of a few dozen milliseconds would look quicker than it is,
    and a ratio bigger."""
    changed_at, last = None, before
    while time.monotonic() - start < limit:
        try:
            st = os.stat(path)
            now = (st.st_ino, st.st_size, st.st_mtime_ns)
        except OSError:
            now = None
        if now is not None and now != before:
            if now != last:
                changed_at, last = time.monotonic(), now
            elif time.monotonic() - changed_at >= 0.3:
                return changed_at - start, now[1]
        time.sleep(0.002)
    return None, None


def stamp(path):
    st = os.stat(path)
    return st.st_ino, st.st_size, st.st_mtime_ns


def save_time(args, display, pictures, picture, row, peers):
    def one(name, run):
        p = start(name, args, display, pictures, picture)
        if p is None:
            return None
        try:
            before = stamp(p.path)
            t0 = time.monotonic()
            display.xdo("key", "ctrl+s")
            seconds, size = file_settled(p.path, before, t0)
            if seconds is None:
                print(f"  {name}: not saved", flush=True)
                return None
            print(f"  {row} run {run + 1} {name}: {seconds * 1000:.0f} ms, {size / 1e6:.2f} MB", flush=True)
            return {"time": seconds, "size": size}
        finally:
            p.stop()

    if picture.endswith(".jpg") and "mtpaint" in peers:
        # mtPaint saves JPEG at 85 unless told otherwise; Velumo's plain
        # save of an opened file at 80: the same quality beside it too.
        peers = [*peers, "mtpaint-q80"]
    figures = alternate(args, peers, one)
    report(f"{row}, time", figures.get("time", {}), "ms", 1000)
    report(f"{row}, file", figures.get("size", {}), "MB", 1e-6, digits=2)


def unanswered(args, display, pictures, helpers, peers):
    """The longest wait for an answer to _NET_WM_PING (sent every 5 ms) from
    just before Ctrl+S of the noise PNG until the file is in place."""

    def one(name, run):
        p = start(name, args, display, pictures, "noise.png")
        if p is None:
            return None
        try:
            before = stamp(p.path)
            watch = subprocess.Popen([helpers["ping-watch"], str(int(p.window)), "5"], env=display.env(),
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
            time.sleep(0.2)  # a few answered pings first: the watch is up
            t0 = time.monotonic()
            display.xdo("key", "ctrl+s")
            seconds, _ = file_settled(p.path, before, t0)
            out, _ = watch.communicate("\n", timeout=30)
            if seconds is None or "longest wait" not in out:
                print(f"  {name}: not saved, or no pings: {out.strip()}", flush=True)
                return None
            longest = float(out.split()[2])
            print(f"  ping during save run {run + 1} {name}: {out.strip()}; saved in {seconds * 1000:.0f} ms",
                  flush=True)
            return {"longest": longest}
        finally:
            p.stop()

    figures = alternate(args, peers, one)
    report("longest unanswered ping during Ctrl+S of the PNG", figures.get("longest", {}), "ms")
