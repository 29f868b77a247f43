"""Helpers to drive the real launcher from outside: data folders, the fake game server, the game page server,
the launcher process, its windows (xdotool), screenshots read as pixels, and the X selection.

Standard library only; needs Xvfb's DISPLAY, xdotool and ImageMagick's `import`."""

import ctypes
import hashlib
import http.server
import json
import os
import queue
import random
import shutil
import signal
import socket
import subprocess
import sys
import threading
import time
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
FAKE_SERVER = os.path.join(ROOT, "tests", "fixtures", "fake_game_server.py")
GAME_PAGE_DIR = os.path.join(ROOT, "tests", "fixtures", "game_page")
LAUNCHER_TITLE = "Valdrune – Launcher"
GAME_TITLE = "Valdrune"
SPLASH_SECONDS = 3.45


class Failure(AssertionError):
    pass


def check(cond, message):
    if not cond:
        raise Failure(message)


# Deadlines are what a quiet machine needs, times this: a loaded two-core machine starts web views several times
# slower, and a passing scenario never waits longer for it.
SLACK = 4


def wait_for(what, predicate, timeout, interval=0.2):
    """Polls predicate until it returns a true value; fails with `what` after timeout seconds (times SLACK)."""
    timeout *= SLACK
    deadline = time.monotonic() + timeout
    last = None
    while True:
        try:
            last = predicate()
        except Failure:
            last = None
        if last:
            return last
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)


def sha256_file(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def log(*parts):
    print("[e2e]", *parts, flush=True)


# --- sample client -------------------------------------------------------------------------------------------

SAMPLE_FILES = {
    # path: (size, kind of content)
    "index.json": (180, "json"),
    "models/hero.glb": (300_000, "bin"),
    "models/props/Barrel.fbx": (90_000, "bin"),
    "textures/stone.png": (64_000, "bin"),
    "textures/ui/frame.webp": (12_000, "bin"),
    "audio/theme.mp3": (1_200_000, "bin"),
    "scripts/game.js": (4_000, "text"),
    "data/empty.txt": (0, "text"),
}


def make_sample_client(folder, seed=7):
    """Writes a few generated client files (deterministic content) and returns {path: sha256}."""
    rng = random.Random(seed)
    digests = {}
    for rel, (size, kind) in SAMPLE_FILES.items():
        full = os.path.join(folder, *rel.split("/"))
        os.makedirs(os.path.dirname(full), exist_ok=True)
        if kind == "json":
            data = json.dumps({"name": "sample client", "files": sorted(SAMPLE_FILES)}).encode()
        elif kind == "text":
            data = bytes(rng.choice(b"abcdefghij \n") for _ in range(size))
        else:
            data = rng.randbytes(size)
        with open(full, "wb") as f:
            f.write(data)
        digests[rel] = hashlib.sha256(data).hexdigest()
    return digests


# --- processes -----------------------------------------------------------------------------------------------

class FakeGameServer:
    """tests/fixtures/fake_game_server.py in a process of its own."""

    def __init__(self, folder, *options):
        self.proc = subprocess.Popen([sys.executable, FAKE_SERVER, folder, *options],
                                     stdout=subprocess.PIPE, text=True, start_new_session=True)
        line = self.proc.stdout.readline()
        check(line.strip().isdigit(), f"fake game server did not print its port: {line!r}")
        self.port = int(line)
        self.url = f"http://127.0.0.1:{self.port}/public/api/client_manifest.php"

    def stats(self):
        with urllib.request.urlopen(f"http://127.0.0.1:{self.port}/__stats", timeout=10) as r:
            return json.loads(r.read())

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


class GamePageServer:
    """Serves tests/fixtures/game_page on 127.0.0.1, collects the page's reports (POST /report) and hands out
    orders one by one (GET /next answers 204 while there is none)."""

    def __init__(self):
        self.reports = queue.Queue()
        self.orders = queue.Queue()
        owner = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *_):
                pass

            def reply(self, code, body=b"", content_type="application/json"):
                self.send_response(code)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body)

            def do_GET(self):
                path = self.path.split("?", 1)[0]
                if path == "/next":
                    try:
                        return self.reply(200, json.dumps(owner.orders.get_nowait()).encode())
                    except queue.Empty:
                        return self.reply(204)
                name = {"/": "index.html", "/index.html": "index.html", "/game.js": "game.js"}.get(path)
                if not name:
                    return self.reply(404, b"missing", "text/plain")
                with open(os.path.join(GAME_PAGE_DIR, name), "rb") as f:
                    body = f.read()
                self.reply(200, body, "text/html; charset=utf-8" if name.endswith(".html") else "text/javascript")

            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
                if self.path == "/report":
                    owner.reports.put(json.loads(body))
                self.reply(204)

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def url(self, asset=None):
        return f"http://127.0.0.1:{self.port}/index.html" + (f"?asset={asset}" if asset else "")

    def next_report(self, timeout, kind=None):
        timeout *= SLACK
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise Failure(f"no {kind or ''} report from the game page within {timeout:.0f} s")
            try:
                report = self.reports.get(timeout=left)
            except queue.Empty:
                continue
            if report.get("kind") == "error":
                raise Failure(f"the game page failed: {report.get('error')}")
            if kind is None or report.get("kind") == kind:
                return report

    def order(self, **order):
        self.orders.put(order)

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


