// Start-up: the listener, the settings step with its repairs, and the splash.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { withLauncher, concurrency, defaultSettings, DEFAULT_GAME_URL, DEFAULT_MANIFEST_URL } from "./harness.mjs";

describe("start-up", { concurrency }, () => {
  test(
    "registers the progress listener first and asks for the settings only once it is registered",
    withLauncher({ holdListen: true }, async (lp) => {
      const [listen] = await lp.log();
      assert.equal(listen.cmd, "plugin:event|listen");
      assert.deepEqual(Object.keys(listen.args), ["event", "target", "handler"]);
      assert.equal(listen.args.event, "sync-progress");
      assert.deepEqual(listen.args.target, { kind: "Any" });
      assert.deepEqual(await lp.page.evaluate((id) => window.__standIn.callback(id), listen.args.handler), {
        once: false,
      });
      await lp.advance(5000);
      assert.deepEqual(await lp.commands(), ["plugin:event|listen"]);

      await lp.answer("plugin:event|listen");
      const settings = await lp.answer("get_settings", defaultSettings());
      assert.deepEqual(settings.args, {});
    }),
  );

  test(
    "shows the document's first state during the splash",
    withLauncher({}, async (lp) => {
      const page = lp.page;
      assert.equal(await page.getAttribute("body", "class"), "splash-active");
      assert.equal(await page.getAttribute("#splash", "aria-hidden"), "false");
      assert.equal(await page.locator("#launcher-shell").isHidden(), true);
      assert.equal(await page.locator("#splash img").isVisible(), true);
      assert.equal(await page.locator("#settings-feedback").getAttribute("hidden"), "");
      assert.deepEqual(await lp.state(), {
        badge: "badge badge-unknown | Prüfe…",
        message: "Prüfe und lade Spieldateien automatisch…",
        label: "Bereit",
        percent: "0%",
        detail: "",
        bar: "",
        valuenow: "0",
        buttons: "on on on off",
      });
      assert.equal(await page.title(), "Valdrune – Launcher");
      assert.equal(await page.getAttribute("html", "lang"), "de");
    }),
  );

  test(
    "the splash ends 3000 ms after the settings step and fades for 450 ms before the automatic check",
    withLauncher({}, async (lp) => {
      const page = lp.page;
      const legacy = { ...defaultSettings(), game_url: "http://localhost:8080/index.php" };
      await lp.answer("get_settings", legacy);
      // The save of the repaired settings is still open: the splash waits for it.
      await lp.advance(10000);
      assert.equal(await page.getAttribute("body", "class"), "splash-active");
      await lp.answer("save_client_settings");

      await lp.advance(2999);
      assert.equal(await page.getAttribute("body", "class"), "splash-active");
      await lp.advance(1);
      assert.equal(await page.getAttribute("body", "class"), "splash-active splash-leaving");
      assert.equal(await page.locator("#launcher-shell").isHidden(), true);
      assert.equal(await page.locator("#splash").evaluate((e) => getComputedStyle(e).pointerEvents), "none");

      await lp.advance(449);
      assert.equal(await page.locator("#launcher-shell").isHidden(), true);
      assert.deepEqual(await lp.commands(), ["plugin:event|listen", "get_settings", "save_client_settings"]);
      await lp.advance(1);
      assert.equal(await page.getAttribute("body", "class"), "");
      assert.equal(await page.getAttribute("#splash", "aria-hidden"), "true");
      assert.equal(await page.locator("#splash").isHidden(), true);
      assert.equal(await page.locator("#launcher-shell").isVisible(), true);
      assert.deepEqual((await lp.commands()).at(-1), "check_client_updates");
      assert.equal((await lp.state()).buttons, "off off off off");
    }),
  );

  const padded = (url) => `  ${url}\t `;
  const repairs = [
    ...[
      "http://127.0.0.1:8080/index.php",
      "http://localhost:8080/index.php",
      "http://127.0.0.1:8080/public/index.php",
      "http://localhost:8080/public/index.php",
    ].map((url) => ({ name: `fixed development address ${url}`, game_url: padded(url), saved: { game_url: DEFAULT_GAME_URL } })),
    { name: "game URL of spaces only", game_url: "   ", saved: { game_url: DEFAULT_GAME_URL } },
    { name: "empty game URL", game_url: "", saved: { game_url: DEFAULT_GAME_URL } },
    { name: "page=lager on any host", game_url: "https://other.example/play?page=lager", saved: { game_url: DEFAULT_GAME_URL } },
    {
      name: "page=lager after & in capitals, more parameters behind",
      game_url: "https://other.example/?x=1&PAGE=LaGeR&y=2",
      saved: { game_url: DEFAULT_GAME_URL },
    },
    { name: "page=lager followed by a hyphen", game_url: "http://h.example/?page=lager-2", saved: { game_url: DEFAULT_GAME_URL } },
    {
      name: "both development manifest addresses and the game URL",
      game_url: "http://127.0.0.1:8080/index.php",
      manifest_url: " http://localhost:8080/public/api/client_manifest.php ",
      saved: { game_url: DEFAULT_GAME_URL, manifest_url: DEFAULT_MANIFEST_URL },
    },
    {
      name: "the other development manifest address",
      manifest_url: "http://127.0.0.1:8080/public/api/client_manifest.php",
      saved: { manifest_url: DEFAULT_MANIFEST_URL },
    },
    { name: "manifest URL of spaces only", manifest_url: "  ", saved: { manifest_url: DEFAULT_MANIFEST_URL } },
    { name: "host in capitals", game_url: "http://LOCALHOST:8080/index.php", saved: null },
    { name: "lager followed by a letter", game_url: "https://other.example/?page=lagerhaus", saved: null },
    { name: "lager followed by a digit", game_url: "https://other.example/?page=lager2", saved: null },
    { name: "lager followed by an underscore", game_url: "https://other.example/?page=lager_x", saved: null },
    { name: "page=lager not after ? or &", game_url: "https://other.example/#page=lager", saved: null },
    { name: "valid URL with spaces around it", game_url: `  ${DEFAULT_GAME_URL}  `, saved: null },
    { name: "development manifest with another port", manifest_url: "http://localhost:8081/public/api/client_manifest.php", saved: null },
  ];

  for (const { name, saved, ...urls } of repairs) {
    test(
      `settings repair: ${name}`,
      withLauncher({}, async (lp) => {
        const stored = { ...defaultSettings(), graphics_level: 3, window_width: 1600, ...urls };
        await lp.answer("get_settings", stored);
        if (saved) {
          const call = await lp.answer("save_client_settings");
          const expected = { ...stored, ...saved };
          // All nine keys in their order, every key other than the replaced URLs unchanged.
          assert.equal(JSON.stringify(call.args), JSON.stringify({ settings: expected }));
          assert.equal(await lp.page.inputValue("#game-url"), expected.game_url.trim());
          assert.equal(await lp.page.inputValue("#manifest-url"), expected.manifest_url.trim());
        }
        await lp.advance(3450);
        const commands = await lp.commands();
        assert.deepEqual(commands, [
          "plugin:event|listen",
          "get_settings",
          ...(saved ? ["save_client_settings"] : []),
          "check_client_updates",
        ]);
      }),
    );
  }

  test(
    "a valid URL with spaces around it goes out trimmed at the next save",
    withLauncher({}, async (lp) => {
      await lp.boot({ settings: { ...defaultSettings(), game_url: `  ${DEFAULT_GAME_URL} ` } });
      await lp.click("btn-save");
      const call = await lp.answer("save_client_settings");
      assert.equal(call.args.settings.game_url, DEFAULT_GAME_URL);
    }),
  );

  const failures = [
    {
      name: "get_settings fails: the form keeps its first state",
      run: (lp) => lp.reject("get_settings", "Einstellungen nicht lesbar"),
      message: "Settings: Einstellungen nicht lesbar",
      gameUrl: "",
      outputs: ["85%", "100%", "75%"],
    },
    {
      name: "only the save of the repaired settings fails: the form shows them",
      run: async (lp) => {
        await lp.answer("get_settings", { ...defaultSettings(), game_url: "http://localhost:8080/index.php", master_volume: 0.4 });
        await lp.reject("save_client_settings", "Permission denied (os error 13)");
      },
      message: "Settings: Permission denied (os error 13)",
      gameUrl: DEFAULT_GAME_URL,
      outputs: ["40%", "100%", "75%"],
    },
  ];
  for (const { name, run, message, gameUrl, outputs } of failures) {
    test(
      `settings step: ${name}, and start-up goes on`,
      withLauncher({}, async (lp) => {
        await run(lp);
        const state = await lp.state();
        assert.equal(state.badge, "badge badge-error | Fehler");
        assert.equal(state.message, message);
        assert.equal(await lp.page.inputValue("#game-url"), gameUrl);
        assert.deepEqual(
          await Promise.all(["master-volume-out", "sfx-volume-out", "music-volume-out"].map((id) => lp.text(id))),
          outputs,
        );
        await lp.advance(3450);
        assert.equal((await lp.commands()).at(-1), "check_client_updates");
        assert.equal(await lp.page.locator("#launcher-shell").isVisible(), true);
      }),
    );
  }
});
