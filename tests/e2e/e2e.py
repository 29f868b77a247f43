#!/usr/bin/env python3
"""End-to-end scenarios: the built launcher on the current X display, driven only from outside.

usage: e2e.py BRISGARD SCENARIO [--keep]   (run under scripts/with-xvfb.sh; see tests/e2e.cmake)"""

import hashlib
import json
import os
import random
import shutil
import sys
import tempfile
import time
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import (  # noqa: E402
    GAME_TITLE, LAUNCHER_TITLE, SAMPLE_FILES, DataFolder, Failure, FakeGameServer, GamePageServer, Launcher,
    PortForwarder, check, click, find_window, find_windows, free_port, launcher_view, log, make_sample_client,
    save_png, screenshot, sha256_file, status_message, wait_for, wait_launcher_state, xdotool)

GAME_HOST = os.environ.get("VALDRUNE_GAME_HOST", "valdrune.example")
VERSION = "1.0.0"
FULL_BAR = 700          # px of the ~810 px track
UPDATE_TIMEOUT = 30     # splash (3.45 s) plus check and a 1.7 MB download on a busy machine
STORAGE_KEYS = ["vrn_client_master_volume", "vrn_client_sfx_volume", "vrn_client_music_volume",
                "vrn_client_graphics_level", "arena_music_volume", "arena_sfx_volume", "arena_volume",
                "arena_sound_muted", "lager_bgm_muted"]
STYLE_TEXT = (
    "html,body{width:100%!important;height:100%!important;margin:0!important;padding:0!important;"
    "overflow:hidden!important;}"
    "#game-container,#ui-layer{left:0!important;top:0!important;right:0!important;bottom:0!important;"
    "width:100%!important;height:100%!important;max-width:100%!important;max-height:100%!important;"
    "box-sizing:border-box!important;}"
    ".xbq-logo{top:0!important;transform:translateX(-50%)!important;}"
    ".xbq-logo img{height:132px!important;max-width:100%!important;margin:0!important;"
    "object-position:top center!important;}"
    ".xbq-bottom-bar{left:0!important;right:0!important;width:auto!important;max-width:100%!important;"
    "box-sizing:border-box!important;}"
    ".xbq-menu-bar{max-width:calc(100% - 12px)!important;box-sizing:border-box!important;}"
    ".hud-right-group{margin-right:12px!important;}")


class Run:
    """Everything one scenario starts, stopped again in reverse order."""

    def __init__(self, binary, keep):
        self.binary, self.keep = binary, keep
        self.tmp = tempfile.mkdtemp(prefix="vrn-e2e-")
        self.source = os.path.join(self.tmp, "server-client")
        os.makedirs(self.source)
        self.digests = make_sample_client(self.source)
        self.folder = DataFolder(os.path.join(self.tmp, "run"))
        self.stoppers = []
        self.launcher = None
        self.others = []  # further launchers on the same data folder

    def server(self, *options):
        server = FakeGameServer(self.source, "--version", VERSION, *options)
        self.stoppers.append(server.stop)
        return server

    def game_page(self):
        page = GamePageServer()
        self.stoppers.append(page.stop)
        return page

    def start(self, extra_env=None):
        self.launcher = Launcher(self.binary, self.folder, extra_env)
        self.stoppers.append(self.launcher.stop)
        return wait_for("the launcher window", lambda: find_window(LAUNCHER_TITLE), 30)

    def close(self, failed):
        for stop in reversed(self.stoppers):
            try:
                stop()
            except Exception as e:  # cleanup goes on
                log("cleanup:", e)
        for launcher in [self.launcher, *self.others] if failed else []:
            if launcher:
                log(f"output of {launcher.out_path}:\n" + launcher.output()[-4000:])
        if self.keep or failed:
            log("files kept in", self.tmp)
        else:
            shutil.rmtree(self.tmp, ignore_errors=True)


def up_to_date(view):
    return view.badge() == "ok" and view.bar_length() >= FULL_BAR and view.play_enabled()


def failed_state(view):
    return view.badge() == "error" and view.bar_length() < 300 and not view.play_enabled()


def check_client_matches(run, paths=None):
    for rel in paths or SAMPLE_FILES:
        full = os.path.join(run.folder.public, *rel.split("/"))
        check(os.path.isfile(full), f"{rel} missing under cache/public")
        check(sha256_file(full) == run.digests[rel], f"{rel} under cache/public has the wrong digest")