class PortForwarder:
    """A TCP forwarder on a fixed loopback port, so a test can point the launcher at a port that refuses
    connections first and reaches the fake game server later."""

    def __init__(self, port, target_port):
        self.target_port = target_port
        self.sock = socket.socket()
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind(("127.0.0.1", port))
        self.sock.listen(16)
        threading.Thread(target=self.accept_loop, daemon=True).start()

    def accept_loop(self):
        while True:
            try:
                client, _ = self.sock.accept()
            except OSError:
                return
            upstream = socket.create_connection(("127.0.0.1", self.target_port))
            for a, b in ((client, upstream), (upstream, client)):
                threading.Thread(target=self.pipe, args=(a, b), daemon=True).start()

    @staticmethod
    def pipe(src, dst):
        try:
            while data := src.recv(65536):
                dst.sendall(data)
        except OSError:
            pass
        finally:
            for s in (src, dst):
                try:
                    s.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass

    def stop(self):
        self.sock.close()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class DataFolder:
    """A temporary XDG data (and home/cache/config) folder for one launcher run."""

    def __init__(self, base):
        self.base = base
        self.data = os.path.join(base, "data")
        self.client = os.path.join(self.data, "Valdrune", "client")
        self.public = os.path.join(self.client, "cache", "public")
        self.settings_path = os.path.join(self.client, "settings.json")
        self.index_path = os.path.join(self.client, "hash_index.json")
        self.version_path = os.path.join(self.client, "cache", "local_version.txt")
        for sub in ("data", "home", "cache", "config", "runtime"):
            os.makedirs(os.path.join(base, sub), exist_ok=True)
        os.chmod(os.path.join(base, "runtime"), 0o700)

    def env(self):
        env = dict(os.environ)
        env.update(XDG_DATA_HOME=self.data, HOME=os.path.join(self.base, "home"),
                   XDG_CACHE_HOME=os.path.join(self.base, "cache"), XDG_CONFIG_HOME=os.path.join(self.base, "config"),
                   XDG_RUNTIME_DIR=os.path.join(self.base, "runtime"), NO_AT_BRIDGE="1")
        for key in ("http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"):
            env.pop(key, None)
        env["no_proxy"] = env["NO_PROXY"] = "127.0.0.1,localhost"
        return env

    def write_settings(self, **fields):
        settings = {"game_url": "", "manifest_url": "", "master_volume": 0.85, "sfx_volume": 1.0,
                    "music_volume": 0.75, "graphics_level": 2, "fullscreen": False, "window_width": 1440,
                    "window_height": 900}
        settings.update(fields)
        os.makedirs(self.client, exist_ok=True)
        with open(self.settings_path, "w") as f:
            json.dump(settings, f, indent=2)
        return settings

    def install_client(self, source, version=None):
        """Copies a client folder into the download root as if a synchronisation had put it there."""
        shutil.copytree(source, self.public, dirs_exist_ok=True)
        if version is not None:
            with open(self.version_path, "w") as f:
                f.write(version)

    def files(self):
        out = []
        for dirpath, _dirs, names in os.walk(self.base):
            for name in names:
                out.append(os.path.relpath(os.path.join(dirpath, name), self.base))
        return sorted(out)


