"""Starting a program, with or without a picture, measured by open-time.c:
the time to the first window, the time until the screen settles, the
memory it holds once idle, and for the 16000 x 16000 picture under a
4 GiB address-space limit whether it opens and the address space it
took (opening time is left out: the screen stays still while such a
picture decodes, so its settling says nothing)."""
import os
import re
import statistics
import subprocess
import tempfile

from .session import command, load

RUN = re.compile(r"command (\d+) run (\d+): appear ([-\d.]+) ms, settled ([-\d.]+) ms, peak ([-\d.]+) MiB, "
                 r"rss at settle ([-\d.]+) MiB, held ([-\d.]+) MiB, address space peak ([-\d.]+) MiB, "
                 r'windows "(.*)"')
FIGURES = ("appear", "settled", "peak", "rss", "held", "space")
LIMIT = 4 << 30


def open_time(args, display, helpers, commands, options=()):
    """Runs the commands alternated, args.runs times each, pinned; the
    figures of each run per command, in order."""
    home = tempfile.mkdtemp(prefix="peer-home-")
    argv = [helpers["open-time"], *options, str(args.runs)]
    for c in commands:
        argv += ["--", "taskset", "-c", args.cores, *c]
    env = display.env(HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"), QT_QPA_PLATFORM="xcb")
    done = subprocess.run(argv, env=env, capture_output=True, text=True, timeout=3600)
    runs = [[] for _ in commands]
    if not RUN.search(done.stdout):
        print(f"  open-time gave no runs (exit {done.returncode}): {done.stderr.strip()[-500:]}", flush=True)
    for line in done.stdout.splitlines():
        m = RUN.match(line)
        if m:
            print("  " + line, flush=True)
            values = [float(v) for v in m.groups()[2:8]]
            runs[int(m.group(1)) - 1].append(dict(zip(FIGURES, values), titles=m.group(9)))
    return runs


def summary(row, names, runs, figure, unit="ms"):
    """The median of each program and the first one's ratio to each other."""
    medians = []
    for name, results in zip(names, runs):
        values = [r[figure] for r in results if r[figure] >= 0]
        medians.append((name, statistics.median(values) if values else None, len(values)))
    line = f"{row}: " + ", ".join(f"{n} {m:.1f} {unit} (n={k})" if m is not None else f"{n} none"
                                  for n, m, k in medians)
    for name, median, _ in medians[1:]:
        if medians[0][1] and median:
            line += f"; ratio {names[0]}/{name} {medians[0][1] / median:.2f}"
    print(line + f"; load average {load()}", flush=True)


def open_picture(args, display, pictures, helpers, picture, row, peers):
    path = os.path.join(pictures, picture)
    names = ["velumo", *peers]
    runs = open_time(args, display, helpers, [command(n, args) + [path] for n in names])
    summary(f"{row}, until the screen settles", names, runs, "settled")
    summary(f"{row}, peak resident (VmHWM once settled)", names, runs, "peak", "MiB")


def startup(args, display, helpers, peers):
    # The bare Qt window beside them: the toolkit's own floor.
    names = ["velumo", *peers, "minimal-window"]
    runs = open_time(args, display, helpers, [command(n, args) for n in names])
    summary("start-up to the first window", names, runs, "appear")


def idle_memory(args, display, helpers, peers=()):
    # Other programs only when named (--peer): the row's measure is the bare
    # Qt window, the toolkit's floor.
    names = ["velumo", *peers, "minimal-window"]
    runs = open_time(args, display, helpers, [command(n, args) for n in names])
    summary("idle memory (resident, memory files included)", names, runs, "held", "MiB")


def huge(args, display, pictures, helpers, peers):
    path = os.path.join(pictures, "huge.png")
    names = ["velumo", *peers]
    # The screen stays still while a picture this large decodes: the
    # memory is read 15 s after the window first stops changing, by when
    # every program here has the picture (or has refused it).
    runs = open_time(args, display, helpers,
                     [["prlimit", f"--as={LIMIT}", *command(n, args), path] for n in names], ("-h", "15000"))
    canvas_mib = 16000 * 16000 * 4 / (1 << 20)
    for name, results in zip(names, runs):
        # Opened: it holds at least half a canvas (a refusal leaves the
        # program small, whatever its alert says).
        opened = sum(1 for r in results if r["held"] >= canvas_mib / 2)
        print(f"16000 x 16000 PNG under a 4 GiB address-space limit, {name}: opened in {opened} of {len(results)} "
              f"runs; windows {sorted(set(r['titles'] for r in results))}", flush=True)
    summary("16000 x 16000 PNG, address space peak", names, runs, "space", "MiB")
    summary("16000 x 16000 PNG, memory held", names, runs, "held", "MiB")
    print(f"  (the canvas is {canvas_mib:.0f} MiB at 4 bytes a pixel)", flush=True)
