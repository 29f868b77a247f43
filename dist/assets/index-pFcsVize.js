// The launcher page: shows the client state, keeps the settings form and drives the native commands.

// The host in these two addresses is a placeholder: the build writes the VALDRUNE_GAME_HOST setting over it, the
// setting that also gives the native defaults.
const DEFAULT_GAME_URL = "https://@VALDRUNE_GAME_HOST@/index.php";
const DEFAULT_MANIFEST_URL = "https://@VALDRUNE_GAME_HOST@/public/api/client_manifest.php";

const LEGACY_GAME_URLS = [
  "http://127.0.0.1:8080/index.php",
  "http://localhost:8080/index.php",
  "http://127.0.0.1:8080/public/index.php",
  "http://localhost:8080/public/index.php",
];
const LEGACY_MANIFEST_URLS = [
  "http://127.0.0.1:8080/public/api/client_manifest.php",
  "http://localhost:8080/public/api/client_manifest.php",
];
const LAGER_PAGE = /[?&]page=lager\b/i;

let busy = false;
let lastReport = null;

function invoke(cmd, args) {
  return window.__SHELL_INTERNALS__.invoke(cmd, args);
}

async function listen(event, handler) {
  const eventId = await invoke("plugin:event|listen", {
    event,
    target: { kind: "Any" },
    handler: window.__SHELL_INTERNALS__.transformCallback(handler, false),
  });
  return async () => {
    window.__SHELL_EVENT_INTERNALS__.unregisterListener(event, eventId);
    await invoke("plugin:event|unlisten", { event, eventId });
  };
}

const byId = (id) => document.getElementById(id);

function setText(id, text) {
  const el = byId(id);
  if (el) el.textContent = text;
}

function setBadge(kind, text) {
  const el = byId("status-badge");
  if (!el) return;
  el.className = `badge badge-${kind}`;
  el.textContent = text;
}

function setProgress(percent, label, detail = "") {
  const n = Number(percent);
  const p = Number.isFinite(n) ? Math.min(100, Math.max(0, n)) : 0;
  const rounded = Math.round(p);
  const bar = byId("progress-bar");
  if (bar) bar.style.width = `${p}%`;
  setText("progress-percent", `${rounded}%`);
  setText("progress-label", label);
  setText("progress-detail", detail);
  const track = document.querySelector(".progress-track");
  if (track) track.setAttribute("aria-valuenow", String(rounded));
}

function progressText(progress) {
  const { phase, current, total, path } = progress;
  if (phase === "check") {
    if (total <= 0) return { label: "Lade Manifest…", detail: "" };
    return { label: "Prüfe Dateien…", detail: `${current} / ${total} geprüft` };
  }
  if (phase === "done") return { label: "Fertig", detail: "" };
  if (phase === "start") return { label: "Vorbereitung…", detail: "" };
  const name = path ? path.slice(path.lastIndexOf("/") + 1) : "";
  return { label: `Lade ${current}/${total}`, detail: name || path || "" };
}

function onProgress(event) {
  const progress = event.payload;
  const { label, detail } = progressText(progress);
  setProgress(progress.percent, label, detail);
}

function formatVersion(text) {
  if (!text) return "—";
  if (text.length > 12) return `${text.slice(0, 10)}…`;
  return text;
}

function showReport(report) {
  lastReport = report;
  setText("status-message", report.message);
  setText("local-version", formatVersion(report.local_version));
  setText("remote-version", formatVersion(report.remote_version));
  setText(
    "need-count",
    report.need_count === 0 ? "0" : `${report.need_count} (${(report.need_bytes / 1048576).toFixed(1)} MB)`,
  );
  setText("total-files", String(report.total_files || 0));
  if (report.up_to_date) {
    setBadge("ok", "Aktuell");
    setProgress(100, "Client ist aktuell", "");
  } else {
    setBadge("update", "Update verfügbar");
    setProgress(100, "Prüfung abgeschlossen", report.message);
  }
  updatePlayButton();
}

function updatePlayButton() {
  const play = byId("btn-play");
  if (play) play.disabled = busy || !lastReport || !lastReport.up_to_date;
}

function setBusy(flag) {
  busy = flag;
  for (const id of ["btn-check", "btn-sync", "btn-save"]) {
    const button = byId(id);
    if (button) button.disabled = flag;
  }
  updatePlayButton();
}

const VOLUMES = ["master-volume", "sfx-volume", "music-volume"];

function updateVolumeOutputs() {
  for (const id of VOLUMES) {
    const slider = byId(id);
    if (slider) setText(`${id}-out`, `${Math.round(Number(slider.value) * 100)}%`);
  }
}

function isLegacyGameUrl(url) {
  const t = String(url).trim();
  return LEGACY_GAME_URLS.includes(t) || LAGER_PAGE.test(t);
}

function isLegacyManifestUrl(url) {
  return LEGACY_MANIFEST_URLS.includes(String(url).trim());
}

function normalizeSettings(settings) {
  const copy = { ...settings };
  if (!String(copy.game_url ?? "").trim() || isLegacyGameUrl(copy.game_url)) copy.game_url = DEFAULT_GAME_URL;
  if (!String(copy.manifest_url ?? "").trim() || isLegacyManifestUrl(copy.manifest_url)) {
    copy.manifest_url = DEFAULT_MANIFEST_URL;
  }
  return copy;
}

const fieldValue = (id) => byId(id)?.value ?? "";

