// The automatic update after the splash and the four button flows.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { withLauncher, concurrency, defaultSettings, report, DEFAULT_GAME_URL } from "./harness.mjs";

const outdated = (fields = {}) =>
  report({
    up_to_date: false,
    local_version: "1.4.1",
    remote_version: "1.4.2",
    need_count: 3,
    need_bytes: 13107200,
    message: "3 Dateien müssen geladen werden (12.5 MB).",
    ...fields,
  });

describe("automatic update", { concurrency }, () => {
  test(
    "a current client: no save, no synchronisation, play enabled as soon as the check returns",
    withLauncher({}, async (lp) => {
      await lp.boot({ check: null });
      const check = await lp.answer("check_client_updates", report());
      assert.deepEqual(check.args, {});
      assert.deepEqual(await lp.state(), {
        badge: "badge badge-ok | Aktuell",
        message: "Client ist aktuell.",
        label: "Client ist aktuell",
        percent: "100%",
        detail: "",
        bar: "100%",
        valuenow: "100",
        buttons: "on on on on",
      });
      await lp.advance(60000);
      assert.deepEqual(await lp.commands(), ["plugin:event|listen", "get_settings", "check_client_updates"]);
    }),
  );

  // A refused progress listener costs only the live progress: start-up and the automatic update go on.
  for (const listener of ["registered", "refused"]) {
    test(
      `an outdated client, progress listener ${listener}: shows the check, saves the form, synchronises and ends with the sync report`,
      withLauncher({ holdListen: listener === "refused" }, async (lp) => {
        if (listener === "refused") await lp.reject("plugin:event|listen", "Command plugin:event|listen not allowed by ACL");
        await lp.boot({ check: null });
        assert.deepEqual(await lp.state(), {
          badge: "badge badge-unknown | Prüfe…",
          message: "Prüfe und lade Spieldateien automatisch…",
          label: "Lade Manifest…",
          percent: "0%",
          detail: "",
          bar: "0%",
          valuenow: "0",
          buttons: "off off off off",
        });
        // An edit made while the check runs goes into the save before the synchronisation.
        await lp.page.fill("#window-width", "1920");
        await lp.answer("check_client_updates", outdated());
        assert.deepEqual(await lp.state(), {
          badge: "badge badge-unknown | Sync…",
          message: "Lade Spieldateien automatisch…",
          label: "Lade Spieldateien automatisch…",
          percent: "0%",
          detail: "3 Dateien müssen geladen werden (12.5 MB).",
          bar: "0%",
          valuenow: "0",
          buttons: "off off off off",
        });
        assert.equal(await lp.text("need-count"), "3 (12.5 MB)");
        const save = await lp.answer("save_client_settings");
        assert.deepEqual(save.args, { settings: { ...defaultSettings(), window_width: 1920 } });
        const sync = await lp.answer(
          "sync_client",
          report({ local_version: "1.4.2", message: "Synchronisiert: 3 Dateien geladen." }),
        );
        assert.deepEqual(sync.args, {});
        assert.deepEqual(await lp.state(), {
          badge: "badge badge-ok | Aktuell",
          message: "Synchronisiert: 3 Dateien geladen.",
          label: "Sync fertig",
          percent: "100%",
          detail: "Synchronisiert: 3 Dateien geladen.",
          bar: "100%",
          valuenow: "100",
          buttons: "on on on on",
        });
        assert.deepEqual(await lp.commands(), [
          "plugin:event|listen",
          "get_settings",
          "check_client_updates",
          "save_client_settings",
          "sync_client",
        ]);
      }),
    );
  }

  test(
    "a synchronisation that leaves the client outdated keeps play disabled and the badge follows the report",
    withLauncher({}, async (lp) => {
      await lp.boot({ check: outdated() });
      await lp.answer("save_client_settings");
      await lp.answer("sync_client", outdated({ need_count: 1, message: "Noch 1 Datei offen." }));
      const state = await lp.state();
      assert.equal(state.badge, "badge badge-update | Update verfügbar");
      assert.equal(state.label, "Sync fertig");
      assert.equal(state.detail, "Noch 1 Datei offen.");
      assert.equal(state.buttons, "on on on off");
    }),
  );

  const failures = [
    { step: "the check", text: "Version ok=false", run: (lp, text) => lp.reject("check_client_updates", text) },
    {
      step: "the save",
      text: "No space left on device (os error 28)",
      run: async (lp, text) => {
        await lp.answer("check_client_updates", outdated());
        await lp.reject("save_client_settings", text);
      },
    },
    {
      step: "the synchronisation",
      text: "Hash mismatch für a.bin: erwartet aa, got bb",
      run: async (lp, text) => {
        await lp.answer("check_client_updates", outdated());
        await lp.answer("save_client_settings");
        await lp.reject("sync_client", text);
      },
    },
  ];
  for (const { step, text, run } of failures) {
    test(
      `fails in ${step}: error shown, play stays disabled, buttons free again`,
      withLauncher({}, async (lp) => {
        await lp.boot({ check: null });
        await run(lp, text);
        assert.deepEqual(await lp.state(), {
          badge: "badge badge-error | Fehler",
          message: text,
          label: "Automatisches Update fehlgeschlagen",
          percent: "0%",
          detail: text,
          bar: "0%",
          valuenow: "0",
          buttons: "on on on off",
        });
      }),
    );
  }
});

