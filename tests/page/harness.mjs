// One Chromium for the whole run, a loopback server for the built page, and a small driver per page.
import { after } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import path from "node:path";
import { chromium } from "playwright-core";

export const pageDir = process.env.VALDRUNE_PAGE_DIR;
export const gameHost = process.env.VALDRUNE_GAME_HOST;
export const artifactsDir = process.env.VALDRUNE_PAGE_ARTIFACTS;
if (!pageDir || !gameHost || !artifactsDir) {
  throw new Error("VALDRUNE_PAGE_DIR, VALDRUNE_GAME_HOST and VALDRUNE_PAGE_ARTIFACTS must be set (the CTest entry does)");
}
// Page tests run side by side, each in a browser context of its own.
export const concurrency = 6;

export const DEFAULT_GAME_URL = `https://${gameHost}/index.php`;
export const DEFAULT_MANIFEST_URL = `https://${gameHost}/public/api/client_manifest.php`;

export const defaultSettings = () => ({
  game_url: DEFAULT_GAME_URL,
  manifest_url: DEFAULT_MANIFEST_URL,
  master_volume: 0.85,
  sfx_volume: 1.0,
  music_volume: 0.75,
  graphics_level: 2,
  fullscreen: false,
  window_width: 1440,
  window_height: 900,
});

export const report = (fields = {}) => ({
  ok: true,
  up_to_date: true,
  remote_version: "1.4.2",
  local_version: "1.4.2",
  need_count: 0,
  need_bytes: 0,
  total_files: 340,
  message: "Client ist aktuell.",
  ...fields,
});

const standInSource = await readFile(new URL("./shell-stand-in.js", import.meta.url), "utf8");

const contentTypes = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".jpg": "image/jpeg",
  ".png": "image/png",
};

const server = createServer(async (request, response) => {
  const urlPath = new URL(request.url, "http://localhost").pathname;
  const file = path.join(pageDir, urlPath === "/" ? "index.html" : urlPath);
  if (!file.startsWith(pageDir + path.sep)) {
    response.writeHead(404).end();
    return;
  }
  try {
    const body = await readFile(file);
    response.writeHead(200, { "Content-Type": contentTypes[path.extname(file)] ?? "application/octet-stream" });
    response.end(body);
  } catch {
    response.writeHead(404).end();
  }
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const origin = `http://127.0.0.1:${server.address().port}`;

const browser = await chromium.launch({
  executablePath: "/usr/bin/chromium",
  headless: true,
  // Playwright gives the browser a fresh temporary profile of its own (--user-data-dir).
  args: [
    "--headless",
    "--no-sandbox",
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
  ],
});

after(async () => {
  await browser.close();
  server.close();
});

const within = (promise, ms, what) => {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(what())), ms);
  });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
};

// Browser contexts are reused from test to test (a new page process costs more than the test itself); each test
// loads the page afresh, which resets the page, its stand-in and its timers. The fake clock belongs to the context
// and stands still except when a test moves it. Nothing but the local server is reachable, so the web fonts never
// arrive and the page shows its fallback faces.
const idle = [];

async function newTab() {
  const context = await browser.newContext();
  await context.route((url) => url.origin !== origin, (route) => route.abort());
  const page = await context.newPage();
  // A click on a button that stays disabled fails the test sooner than after Playwright's 30 s.
  page.setDefaultTimeout(15000);
  const tab = { context, page, errors: [] };
  page.on("pageerror", (error) => tab.errors.push(error));
  await page.addInitScript({ content: standInSource });
  // The installed clock runs until it is paused; the pause point lies far enough ahead for a loaded machine.
  await page.clock.install({ time: 0 });
  await page.clock.pauseAt(600000);
  return tab;
}

// With `still` the page's animations and transitions are off: the behaviour tests need none, and clicks would
// otherwise wait for the panels' entry animation to settle.
async function openLauncher({ width = 920, height = 680, holdListen = false, still = true } = {}) {
  const tab = idle.pop() ?? (await newTab());
  tab.errors.length = 0;
  await tab.page.setViewportSize({ width, height });
  await tab.page.goto(`${origin}/index.html${holdListen ? "?hold-listen" : ""}`, { waitUntil: "domcontentloaded" });
  if (still) {
    await tab.page.addStyleTag({
      content: "*, *::before, *::after { animation: none !important; transition: none !important; }",
    });
  }
  return new Launcher(tab);
}

// A test body with a fresh launcher page; the page must raise no script error.
export const withLauncher = (options, body) => async () => {
  const lp = await openLauncher(options);
  try {
    await body(lp);
    assert.deepEqual(lp.pageErrors, []);
  } finally {
    await lp.close();
  }
};

class Launcher {
  constructor(tab) {
    this.tab = tab;
    this.page = tab.page;
    this.pageErrors = tab.errors;
  }

  // The page stays as it is (its clock stands still) until the next test loads it again on the same origin, which
  // keeps the page process.
  close() {
    idle.push(this.tab);
  }

  log() {
    return this.page.evaluate(() => window.__standIn.log());
  }

  async commands() {
    return (await this.log()).map((c) => c.cmd);
  }

  #settle(kind, cmd, value) {
    return within(
      this.page.evaluate(([k, c, v]) => window.__standIn[k](c, v), [kind, cmd, value]),
      15000,
      () => `no call of ${cmd} arrived`,
    );
  }

  // Answers the next call of cmd (waiting for it) and returns the call's record.
  answer(cmd, value = null) {
    return this.#settle("answer", cmd, value);
  }

  reject(cmd, error) {
    return this.#settle("reject", cmd, error);
  }

  emitProgress(payload) {
    return this.page.evaluate((p) => window.__standIn.emit("sync-progress", p), payload);
  }

  advance(ms) {
    return this.page.clock.runFor(ms);
  }

  // Start-up with the given stored settings, through the splash, up to the automatic check's reply.
  async boot({ settings = defaultSettings(), check = report() } = {}) {
    await this.answer("get_settings", settings);
    await this.advance(3450);
    if (check) await this.answer("check_client_updates", check);
  }

  text(id) {
    return this.page.locator(`#${id}`).textContent();
  }

  async state() {
    return this.page.evaluate(() => {
      const text = (id) => document.getElementById(id).textContent;
      const disabled = (id) => document.getElementById(id).disabled;
      return {
        badge: document.getElementById("status-badge").className + " | " + text("status-badge"),
        message: text("status-message"),
        label: text("progress-label"),
        percent: text("progress-percent"),
        detail: text("progress-detail"),
        bar: document.getElementById("progress-bar").style.width,
        valuenow: document.querySelector(".progress-track").getAttribute("aria-valuenow"),
        buttons: ["btn-check", "btn-sync", "btn-save", "btn-play"].map((id) => (disabled(id) ? "off" : "on")).join(" "),
      };
    });
  }

  click(id) {
    return this.page.click(`#${id}`);
  }
}