def check_no_partial(run):
    partial = [f for f in run.folder.files() if f.endswith(".partial")]
    check(not partial, f".partial files left: {partial}")


def file_requests(server):
    return server.stats()["file_requests"]


# --- scenarios -------------------------------------------------------------------------------------------------

def scenario_defaults(run):
    """No settings file: the defaults are written, the window opens with its title, and the local asset server
    listens on loopback and serves the download root with the cross-origin headers."""
    geo = run.start({"https_proxy": f"http://127.0.0.1:{free_port()}", "no_proxy": ""})
    check(geo[2:] == (920, 680), f"launcher window is {geo[2]} x {geo[3]}, expected 920 x 680")
    settings = wait_for("settings.json", lambda: os.path.isfile(run.folder.settings_path)
                        and json.load(open(run.folder.settings_path)), 10)
    expected = {"game_url": f"https://{GAME_HOST}/index.php",
                "manifest_url": f"https://{GAME_HOST}/public/api/client_manifest.php",
                "master_volume": 0.85, "sfx_volume": 1.0, "music_volume": 0.75, "graphics_level": 2,
                "fullscreen": False, "window_width": 1440, "window_height": 900}
    check(settings == expected, f"settings.json holds {settings}")
    check(list(settings) == list(expected), f"settings.json key order {list(settings)}")
    ports = wait_for("a loopback listening socket of the launcher", run.launcher.listening_ports, 10)
    check(len(ports) == 1, f"expected one listening loopback port, found {ports}")
    os.makedirs(os.path.join(run.folder.public, "Models"), exist_ok=True)
    with open(os.path.join(run.folder.public, "Models", "Hero.glb"), "wb") as f:
        f.write(b"glTF-local")
    with urllib.request.urlopen(f"http://127.0.0.1:{ports[0]}/Models/Hero.glb?v=3", timeout=10) as r:
        check(r.status == 200 and r.read() == b"glTF-local", "the local asset server did not serve the file")
        check(r.headers["Access-Control-Allow-Origin"] == "*", "no Access-Control-Allow-Origin: *")
        check(r.headers["Content-Type"] == "model/gltf-binary", f"content type {r.headers['Content-Type']}")
    # the default host cannot be reached here (a dead proxy): the automatic update fails and says so
    wait_launcher_state(geo, "the failed automatic update", failed_state, UPDATE_TIMEOUT)
    check(run.launcher.alive(), "the launcher ended")


def scenario_first_sync(run):
    """Empty client: after the splash the automatic update checks and downloads everything by itself."""
    server = run.server()
    page = run.game_page()
    run.folder.write_settings(game_url=page.url(), manifest_url=server.url)
    geo = run.start()
    splash = launcher_view(geo)
    check(splash.badge() is None and not splash.play_enabled(), "status panel visible during the splash")
    view = wait_launcher_state(geo, "badge 'Aktuell', a full bar and an enabled play button", up_to_date,
                               UPDATE_TIMEOUT)
    log("state after the update:", view.state())
    check(status_message(geo) == "Client ist aktuell.", "status message after the automatic update")
    check_client_matches(run)
    check_no_partial(run)
    with open(run.folder.version_path) as f:
        check(f.read() == VERSION, "local_version.txt does not hold the manifest's version")
    with open(run.folder.index_path) as f:
        index = json.load(f)
    check(list(index) == ["entries"], f"hash_index.json keys {list(index)}")
    check(set(index["entries"]) == set(SAMPLE_FILES), f"index paths {sorted(index['entries'])}")
    for rel, entry in index["entries"].items():
        full = os.path.join(run.folder.public, *rel.split("/"))
        check(list(entry) == ["size", "mtime", "sha256"], f"index entry keys {list(entry)}")
        check(entry["sha256"] == run.digests[rel], f"index digest of {rel}")
        check(entry["size"] == os.path.getsize(full), f"index size of {rel}")
        check(entry["mtime"] == int(os.stat(full).st_mtime), f"index mtime of {rel}")
    stats = server.stats()
    check(sorted(stats["paths"]) == sorted(SAMPLE_FILES), f"file requests {stats['paths']}")