describe("buttons", { concurrency }, () => {
  test(
    "Aktualität prüfen: shows the report; a failed check clears the last report and disables play",
    withLauncher({}, async (lp) => {
      await lp.boot();
      assert.equal((await lp.state()).buttons, "on on on on");
      await lp.click("btn-check");
      const running = await lp.state();
      assert.equal(running.badge, "badge badge-unknown | Prüfe…");
      assert.equal(running.label, "Lade Manifest…");
      assert.equal(running.buttons, "off off off off");
      await lp.answer("check_client_updates", outdated());
      assert.deepEqual(await lp.state(), {
        badge: "badge badge-update | Update verfügbar",
        message: "3 Dateien müssen geladen werden (12.5 MB).",
        label: "Prüfung abgeschlossen",
        percent: "100%",
        detail: "3 Dateien müssen geladen werden (12.5 MB).",
        bar: "100%",
        valuenow: "100",
        buttons: "on on on off",
      });

      await lp.click("btn-check");
      await lp.answer("check_client_updates", report());
      assert.equal((await lp.state()).buttons, "on on on on");
      await lp.click("btn-check");
      await lp.reject("check_client_updates", "error sending request for url");
      assert.deepEqual(await lp.state(), {
        badge: "badge badge-error | Fehler",
        message: "error sending request for url",
        label: "Prüfung fehlgeschlagen",
        percent: "0%",
        detail: "error sending request for url",
        bar: "0%",
        valuenow: "0",
        buttons: "on on on off",
      });
    }),
  );

  test(
    "Aktualisieren: saves the form, synchronises, shows the report",
    withLauncher({}, async (lp) => {
      await lp.boot({ check: outdated() });
      await lp.answer("save_client_settings");
      await lp.reject("sync_client", "offline");
      await lp.click("btn-sync");
      const running = await lp.state();
      assert.equal(running.badge, "badge badge-unknown | Sync…");
      assert.equal(running.label, "Starte Sync…");
      assert.equal(running.detail, "");
      assert.equal(running.buttons, "off off off off");
      await lp.answer("save_client_settings");
      await lp.answer("sync_client", report({ message: "Synchronisiert." }));
      const done = await lp.state();
      assert.equal(done.badge, "badge badge-ok | Aktuell");
      assert.equal(done.label, "Sync fertig");
      assert.equal(done.detail, "Synchronisiert.");
      assert.equal(done.buttons, "on on on on");
    }),
  );

  for (const failing of ["save_client_settings", "sync_client"]) {
    for (const before of [report(), outdated()]) {
      const play = before.up_to_date ? "on" : "off";
      test(
        `Aktualisieren: a failure of ${failing} leaves play as it was (${play})`,
        withLauncher({}, async (lp) => {
          await lp.boot({ check: before });
          if (!before.up_to_date) {
            await lp.answer("save_client_settings");
            await lp.answer("sync_client", before);
          }
          await lp.click("btn-sync");
          if (failing === "sync_client") await lp.answer("save_client_settings");
          await lp.reject(failing, "kaputt");
          assert.deepEqual(await lp.state(), {
            badge: "badge badge-error | Sync-Fehler",
            message: "kaputt",
            label: "Sync fehlgeschlagen",
            percent: "0%",
            detail: "kaputt",
            bar: "0%",
            valuenow: "0",
            buttons: `on on on ${play}`,
          });
          if (failing === "save_client_settings") assert.equal((await lp.commands()).at(-1), "save_client_settings");
        }),
      );
    }
  }

  test(
    "Einstellungen speichern: feedback for success and failure stays visible; the form is not rewritten",
    withLauncher({}, async (lp) => {
      await lp.boot();
      await lp.page.fill("#window-width", "");
      await lp.click("btn-save");
      assert.equal((await lp.state()).buttons, "off off off off");
      const first = await lp.answer("save_client_settings");
      assert.equal(first.args.settings.window_width, 1440);
      assert.equal(await lp.page.inputValue("#window-width"), "");
      assert.equal(await lp.page.locator("#settings-feedback").isVisible(), true);
      assert.equal(await lp.text("settings-feedback"), "Einstellungen gespeichert.");

      await lp.click("btn-save");
      await lp.reject("save_client_settings", "Permission denied (os error 13)");
      assert.equal(await lp.text("settings-feedback"), "Speichern fehlgeschlagen: Permission denied (os error 13)");
      assert.equal(await lp.page.locator("#settings-feedback").isVisible(), true);
      assert.equal((await lp.state()).buttons, "on on on on");
      await lp.advance(60000);
      assert.equal(await lp.page.locator("#settings-feedback").isVisible(), true);
    }),
  );

  test(
    "Spiel starten: writes the form back, saves, starts the game; can start again",
    withLauncher({}, async (lp) => {
      await lp.boot();
      await lp.page.click(".advanced summary");
      await lp.page.fill("#game-url", "http://127.0.0.1:8080/index.php");
      await lp.page.fill("#window-width", "0");
      await lp.page.fill("#window-height", "");
      await lp.click("btn-play");
      assert.equal(await lp.text("status-message"), "Starte Spiel…");
      assert.equal((await lp.state()).buttons, "off off off off");
      assert.equal(await lp.page.inputValue("#game-url"), DEFAULT_GAME_URL);
      assert.equal(await lp.page.inputValue("#window-width"), "1440");
      assert.equal(await lp.page.inputValue("#window-height"), "900");
      assert.equal((await lp.commands()).at(-1), "save_client_settings");
      const save = await lp.answer("save_client_settings");
      assert.deepEqual(save.args, { settings: defaultSettings() });
      const start = await lp.answer("start_game");
      assert.deepEqual(start.args, {});
      const state = await lp.state();
      assert.equal(state.badge, "badge badge-ok | Gestartet");
      assert.equal(state.message, "Spiel-Fenster geöffnet.");
      assert.equal(state.buttons, "on on on on");

      await lp.click("btn-play");
      await lp.answer("save_client_settings");
      await lp.answer("start_game");
      assert.equal((await lp.commands()).filter((c) => c === "start_game").length, 2);
    }),
  );

  for (const failing of ["save_client_settings", "start_game"]) {
    test(
      `Spiel starten: a failure of ${failing} shows Start-Fehler and play is enabled again`,
      withLauncher({}, async (lp) => {
        await lp.boot();
        await lp.click("btn-play");
        if (failing === "start_game") await lp.answer("save_client_settings");
        await lp.reject(failing, "Spiel-URL ist leer.");
        const state = await lp.state();
        assert.equal(state.badge, "badge badge-error | Start-Fehler");
        assert.equal(state.message, "Spiel-URL ist leer.");
        assert.equal(state.buttons, "on on on on");
        if (failing === "save_client_settings") assert.equal((await lp.commands()).at(-1), "save_client_settings");
      }),
    );
  }

  test(
    "while a flow runs the settings inputs stay editable",
    withLauncher({}, async (lp) => {
      await lp.boot();
      await lp.click("btn-check");
      const disabled = await lp.page.$$eval(".settings-panel input, .settings-panel select", (els) =>
        els.filter((e) => e.disabled).map((e) => e.id),
      );
      assert.deepEqual(disabled, []);
      await lp.page.fill("#window-height", "1000");
      await lp.answer("check_client_updates", report());
    }),
  );
});

