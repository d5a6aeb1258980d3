"""What every row shares: the display, the programs, the helpers in C, the
readings from /proc, and the printed summary."""
import os
import re
import shutil
import signal
import statistics
import subprocess
import tempfile
import time

TOOLS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TICK = os.sysconf("SC_CLK_TCK")

# Where a peer keeps a control a row needs, from its window's top-left
# corner: the peers open with a fixed layout and offer no other route.
# Velumo's are found the same way on its full-screen window, as a user
# with a mouse would; a row checks that the choice took effect.
PENCIL = {"mtpaint": (17, 78)}
FILL = {"velumo": (278, 123), "kolourpaint": (81, 167), "mtpaint": (82, 77)}


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


class Display:
    """A private Xvfb display with nothing else on it."""

    def __init__(self):
        self.name = None
        for number in range(140, 200):
            if not os.path.exists(f"/tmp/.X11-unix/X{number}") and not os.path.exists(f"/tmp/.X{number}-lock"):
                self.name = f":{number}"
                break
        self.server = subprocess.Popen(["Xvfb", self.name, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 30
        while not os.path.exists(f"/tmp/.X11-unix/X{self.name[1:]}") and time.monotonic() < deadline:
            time.sleep(0.05)

    def env(self, **more):
        return dict(os.environ, DISPLAY=self.name, **more)

    def xdo(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env(), capture_output=True, text=True,
                              timeout=60).stdout.strip()

    def run(self, argv, timeout=120, stdin=None):
        return subprocess.run(argv, env=self.env(), capture_output=True, text=True, timeout=timeout, input=stdin)

    def close(self):
        self.server.terminate()
        self.server.wait()


class Helpers:
    """The measuring programs in C beside this tool, built once per run."""

    LIBRARIES = {"stroke-latency": ["-lxcb-xtest"], "key-settle": ["-lxcb-xtest"]}

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="peer-helpers-")

    def __getitem__(self, name):
        path = os.path.join(self.folder, name)
        if not os.path.exists(path):
            subprocess.run(["cc", "-O2", "-o", path, os.path.join(TOOLS, name + ".c"), "-lxcb",
                            *self.LIBRARIES.get(name, [])], check=True)
        return path

    def close(self):
        shutil.rmtree(self.folder, ignore_errors=True)


# mtPaint set to save JPEG at a quality of its settings file's (its own
# default is 85): "mtpaint-q80" saves as Velumo's plain save does.
MTPAINT_QUALITY = re.compile(r"mtpaint-q(\d+)$")


def command(name, args):
    """How to start a program by its row name."""
    if name == "velumo":
        return [os.path.abspath(args.velumo)]
    if name == "minimal-window":
        return [args.minimal_window]
    if MTPAINT_QUALITY.match(name):
        name = "mtpaint"
    return [shutil.which(name) or name]


def settings(name, home):
    """Writes into the program's home the settings its row name asks for."""
    quality = MTPAINT_QUALITY.match(name)
    if quality:
        with open(os.path.join(home, ".mtpaint"), "w") as f:
            f.write(f"jpegQuality = {quality.group(1)}\n")


def cpu_seconds(pid):
    total = 0
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])
        except OSError:
            pass
    return total / TICK


def memory_kib(pid):
    """Anonymous memory plus every page of the memory files the process has
    open, counted once whether mapped or not."""
    anon = 0
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("RssAnon:"):
                anon = int(line.split()[1])
    seen, files = set(), 0
    for fd in os.listdir(f"/proc/{pid}/fd"):
        path = f"/proc/{pid}/fd/{fd}"
        try:
            if not os.readlink(path).startswith("/memfd:"):
                continue
            st = os.stat(path)
        except OSError:
            continue
        if st.st_ino not in seen:
            seen.add(st.st_ino)
            files += st.st_blocks // 2
    return anon + files


def settle(pid, quiet=0.6, limit=120):
    """Waits until the program uses no processor for `quiet` seconds."""
    start = time.monotonic()
    last, since = cpu_seconds(pid), time.monotonic()
    while time.monotonic() - start < limit:
        time.sleep(0.1)
        now = cpu_seconds(pid)
        if now != last:
            last, since = now, time.monotonic()
        elif time.monotonic() - since >= quiet:
            return True
    return False