def scenario_second_start(run):
    """A complete client whose version file matches: the check answers from the version, no file request."""
    server = run.server()
    run.folder.write_settings(game_url="http://127.0.0.1:9/index.html", manifest_url=server.url)
    run.folder.install_client(run.source, VERSION + "\n")
    geo = run.start()
    wait_launcher_state(geo, "badge 'Aktuell'", up_to_date, UPDATE_TIMEOUT)
    check(status_message(geo) == "Client ist aktuell.", "status message")
    check(file_requests(server) == 0, f"file requests reached the server: {server.stats()['paths']}")
    check(not os.path.exists(run.folder.index_path), "the index was written although the version matched")


def scenario_repair(run):
    """One damaged local file and one the server lists with a wrong digest: the first is repaired, the second
    reported and kept, and play stays disabled."""
    damaged, wrong = "models/hero.glb", "textures/stone.png"
    server = run.server("--wrong-digest", wrong)
    run.folder.write_settings(game_url="http://127.0.0.1:9/index.html", manifest_url=server.url)
    run.folder.install_client(run.source)
    target = os.path.join(run.folder.public, *damaged.split("/"))
    with open(target, "r+b") as f:
        f.seek(1000)
        f.write(b"\0" * 64)  # same size, other bytes: only the digest tells
    kept = os.path.join(run.folder.public, *wrong.split("/"))
    kept_stat = os.stat(kept)
    geo = run.start()
    wait_launcher_state(geo, "the failed automatic update", failed_state, UPDATE_TIMEOUT)
    message = status_message(geo)
    expected = f"Hash mismatch für {wrong}: erwartet {'0' * 64}, got {run.digests[wrong]}"
    check(message == expected, f"status message {message!r}, expected {expected!r}")
    check(sha256_file(target) == run.digests[damaged], "the damaged file was not repaired")
    check(sha256_file(kept) == run.digests[wrong] and os.stat(kept).st_mtime_ns == kept_stat.st_mtime_ns,
          "the file with the wrong digest was not kept as it was")
    check_no_partial(run)
    check(sorted(server.stats()["paths"]) == sorted([damaged, wrong]), f"file requests {server.stats()['paths']}")
    check(not os.path.exists(run.folder.version_path), "local_version.txt written after a failed sync")
    # pressing the disabled play button does nothing; a check pressed next shows that the page has taken the
    # press: a game start would have kept the page busy, the check refused, until its window was open
    click(*launcher_view(geo).play_button())
    click(*launcher_view(geo).check_button())
    wait_launcher_state(geo, "badge 'Update verfügbar' after 'Aktualität prüfen'",
                        lambda v: v.badge() == "update" and not v.play_enabled(), 20)
    check(find_window(GAME_TITLE) is None, "a game window opened from a disabled play button")


VOLUME_CASES = [
    # (master, sfx, music, graphics) -> the nine local-storage texts
    ((0.0, 1.0, 0.75, 1), ["0", "1", "0.75", "1", "0", "0", "0", "1", "1"]),
    ((1.5, 0.5, 1.0, 3), ["1", "0.5", "1", "3", "1", "0.5", "1", "0", "0"]),
    ((-0.5, 1.0, 1.0, 0), ["0", "1", "1", "0", "0", "0", "0", "1", "1"]),
    ((1.0, 1.0, 0.0001, 2), ["1", "1", "0.0001", "2", "0.0001", "1", "0.0001", "1", "1"]),
    ((1.0, 1.0, 0.0002, 2), ["1", "1", "0.0002", "2", "0.0002", "1", "0.0002", "0", "0"]),
]
DEFAULT_STORAGE = ["0.85", "1", "0.75", "2", "0.6375", "0.85", "0.6375", "0", "0"]


def check_game_report(report, run, origin_port, storage, settings):
    check(report["has_client"], "no __VRN_CLIENT on the game page")
    origin = f"http://127.0.0.1:{origin_port}"
    check(report["localAssetOrigin"] == origin, f"localAssetOrigin {report['localAssetOrigin']}, expected {origin}")
    check(report["preferLocalModels"] is True and report["exitApp"] == "function", "preferLocalModels / exitApp")
    check(report["settings"] == settings, f"__VRN_CLIENT.settings {report['settings']}")
    got = [report["storage"][k] for k in STORAGE_KEYS]
    check(got == storage, f"local storage {dict(zip(STORAGE_KEYS, got))}, expected {storage}")
    check(report["style_count"] == 1 and report["style_text"] == STYLE_TEXT, "the viewport style element")
    check(report["use_container_size"] is True and report["pillarbox"] is True, "the arena window properties")
    check(report["origin_command"] == [{"ok": True, "value": origin}] * 2,
          f"local_asset_origin from the game page: {report['origin_command']}")
    info = report["cache_info"]
    check(info["ok"] and info["value"]["exists"] is True
          and os.path.realpath(info["value"]["cache_dir"]) == os.path.realpath(run.folder.public),
          f"cache_info {info}")