class Launcher:
    """The built program in a process group of its own, with its output kept in files."""

    def __init__(self, binary, folder, extra_env=None, name="launcher"):
        self.folder = folder
        env = folder.env()
        env.update(extra_env or {})
        self.out_path = os.path.join(folder.base, name + ".out")
        out = open(self.out_path, "wb")
        self.started = time.monotonic()
        self.proc = subprocess.Popen([binary], env=env, stdout=out, stderr=subprocess.STDOUT,
                                     stdin=subprocess.DEVNULL, start_new_session=True)
        out.close()

    def output(self):
        with open(self.out_path, "rb") as f:
            return f.read().decode(errors="replace")

    def alive(self):
        return self.proc.poll() is None

    def wait_exit(self, timeout):
        timeout *= SLACK
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"the launcher did not end within {timeout:.0f} s")

    def stop(self):
        if self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGTERM)
                self.proc.wait(5)
            except (subprocess.TimeoutExpired, ProcessLookupError):
                try:
                    os.killpg(self.proc.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                self.proc.wait()
        else:
            # the web view's helper processes share the group; end any that are left
            try:
                os.killpg(self.proc.pid, signal.SIGKILL)
            except (ProcessLookupError, PermissionError):
                pass

    def listening_ports(self):
        """Loopback TCP ports on which this process (not its children) listens, from /proc alone."""
        inodes = set()
        fd_dir = f"/proc/{self.proc.pid}/fd"
        for fd in os.listdir(fd_dir):
            try:
                target = os.readlink(os.path.join(fd_dir, fd))
            except OSError:
                continue
            if target.startswith("socket:["):
                inodes.add(target[8:-1])
        ports = []
        with open(f"/proc/{self.proc.pid}/net/tcp") as f:
            next(f)
            for line in f:
                cols = line.split()
                local, state, inode = cols[1], cols[3], cols[9]
                addr, port = local.split(":")
                if state == "0A" and inode in inodes and addr == "0100007F":
                    ports.append(int(port, 16))
        return ports


# --- X: windows, input, screenshots, selection -----------------------------------------------------------------

def xdotool(*args, timeout=60):
    r = subprocess.run(["xdotool", *map(str, args)], capture_output=True, text=True, timeout=timeout)
    return r.stdout.strip() if r.returncode == 0 else None


def find_windows(title):
    """(id, (x, y, w, h)) of every visible window whose title is exactly `title`."""
    ids = xdotool("search", "--onlyvisible", "--name", "^" + title.replace(".", r"\.") + "$")
    found = []
    for wid in (ids or "").split():
        geo = xdotool("getwindowgeometry", "--shell", wid)
        if not geo:
            continue
        values = dict(line.split("=", 1) for line in geo.splitlines() if "=" in line)
        w, h = int(values["WIDTH"]), int(values["HEIGHT"])
        if w > 100 and h > 100:
            found.append((wid, (int(values["X"]), int(values["Y"]), w, h)))
    return found


def find_window(title):
    """Geometry (x, y, w, h) of the visible window whose title is exactly `title`, or None."""
    found = find_windows(title)
    return found[0][1] if found else None


def click(x, y, repeat=1):
    xdotool("mousemove", "--sync", x, y)
    xdotool("click", "--repeat", repeat, "--delay", 60, 1)


class Image:
    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, data

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return self.data[i], self.data[i + 1], self.data[i + 2]

    def save(self, path):
        with open(path, "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (self.width, self.height) + self.data)

    def count(self, box, predicate):
        x0, y0, x1, y1 = box
        return sum(1 for y in range(y0, y1) for x in range(x0, x1) if predicate(self.pixel(x, y)))

    def longest_run(self, box, predicate):
        """The longest horizontal run of pixels matching predicate in any row of box: (length, row, start)."""
        x0, y0, x1, y1 = box
        best = (0, -1, -1)
        for y in range(y0, y1):
            run = 0
            for x in range(x0, x1):
                if predicate(self.pixel(x, y)):
                    run += 1
                    if run > best[0]:
                        best = (run, y, x - run + 1)
                else:
                    run = 0
        return best


def screenshot():
    r = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], capture_output=True, timeout=30)
    check(r.returncode == 0, f"import failed: {r.stderr.decode(errors='replace')}")
    data = r.stdout
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    pos += 1
    check(fields[0] == b"P6" and fields[3] == b"255", "unexpected screenshot format")
    w, h = int(fields[1]), int(fields[2])
    return Image(w, h, data[pos:pos + w * h * 3])