function readForm() {
  return normalizeSettings({
    game_url: fieldValue("game-url").trim(),
    manifest_url: fieldValue("manifest-url").trim(),
    master_volume: Number(fieldValue("master-volume")),
    sfx_volume: Number(fieldValue("sfx-volume")),
    music_volume: Number(fieldValue("music-volume")),
    graphics_level: Number(fieldValue("graphics-level") || 0),
    fullscreen: byId("fullscreen")?.checked ?? false,
    window_width: Number(fieldValue("window-width")) || 1440,
    window_height: Number(fieldValue("window-height")) || 900,
  });
}

function fillForm(settings) {
  const s = normalizeSettings(settings);
  const fields = {
    "game-url": s.game_url,
    "manifest-url": s.manifest_url,
    "master-volume": s.master_volume,
    "sfx-volume": s.sfx_volume,
    "music-volume": s.music_volume,
    "graphics-level": s.graphics_level,
    "window-width": s.window_width,
    "window-height": s.window_height,
  };
  for (const [id, value] of Object.entries(fields)) {
    const el = byId(id);
    if (el) el.value = String(value);
  }
  const fullscreen = byId("fullscreen");
  if (fullscreen && s.fullscreen === true) fullscreen.checked = true;
  updateVolumeOutputs();
}

function showFeedback(text) {
  const el = byId("settings-feedback");
  if (!el) return;
  el.textContent = text;
  el.hidden = false;
}

const saveSettings = (settings) => invoke("save_client_settings", { settings });

async function loadSettings() {
  try {
    const reply = await invoke("get_settings", {});
    const remembered = JSON.stringify(reply);
    const settings = normalizeSettings(reply);
    fillForm(settings);
    if (JSON.stringify(settings) !== remembered) await saveSettings(settings);
  } catch (error) {
    setBadge("error", "Fehler");
    setText("status-message", `Settings: ${String(error)}`);
  }
}

function endSplash(then) {
  setTimeout(() => {
    document.body.classList.add("splash-leaving");
    setTimeout(() => {
      document.body.classList.remove("splash-active", "splash-leaving");
      byId("splash")?.setAttribute("aria-hidden", "true");
      byId("launcher-shell")?.removeAttribute("hidden");
      then();
    }, 450);
  }, 3000);
}

async function runAutoUpdate() {
  setBusy(true);
  setBadge("unknown", "Prüfe…");
  setProgress(0, "Lade Manifest…", "");
  try {
    const check = await invoke("check_client_updates", {});
    showReport(check);
    if (check.up_to_date) return;
    setText("status-message", "Lade Spieldateien automatisch…");
    setBadge("unknown", "Sync…");
    setProgress(0, "Lade Spieldateien automatisch…", check.message);
    await saveSettings(readForm());
    const synced = await invoke("sync_client", {});
    showReport(synced);
    setProgress(100, "Sync fertig", synced.message);
  } catch (error) {
    const text = String(error);
    setBadge("error", "Fehler");
    setText("status-message", text);
    setProgress(0, "Automatisches Update fehlgeschlagen", text);
    updatePlayButton();
  } finally {
    setBusy(false);
  }
}

async function runCheck() {
  setBusy(true);
  setBadge("unknown", "Prüfe…");
  setProgress(0, "Lade Manifest…", "");
  try {
    showReport(await invoke("check_client_updates", {}));
  } catch (error) {
    const text = String(error);
    setBadge("error", "Fehler");
    setText("status-message", text);
    setProgress(0, "Prüfung fehlgeschlagen", text);
    lastReport = null;
    updatePlayButton();
  } finally {
    setBusy(false);
  }
}

async function runSync() {
  setBusy(true);
  setBadge("unknown", "Sync…");
  setProgress(0, "Starte Sync…", "");
  try {
    await saveSettings(readForm());
    const report = await invoke("sync_client", {});
    showReport(report);
    setProgress(100, "Sync fertig", report.message);
  } catch (error) {
    const text = String(error);
    setBadge("error", "Sync-Fehler");
    setText("status-message", text);
    setProgress(0, "Sync fehlgeschlagen", text);
  } finally {
    setBusy(false);
  }
}

async function runSave() {
  setBusy(true);
  try {
    await saveSettings(readForm());
    showFeedback("Einstellungen gespeichert.");
  } catch (error) {
    showFeedback(`Speichern fehlgeschlagen: ${String(error)}`);
  } finally {
    setBusy(false);
  }
}

async function runPlay() {
  setBusy(true);
  setText("status-message", "Starte Spiel…");
  try {
    const settings = readForm();
    fillForm(settings);
    await saveSettings(settings);
    await invoke("start_game", {});
    setBadge("ok", "Gestartet");
    setText("status-message", "Spiel-Fenster geöffnet.");
  } catch (error) {
    setBadge("error", "Start-Fehler");
    setText("status-message", String(error));
  } finally {
    setBusy(false);
  }
}

async function start() {
  for (const id of VOLUMES) byId(id)?.addEventListener("input", updateVolumeOutputs);
  byId("btn-check")?.addEventListener("click", runCheck);
  byId("btn-sync")?.addEventListener("click", runSync);
  byId("btn-save")?.addEventListener("click", runSave);
  byId("btn-play")?.addEventListener("click", runPlay);
  try {
    await listen("sync-progress", onProgress);
  } catch (error) {
    // The flows do not need the events: they show their replies, only the live progress is missing.
    console.warn(`sync-progress listener refused: ${String(error)}`);
  }
  await loadSettings();
  endSplash(runAutoUpdate);
}

document.addEventListener("DOMContentLoaded", start);