def scenario_play(run):
    """'Spiel starten' opens the game window on the served page, which finds the client script's values and
    the local files; a reload runs the script again; start_game replaces the window with new settings; exitApp
    ends the launcher with code 0."""
    server = run.server()
    page = run.game_page()
    asset = "models/props/Barrel.fbx"
    settings = run.folder.write_settings(game_url=page.url(asset), manifest_url=server.url)
    run.folder.install_client(run.source, VERSION)
    geo = run.start()
    view = wait_launcher_state(geo, "an enabled play button", up_to_date, UPDATE_TIMEOUT)
    check(find_window(GAME_TITLE) is None, "a game window before play")
    click(*view.play_button())
    report = page.next_report(20, "load")
    game = wait_for("the game window", lambda: find_window(GAME_TITLE), 10)
    log("game window", game, "report", {k: report[k] for k in ("loads", "localAssetOrigin", "asset")})
    check(game[2:] == (1440, 900), f"game window {game[2]} x {game[3]}, expected 1440 x 900")
    check(report["window"] == {"innerWidth": 1440, "innerHeight": 900}, f"game page size {report['window']}")
    ports = run.launcher.listening_ports()
    check(len(ports) == 1, f"listening ports {ports}")
    check_game_report(report, run, ports[0], DEFAULT_STORAGE, settings)
    fetched = report["asset"]
    # a cross-origin fetch in cors mode only resolves when the reply carries the right headers; the page can
    # read Content-Type because the server exposes it
    check(fetched.get("status") == 200 and fetched.get("sha256") == run.digests[asset]
          and fetched.get("content_type") == "application/octet-stream",
          f"fetching {asset} from the local asset origin: {fetched}")
    # the page paints its own colour (#204060) in the game window
    spot = (game[0] + game[2] // 2, game[1] + game[3] - 40)
    wait_for("the game page's colour in the game window", lambda: screenshot().pixel(*spot) == (32, 64, 96), 10)

    page.order(do="reload")
    again = page.next_report(15, "load")
    check(again["loads"] == 2, f"reload count {again['loads']}")
    check_game_report(again, run, ports[0], DEFAULT_STORAGE, settings)

    for (master, sfx, music, graphics), storage in VOLUME_CASES:
        changed = dict(settings, master_volume=master, sfx_volume=sfx, music_volume=music, graphics_level=graphics)
        page.order(do="invoke", cmd="save_client_settings", args={"settings": changed})
        saved = page.next_report(10, "invoke")
        check(saved["ok"], f"save_client_settings from the game page: {saved}")
        page.order(do="invoke", cmd="start_game")
        report = page.next_report(15, "load")
        check(report["loads"] == 1, "start_game did not open a fresh game window")
        check_game_report(report, run, ports[0], storage, changed)

    # window sizes: the minimum inner size holds for small settings; fullscreen covers the screen
    screen = screenshot()
    for fields, expected in (({"window_width": 800, "window_height": 600}, (1024, 700)),
                             ({"window_width": 1200, "window_height": 760, "fullscreen": True},
                              (screen.width, screen.height))):
        changed = dict(settings, **fields)
        page.order(do="invoke", cmd="save_client_settings", args={"settings": changed})
        check(page.next_report(10, "invoke")["ok"], "save_client_settings from the game page")
        page.order(do="invoke", cmd="start_game")
        report = page.next_report(15, "load")
        size = (report["window"]["innerWidth"], report["window"]["innerHeight"])
        check(size == expected, f"game page size {size} for {fields}, expected {expected}")
        game = wait_for("the game window", lambda: find_window(GAME_TITLE), 10)
        check(game[2:] == expected, f"game window {game} for {fields}, expected {expected}")

    page.order(do="exit")
    code = run.launcher.wait_exit(15)
    check(code == 0, f"exitApp ended the launcher with code {code}, expected 0")


def scenario_path_escape(run):
    """A manifest path that leaves the download folder: nothing is written, the error names the path."""
    bad = "../escaped.bin"
    manifest = {"ok": True, "version": VERSION, "file_count": 2, "total_bytes": 20, "base_url": None,
                "files": [{"path": "index.json", "size": 10, "sha256": run.digests["index.json"], "kind": "asset"},
                          {"path": bad, "size": 10, "sha256": "1" * 64, "kind": "asset"}]}
    manifest_path = os.path.join(run.tmp, "manifest.json")
    with open(manifest_path, "w") as f:
        json.dump(manifest, f)
    server = run.server("--manifest", manifest_path)
    run.folder.write_settings(game_url="http://127.0.0.1:9/index.html", manifest_url=server.url)
    before = run.folder.files()
    geo = run.start()
    wait_launcher_state(geo, "the failed automatic update", failed_state, UPDATE_TIMEOUT)
    message = status_message(geo)
    check(message.startswith(bad + ": "), f"status message {message!r} does not name {bad}")
    check(file_requests(server) == 0, "file requests reached the server")
    check(not os.path.exists(os.path.join(run.folder.client, "cache", "escaped.bin")), "escaped.bin written")
    new = [f for f in run.folder.files() if f not in before]
    check(not any("escaped" in f for f in new), f"escaped.bin written: {new}")
    ours = [f for f in new if f.startswith("data/Valdrune/")]
    allowed = ("data/Valdrune/client/settings.json", "data/Valdrune/client/hash_index.json",
               "data/Valdrune/client/launcher.lock")
    check(all(f in allowed for f in ours), f"the launcher wrote {ours}")
    check(not os.listdir(run.folder.public) if os.path.isdir(run.folder.public) else True,
          f"files in the download root: {os.listdir(run.folder.public)}")


def scenario_server_down(run):
    """The game server is down: the client's error is shown and the launcher stays usable; once the server is
    up, a check and a synchronisation started from the buttons succeed."""
    server = run.server()
    port = free_port()
    url = f"http://127.0.0.1:{port}/public/api/client_manifest.php"
    run.folder.write_settings(game_url="http://127.0.0.1:9/index.html", manifest_url=url)
    geo = run.start()
    wait_launcher_state(geo, "the failed automatic update", failed_state, UPDATE_TIMEOUT)
    message = status_message(geo)
    check(message.startswith("error sending request for url") and f"127.0.0.1:{port}" in message,
          f"status message {message!r}")
    forwarder = PortForwarder(port, server.port)
    run.stoppers.append(forwarder.stop)
    click(*launcher_view(geo).check_button())
    wait_launcher_state(geo, "badge 'Update verfügbar' after 'Aktualität prüfen'",
                        lambda v: v.badge() == "update" and not v.play_enabled(), 20)
    check(file_requests(server) == 0, "the check downloaded files")
    click(*launcher_view(geo).sync_button())
    wait_launcher_state(geo, "badge 'Aktuell' after 'Aktualisieren'", up_to_date, 30)
    check_client_matches(run)
    check_no_partial(run)


def scenario_bind_failure(run, shim):
    """The local asset server cannot bind: the window still opens, play answers the bind error; once binding
    works again, the next play starts the server and opens the game."""
    flag = os.path.join(run.tmp, "fail-bind")
    open(flag, "w").close()
    server = run.server()
    page = run.game_page()
    run.folder.write_settings(game_url=page.url("index.json"), manifest_url=server.url)
    run.folder.install_client(run.source, VERSION)
    geo = run.start({"LD_PRELOAD": shim, "VRN_E2E_BIND_FAIL_FLAG": flag})
    view = wait_launcher_state(geo, "an enabled play button", up_to_date, UPDATE_TIMEOUT)
    check(run.launcher.listening_ports() == [], "the launcher listens although bind fails")
    click(*view.play_button())
    wait_launcher_state(geo, "badge 'Start-Fehler'", lambda v: v.badge() == "error", 15)
    message = status_message(geo)
    # the server library's or the system's wording, passed through: it carries the system's text for the errno
    check("Cannot assign requested address" in message, f"status message {message!r}")
    check(find_window(GAME_TITLE) is None, "a game window opened without a local asset server")
    os.unlink(flag)
    click(*launcher_view(geo).play_button())
    report = page.next_report(20, "load")
    ports = run.launcher.listening_ports()
    check(len(ports) == 1 and report["localAssetOrigin"] == f"http://127.0.0.1:{ports[0]}",
          f"origin {report.get('localAssetOrigin')} with ports {ports}")
    check(report["asset"].get("sha256") == run.digests["index.json"], f"asset fetch {report['asset']}")
    page.order(do="exit")
    check(run.launcher.wait_exit(15) == 0, "exit code")


def scenario_shared_folder(run, count):
    """Launchers started together on one data folder, against a manifest of a few hundred files: their
    synchronisations take turns, so each file is downloaded once, every launcher ends 'Aktuell', and every file
    is in place and verified, with the version written."""
    source = os.path.join(run.tmp, "many-files")
    rng = random.Random(11)
    digests = {}
    for i in range(300):
        rel = f"pack{i % 12}/file{i:03d}.bin"
        data = rng.randbytes(rng.randrange(200, 6000))
        os.makedirs(os.path.join(source, f"pack{i % 12}"), exist_ok=True)
        with open(os.path.join(source, *rel.split("/")), "wb") as f:
            f.write(data)
        digests[rel] = hashlib.sha256(data).hexdigest()
    # A little wait per file keeps one synchronisation running while the next launcher starts its own.
    server = FakeGameServer(source, "--version", VERSION, "--delay", "0.05")
    run.stoppers.append(server.stop)
    run.folder.write_settings(game_url="http://127.0.0.1:9/index.html", manifest_url=server.url)
    launchers = [Launcher(run.binary, run.folder, name=f"launcher-{i}") for i in range(count)]
    run.launcher, run.others = launchers[0], launchers[1:]
    run.stoppers.extend(launcher.stop for launcher in launchers)
    windows = wait_for(f"{count} launcher windows",
                       lambda: found if len(found := find_windows(LAUNCHER_TITLE)) == count else None, 60)
    # Without a window manager every window sits at 0,0: side by side they can be seen at once.
    for i, (wid, _) in enumerate(windows):
        xdotool("windowmove", wid, i * 940, 0)
    places = {(i * 940, 0) for i in range(count)}

    def side_by_side():
        geos = sorted(geo for _, geo in find_windows(LAUNCHER_TITLE))
        return geos if {geo[:2] for geo in geos} == places else None

    moved = wait_for("the windows side by side", side_by_side, 10)
    for geo in moved:
        wait_launcher_state(geo, f"'Aktuell' in the launcher at x={geo[0]}", up_to_date, UPDATE_TIMEOUT)
    for geo in moved:
        check(status_message(geo) == "Client ist aktuell.", f"status message of the launcher at x={geo[0]}")
    for rel, digest in digests.items():
        full = os.path.join(run.folder.public, *rel.split("/"))
        check(os.path.isfile(full) and sha256_file(full) == digest, f"{rel} missing or wrong")
    check_no_partial(run)
    with open(run.folder.version_path) as f:
        check(f.read() == VERSION, "local_version.txt does not hold the manifest's version")
    check(file_requests(server) == len(digests), f"{file_requests(server)} file requests for {len(digests)} files")
    check(all(launcher.alive() for launcher in launchers), "a launcher ended")


SCENARIOS = {
    "defaults": scenario_defaults,
    "first_sync": scenario_first_sync,
    "second_start": scenario_second_start,
    "repair": scenario_repair,
    "play": scenario_play,
    "path_escape": scenario_path_escape,
    "server_down": scenario_server_down,
    "bind_failure": scenario_bind_failure,
    "two_launchers": lambda run: scenario_shared_folder(run, 2),
    "three_launchers": lambda run: scenario_shared_folder(run, 3),
}


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    keep = "--keep" in sys.argv
    if len(args) < 2 or args[1] not in SCENARIOS:
        sys.exit(__doc__ + "\nscenarios: " + ", ".join(SCENARIOS))
    binary, name = os.path.abspath(args[0]), args[1]
    run = Run(binary, keep)
    failed = True
    started = time.monotonic()
    try:
        if name == "bind_failure":
            SCENARIOS[name](run, os.path.abspath(args[2]))
        else:
            SCENARIOS[name](run)
        failed = False
    except Failure as e:
        try:
            shot = os.path.join(run.tmp, "failure.png")
            save_png(shot)
            log("screenshot at failure:", shot)
        except Exception:
            pass
        log(f"FAILED {name}: {e}")
    finally:
        run.close(failed)
    log(f"{name}: {'failed' if failed else 'passed'} in {time.monotonic() - started:.1f} s")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