def save_png(path):
    subprocess.run(["import", "-window", "root", path], check=True, timeout=30)


class _XSelectionEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("requestor", ctypes.c_ulong), ("selection", ctypes.c_ulong),
                ("target", ctypes.c_ulong), ("property", ctypes.c_ulong), ("time", ctypes.c_ulong)]


class _XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xselection", _XSelectionEvent), ("pad", ctypes.c_long * 24)]


def read_primary_selection(timeout=5.0):
    """The text of the X PRIMARY selection (what the last mouse selection covers), or None."""
    x = ctypes.cdll.LoadLibrary("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XCreateSimpleWindow.restype = ctypes.c_ulong
    x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 2 + [ctypes.c_uint] * 3 \
        + [ctypes.c_ulong] * 2
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XConvertSelection.argtypes = [ctypes.c_void_p] + [ctypes.c_ulong] * 5
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XPending.argtypes = [ctypes.c_void_p]
    x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(_XEvent)]
    x.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
                                     ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                     ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
                                     ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
    x.XFree.argtypes = [ctypes.c_void_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x.XOpenDisplay(None)
    check(display, "cannot open the X display")
    try:
        window = x.XCreateSimpleWindow(display, x.XDefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0)
        primary = x.XInternAtom(display, b"PRIMARY", 0)
        utf8 = x.XInternAtom(display, b"UTF8_STRING", 0)
        prop = x.XInternAtom(display, b"VRN_E2E_SELECTION", 0)
        x.XConvertSelection(display, primary, utf8, prop, window, 0)
        x.XFlush(display)
        deadline = time.monotonic() + timeout
        event = _XEvent()
        while time.monotonic() < deadline:
            if not x.XPending(display):
                time.sleep(0.02)
                continue
            x.XNextEvent(display, ctypes.byref(event))
            if event.type != 31:  # SelectionNotify
                continue
            if event.xselection.property == 0:
                return None
            actual_type, actual_format = ctypes.c_ulong(), ctypes.c_int()
            nitems, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
            x.XGetWindowProperty(display, window, prop, 0, 1 << 20, 1, 0, ctypes.byref(actual_type),
                                 ctypes.byref(actual_format), ctypes.byref(nitems), ctypes.byref(after),
                                 ctypes.byref(data))
            if not data.value:
                return None
            text = ctypes.string_at(data.value, nitems.value).decode(errors="replace")
            x.XFree(data)
            return text
        return None
    finally:
        x.XCloseDisplay(display)


# --- the launcher page, read from screenshots ------------------------------------------------------------------
# Positions are found by colour inside generous boxes of the 920 x 680 launcher window (relative coordinates),
# since the status panel grows with the length of the status message.

BADGE_COLOURS = {"ok": (143, 209, 138), "update": (224, 177, 90), "error": (224, 138, 127)}
STATUS_BOX = (40, 190, 885, 570)
BADGE_BOX = (740, 200, 885, 262)
PLAY_BOX = (640, 430, 885, 570)
SYNC_BOX = (200, 430, 460, 570)


def _near(colour, limit=28):
    return lambda p: sum((a - b) ** 2 for a, b in zip(p, colour)) <= limit * limit


def _gold(p):
    r, g, b = p
    return r >= 150 and 100 <= g <= 225 and r - b >= 60 and r > g


def _play_enabled(p):
    r, g, b = p
    return g >= 140 and g - r >= 25 and g - b >= 40


def _play_any(p):
    r, g, b = p
    return g >= 55 and g - r >= 12 and g - b >= 18


class LauncherView:
    """What a screenshot shows of the launcher window at (x, y)."""

    def __init__(self, image, origin):
        self.image, (self.ox, self.oy) = image, origin[:2]

    def box(self, box):
        x0, y0, x1, y1 = box
        return self.ox + x0, self.oy + y0, self.ox + x1, self.oy + y1

    def badge(self):
        counts = {kind: self.image.count(self.box(BADGE_BOX), _near(colour)) for kind, colour in BADGE_COLOURS.items()}
        kind = max(counts, key=counts.get)
        return kind if counts[kind] >= 25 else None

    def bar_length(self):
        """Length in pixels of the longest gold row in the status panel: the filled part of the progress bar
        (the gold button is about 150 px wide, the full bar about 810 px)."""
        return self.image.longest_run(self.box(STATUS_BOX), _gold)[0]

    def play_enabled(self):
        return self.image.count(self.box(PLAY_BOX), _play_enabled) >= 1500

    def _centre(self, box, predicate):
        x0, y0, x1, y1 = self.box(box)
        xs, ys = [], []
        for y in range(y0, y1, 2):
            for x in range(x0, x1, 2):
                if predicate(self.image.pixel(x, y)):
                    xs.append(x)
                    ys.append(y)
        check(len(xs) > 200, "button not found on the screenshot")
        return sum(xs) // len(xs), sum(ys) // len(ys)

    def play_button(self):
        return self._centre(PLAY_BOX, _play_any)

    def sync_button(self):
        return self._centre(SYNC_BOX, _gold)

    def check_button(self):
        x, y = self.sync_button()
        return x - 178, y

    def state(self):
        return {"badge": self.badge(), "bar": self.bar_length(), "play_enabled": self.play_enabled()}


def launcher_view(geometry):
    return LauncherView(screenshot(), geometry)


def wait_launcher_state(geometry, what, predicate, timeout):
    """Waits until the launcher's screenshot satisfies predicate(view); returns the view."""
    seen = {}

    def probe():
        view = launcher_view(geometry)
        seen["state"] = view.state()
        return view if predicate(view) else None

    try:
        return wait_for(what, probe, timeout, interval=0.3)
    except Failure as e:
        raise Failure(f"{e}; last seen {seen.get('state')}")


def status_message(geometry):
    """The status message's text, selected with a triple click and read from the X selection."""
    x, y = geometry[:2]
    text = ""
    # On a loaded machine the page may take the three clicks as fewer, or update the selection late: every
    # message has more than one word, so a single word or nothing means "select again".
    for attempt in range(6):
        click(x + 56, y + 268, repeat=3)
        time.sleep(0.2 * (attempt + 1))
        text = (read_primary_selection() or "").strip()
        click(x + 600, y + 40)  # clear the selection on an empty spot of the header
        if " " in text:
            break
    return text