describe("form", { concurrency }, () => {
  const cases = [
    {
      name: "values as they come, nothing clamped or rounded",
      stored: { graphics_level: 1, fullscreen: true, master_volume: 0.3 },
      edit: { "#window-width": "1000.5", "#window-height": "5000" },
      sent: { graphics_level: 1, fullscreen: true, master_volume: 0.3, window_width: 1000.5, window_height: 5000 },
      outputs: ["30%", "100%", "75%"],
    },
    {
      name: "empty width and height, width 0",
      stored: {},
      edit: { "#window-width": "0", "#window-height": "" },
      sent: { window_width: 1440, window_height: 900 },
      outputs: ["85%", "100%", "75%"],
    },
    {
      name: "volumes outside 0..1 stand at the slider's ends",
      stored: { master_volume: 1.7, sfx_volume: -0.2 },
      edit: {},
      sent: { master_volume: 1, sfx_volume: 0 },
      outputs: ["100%", "0%", "75%"],
    },
    {
      name: "a graphics level without an option goes out as 0",
      stored: { graphics_level: 9 },
      edit: {},
      sent: { graphics_level: 0 },
      outputs: ["85%", "100%", "75%"],
    },
    {
      name: "URL fields emptied by the player go out as the defaults",
      stored: { game_url: "https://other.example/game", manifest_url: "https://other.example/m.php" },
      edit: { "#game-url": "  ", "#manifest-url": "" },
      sent: {},
      outputs: ["85%", "100%", "75%"],
    },
  ];
  for (const { name, stored, edit, sent, outputs } of cases) {
    test(
      `form round trip: ${name}`,
      withLauncher({}, async (lp) => {
        await lp.boot({ settings: { ...defaultSettings(), ...stored } });
        assert.deepEqual(
          await Promise.all(["master-volume-out", "sfx-volume-out", "music-volume-out"].map((id) => lp.text(id))),
          outputs,
        );
        await lp.page.click(".advanced summary");
        for (const [selector, value] of Object.entries(edit)) await lp.page.fill(selector, value);
        await lp.click("btn-save");
        const save = await lp.answer("save_client_settings");
        assert.equal(JSON.stringify(save.args.settings), JSON.stringify({ ...defaultSettings(), ...sent }));
      }),
    );
  }

  test(
    "moving a slider updates its output",
    withLauncher({}, async (lp) => {
      await lp.boot();
      await lp.page.fill("#sfx-volume", "0.33");
      await lp.page.fill("#music-volume", "0");
      assert.equal(await lp.text("sfx-volume-out"), "33%");
      assert.equal(await lp.text("music-volume-out"), "0%");
      assert.equal(await lp.text("master-volume-out"), "85%");
    }),
  );
});
