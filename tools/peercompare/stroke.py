"""The first stroke after opening the noise picture against a later one:
processor time of the program (utime + stime of all its threads, from
/proc), the memory the first stroke adds (anonymous memory plus the pages
of memory files it holds) and the pointer-to-screen latency of each point
(stroke-latency.c: 200 moves 2 pixels apart every 8 ms through XTest, the
screen read back between them)."""
from .session import PENCIL, alternate, cpu_seconds, memory_kib, report, settle, start

POINTS, STEP, INTERVAL = 200, 2, 8


def first_stroke(args, display, pictures, helpers, peers):
    def stroke(p, x, y):
        out = display.run([helpers["stroke-latency"], str(x), str(y), str(POINTS), str(STEP), str(INTERVAL)])
        summary = out.stdout.strip().splitlines()[-1] if out.stdout.strip() else out.stderr.strip()
        settle(p.pid)
        if not summary.startswith("median"):
            raise RuntimeError(summary)
        words = summary.replace(",", "").split()
        return float(words[4]), int(words[10])  # p90, points never seen

    def one(name, run):
        p = start(name, args, display, pictures, "noise.png")
        if p is None:
            return None
        try:
            if name in PENCIL:
                p.click(PENCIL[name])
            settle(p.pid, quiet=1.0)
            g = p.geometry()
            x, y = int(g["X"]) + int(g["WIDTH"]) // 4, int(g["Y"]) + int(g["HEIGHT"]) // 2
            c0, m0 = cpu_seconds(p.pid), memory_kib(p.pid)
            p90, unseen = stroke(p, x, y)
            c1, m1 = cpu_seconds(p.pid), memory_kib(p.pid)
            later_p90, _ = stroke(p, x, y + 40)
            c2 = cpu_seconds(p.pid)
            print(f"  first-stroke run {run + 1} {name}: first {1000 * (c1 - c0):.0f} ms processor, "
                  f"+{(m1 - m0) / 1024:.1f} MiB, latency p90 {p90:.1f} ms ({unseen} points unseen); "
                  f"later {1000 * (c2 - c1):.0f} ms processor, latency p90 {later_p90:.1f} ms", flush=True)
            return {"cpu": c1 - c0, "later": c2 - c1, "memory": (m1 - m0) / 1024, "p90": p90,
                    "later_p90": later_p90}
        except RuntimeError as failure:
            print(f"  {name}: {failure}", flush=True)
            return None
        finally:
            p.stop()

    figures = alternate(args, peers, one)
    report("first stroke, processor", figures.get("cpu", {}), "ms", 1000)
    report("later stroke, processor", figures.get("later", {}), "ms", 1000)
    report("first stroke, memory added", figures.get("memory", {}), "MiB", ratio=False)
    report("first stroke, pointer-to-screen latency p90", figures.get("p90", {}), "ms")
    report("later stroke, pointer-to-screen latency p90", figures.get("later_p90", {}), "ms")