class Program:
    """One program started on a copy of a picture in a folder of its own,
    with its own home and settings, pinned to the measuring cores."""

    def __init__(self, name, args, display, pictures, picture, limit=None):
        self.name, self.display = name, display
        self.work = tempfile.mkdtemp(prefix="peer-")
        self.path = None
        argv = command(name, args)
        settings(name, self.work)
        if picture:
            self.path = os.path.join(self.work, picture)
            shutil.copy(os.path.join(pictures, picture), self.path)
            argv.append(self.path)
        env = display.env(HOME=self.work, XDG_CONFIG_HOME=os.path.join(self.work, "config"), QT_QPA_PLATFORM="xcb")
        if limit:
            argv = ["prlimit", f"--as={limit}", *argv]
        self.process = subprocess.Popen(["taskset", "-c", args.cores, *argv], env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.pid = self.process.pid
        self.window = None

    def wait_for_window(self, pattern, limit=60):
        start = time.monotonic()
        while time.monotonic() - start < limit:
            ids = self.display.xdo("search", "--all", "--onlyvisible", "--pid", str(self.pid), "--name",
                                   pattern).split()
            if ids:
                self.window = ids[0]
                self.display.xdo("windowfocus", "--sync", self.window)
                return True
            time.sleep(0.05)
        return False

    def ready(self, quiet=0.6):
        """The window is up and the program idle: a row may begin."""
        pattern = os.path.basename(self.path) if self.path else "."
        if not self.wait_for_window(pattern):
            return False
        return settle(self.pid, quiet=quiet)

    def full_screen(self, quiet=0.6):
        """Makes the window as large as the screen (as Velumo's opens), so
        that each program shows as much of the picture, and waits until it
        is idle. A program may lay its controls out anew (mtPaint gathers
        its two tool bars into one): click them before this."""
        self.display.xdo("windowsize", "--sync", self.window, "1920", "1080")
        return settle(self.pid, quiet=quiet)

    def origin(self):
        values = self.geometry()
        return int(values["X"]), int(values["Y"])

    def geometry(self):
        text = self.display.xdo("getwindowgeometry", "--shell", self.window)
        return dict(line.split("=") for line in text.splitlines() if "=" in line)

    def click(self, offset):
        x, y = self.origin()
        self.display.xdo("mousemove", str(x + offset[0]), str(y + offset[1]), "click", "1")

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        shutil.rmtree(self.work, ignore_errors=True)


def start(name, args, display, pictures, picture, limit=None, **ready):
    """The program started on a copy of the picture (under an address-space
    limit of `limit` bytes, if given) and ready (see Program.ready), or None,
    having said so."""
    p = Program(name, args, display, pictures, picture, limit)
    if p.ready(**ready):
        return p
    print(f"  {name}: no window", flush=True)
    p.stop()
    return None


def alternate(args, peers, run_one):
    """Runs run_one(name, run) for Velumo and each peer in turn, args.runs
    times each; gathers what it returns (a dict of figures, or None when the
    run failed) per figure and program."""
    figures = {}
    for run in range(args.runs):
        for name in ("velumo", *peers):
            result = run_one(name, run)
            if result is None:
                continue
            for figure, value in result.items():
                figures.setdefault(figure, {}).setdefault(name, []).append(value)
    return figures


def report(row, samples, unit, scale=1, ratio=True, digits=1):
    """One line: the median of each program, the ratio Velumo / each peer,
    the load average."""
    medians = {k: statistics.median(v) for k, v in samples.items() if v}
    line = f"{row}: " + ", ".join(f"{k} {medians[k] * scale:.{digits}f} {unit} (n={len(samples[k])})" for k in medians)
    for name in medians:
        if ratio and name != "velumo" and "velumo" in medians and medians[name] > 0:
            line += f"; ratio velumo/{name} {medians['velumo'] / medians[name]:.2f}"
    print(line + f"; load average {load()}", flush=True)
