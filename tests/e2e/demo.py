#!/usr/bin/env python3
"""The demo run: the launcher against a local demo game server with a small generated sample client, in a
temporary data folder, so the whole road (splash, check, download with progress, "Aktuell", game window) works
without the public game host.

usage: demo.py BRISGARD OUTDIR [--headless]
With --headless (no display of one's own; run under scripts/with-xvfb.sh) it presses "Spiel starten" itself,
writes OUTDIR/launcher-after-update.png and OUTDIR/game-window.png, and ends the launcher through the game
page's exitApp. Otherwise it runs until the launcher is closed."""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import (  # noqa: E402
    GAME_TITLE, LAUNCHER_TITLE, DataFolder, Failure, FakeGameServer, GamePageServer, Launcher, click, find_window,
    log, make_sample_client, screenshot, wait_for, wait_launcher_state)


def save_window(geometry, path):
    x, y, w, h = geometry
    subprocess.run(["import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage", path], check=True,
                   timeout=30)


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    headless = "--headless" in sys.argv
    if len(args) != 2:
        sys.exit(__doc__)
    binary, outdir = os.path.abspath(args[0]), os.path.abspath(args[1])
    os.makedirs(outdir, exist_ok=True)
    tmp = tempfile.mkdtemp(prefix="vrn-demo-")
    source = os.path.join(tmp, "sample-client")
    os.makedirs(source)
    make_sample_client(source)
    server = FakeGameServer(source, "--version", "demo-1.0.0", "--delay", "0.3")
    page = GamePageServer()
    folder = DataFolder(os.path.join(tmp, "run"))
    folder.write_settings(game_url=page.url("models/hero.glb"), manifest_url=server.url)
    log("demo game server", server.url)
    log("game page", page.url())
    log("data folder", folder.data)
    launcher = Launcher(binary, folder)
    code = 1
    try:
        geo = wait_for("the launcher window", lambda: find_window(LAUNCHER_TITLE), 30)
        if not headless:
            code = launcher.proc.wait()
            return
        view = wait_launcher_state(geo, "badge 'Aktuell'", lambda v: v.badge() == "ok" and v.play_enabled(), 60)
        shot = os.path.join(outdir, "launcher-after-update.png")
        save_window(geo, shot)
        log("launcher after the update:", shot)
        click(*view.play_button())
        page.next_report(20, "load")
        game = wait_for("the game window", lambda: find_window(GAME_TITLE), 10)
        spot = (game[0] + game[2] // 2, game[1] + game[3] - 40)
        wait_for("the painted game page", lambda: screenshot().pixel(*spot) == (32, 64, 96), 10)
        shot = os.path.join(outdir, "game-window.png")
        save_window(game, shot)
        log("game window:", shot)
        page.order(do="exit")
        code = launcher.wait_exit(15)
        log("launcher ended with code", code)
    except Failure as e:
        log("demo failed:", e)
        log(launcher.output()[-3000:])
        code = 1
    finally:
        launcher.stop()
        page.stop()
        server.stop()
        shutil.rmtree(tmp, ignore_errors=True)
        sys.exit(code)


if __name__ == "__main__":
    main()
