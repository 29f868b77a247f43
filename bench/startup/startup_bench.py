#!/usr/bin/env python3
"""Start-up and idle-memory figures of the built launcher, on the current X display.

1. Time from spawning the program to the end of the launcher page's first command call, against the bare web
   view of the shell (empty_page_bench) loading an empty app-scheme page that makes one call; both measured the
   same way by first_reply_shim (the bridge's first answer), medians of RUNS alternating runs.
2. Resident memory when idle after the automatic update (an empty client synchronised from the fake game server
   with the sample client): the launcher process alone and with the web view's helper processes.

usage: startup_bench.py BUILD_FOLDER [RUNS]"""

import hashlib
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from harness import DataFolder, FakeGameServer, Launcher, free_port, make_sample_client, wait_for  # noqa: E402


def first_reply_ms(binary, folder, shim, reply_file):
    if os.path.exists(reply_file):
        os.unlink(reply_file)
    env = folder.env()
    env.update(LD_PRELOAD=shim, VRN_BENCH_REPLY_FILE=reply_file)
    start = time.monotonic_ns()
    proc = subprocess.Popen([binary], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            stdin=subprocess.DEVNULL, start_new_session=True)
    try:
        def done():
            if os.path.exists(reply_file):
                text = open(reply_file).read().strip()
                return text or None
            return None
        stamp = int(wait_for("the first command call", done, 60, interval=0.005))
        return (stamp - start) / 1e6
    finally:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait()


def sha256_of(path):
    try:
        with open(path, "rb") as f:
            return hashlib.sha256(f.read()).hexdigest()
    except OSError:
        return None


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def group_rss_kib(pgid):
    total = 0
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            if int(fields[2]) == pgid:  # field 5 of stat: the process group
                total += rss_kib(int(entry))
        except (OSError, IndexError, ValueError):
            continue
    return total


def main():
    build = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    brisgard = os.path.join(build, "src", "brisgard")
    anchor = os.path.join(build, "bench", "startup", "empty_page_bench")
    shim = os.path.join(build, "bench", "startup", "first_reply_shim.so")
    for path in (brisgard, anchor, shim):
        if not os.path.exists(path):
            sys.exit(f"missing {path}: build the targets brisgard, empty_page_bench and first_reply_shim")
    tmp = tempfile.mkdtemp(prefix="vrn-bench-")
    reply_file = os.path.join(tmp, "reply")

    # 1: start-up. The launcher's settings point at a closed loopback port, so no lookup leaves the machine.
    launcher_times, anchor_times = [], []
    for i in range(runs):
        folder = DataFolder(os.path.join(tmp, f"start-{i}"))
        folder.write_settings(game_url="http://127.0.0.1:9/index.html",
                              manifest_url=f"http://127.0.0.1:{free_port()}/public/api/client_manifest.php")
        launcher_times.append(first_reply_ms(brisgard, folder, shim, reply_file))
        anchor_times.append(first_reply_ms(anchor, DataFolder(os.path.join(tmp, f"anchor-{i}")), shim, reply_file))
    launcher_ms, anchor_ms = statistics.median(launcher_times), statistics.median(anchor_times)
    print(f"cores: {os.cpu_count()}")
    print(f"start to first page command: launcher {launcher_ms:.0f} ms, bare web view (empty app page) "
          f"{anchor_ms:.0f} ms, ratio {launcher_ms / anchor_ms:.2f} (medians of {runs}; "
          f"launcher {sorted(round(t) for t in launcher_times)}, anchor {sorted(round(t) for t in anchor_times)})")

    # 2: idle memory after the automatic update.
    source = os.path.join(tmp, "client")
    os.makedirs(source)
    digests = make_sample_client(source)
    server = FakeGameServer(source, "--version", "bench-1")
    folder = DataFolder(os.path.join(tmp, "memory"))
    folder.write_settings(game_url="http://127.0.0.1:9/index.html", manifest_url=server.url)
    launcher = Launcher(brisgard, folder)
    try:
        wait_for("the automatic update", lambda: os.path.exists(folder.version_path)
                 and open(folder.version_path).read() == "bench-1", 60)
        arrived = sum(1 for path, digest in digests.items()
                      if sha256_of(os.path.join(folder.public, *path.split("/"))) == digest)
        if arrived != len(digests):
            sys.exit(f"FAILED: the automatic update brought {arrived} of the {len(digests)} sample files intact")
        time.sleep(3.0)  # let the page settle into idle
        own, group = rss_kib(launcher.proc.pid), group_rss_kib(launcher.proc.pid)
        print(f"idle resident memory after the automatic update: launcher process {own / 1024:.1f} MiB, "
              f"with the web view's processes {group / 1024:.1f} MiB")
    finally:
        launcher.stop()
        server.stop()
        subprocess.run(["rm", "-rf", tmp])


if __name__ == "__main__":
    main()
