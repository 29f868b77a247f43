// The layout at the launcher window's size and in the two narrow breakpoints, with screenshots to look at.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdir } from "node:fs/promises";
import path from "node:path";
import { withLauncher, concurrency, report, artifactsDir } from "./harness.mjs";

const boxes = (lp, selector) =>
  lp.page.$$eval(selector, (els) =>
    els.map((e) => {
      const r = e.getBoundingClientRect();
      return { top: Math.round(r.top), left: Math.round(r.left), right: Math.round(r.right), width: Math.round(r.width) };
    }),
  );

const rowsOf = (list) => {
  const rows = new Map();
  for (const box of list) rows.set(box.top, (rows.get(box.top) ?? 0) + 1);
  return [...rows.values()];
};

describe("layout", { concurrency }, () => {
  const widths = [
    { width: 920, cards: [4], fields: [2, 2, 2, 1], playOwnRow: false, checkPadding: "22px" },
    { width: 720, cards: [2, 2], fields: [2, 2, 2, 1], playOwnRow: true, checkPadding: "0px" },
    { width: 520, cards: [1, 1, 1, 1], fields: [1, 1, 1, 1, 1, 1, 1], playOwnRow: true, checkPadding: "0px" },
  ];
  for (const { width, cards, fields, playOwnRow, checkPadding } of widths) {
    test(
      `${width} px wide: meta cards ${cards.join("/")}, settings fields ${fields.join("/")}`,
      withLauncher({ width, height: 680 }, async (lp) => {
        await lp.boot();
        assert.deepEqual(rowsOf(await boxes(lp, ".meta-card")), cards);
        assert.deepEqual(rowsOf(await boxes(lp, ".settings-grid > .field")), fields);
        const [actions] = await boxes(lp, ".status-panel .actions");
        const [check, sync, play] = await boxes(lp, ".status-panel .actions .btn");
        assert.equal(sync.top, check.top);
        if (playOwnRow) {
          assert.ok(play.top > sync.top);
          assert.equal(play.left, actions.left);
          assert.equal(play.width, actions.width);
        } else {
          assert.equal(play.top, sync.top);
          assert.equal(play.right, actions.right);
        }
        assert.equal(await lp.page.$eval(".field-check", (e) => getComputedStyle(e).paddingTop), checkPadding);
        if (width === 920) assert.equal((await boxes(lp, "#launcher-shell"))[0].width, 860);
        // Nothing sticks out sideways.
        assert.equal(await lp.page.evaluate(() => document.documentElement.scrollWidth), width);
      }),
    );
  }

  test(
    "an empty progress line keeps its room; a long value breaks inside its card",
    withLauncher({}, async (lp) => {
      await lp.boot();
      // At least 1.2em of its .8rem text: 15.36 px.
      assert.equal(await lp.text("progress-detail"), "");
      assert.equal(await lp.page.$eval("#progress-detail", (e) => e.getBoundingClientRect().height), 15.359375);

      // Longer than any value the page writes there, and without a place to break.
      await lp.page.$eval("#remote-version", (e) => {
        e.textContent = "9".repeat(80);
      });
      const cards = await boxes(lp, ".meta-card");
      assert.ok(cards.every((c) => c.width === cards[0].width));
      const value = await lp.page.$eval("#remote-version", (e) => ({ scroll: e.scrollWidth, client: e.clientWidth, h: e.offsetHeight }));
      assert.ok(value.scroll <= value.client);
      const oneLine = await lp.page.$eval("#local-version", (e) => e.offsetHeight);
      assert.ok(value.h > oneLine, "the long value wraps onto more lines");
    }),
  );

  for (const [width, height] of [
    [920, 680],
    [720, 680],
    [520, 680],
  ]) {
    test(
      `screenshot at ${width} x ${height} after the splash`,
      withLauncher({ width, height, still: false }, async (lp) => {
        await lp.boot({ check: null });
        await lp.answer("check_client_updates", report({ up_to_date: false, local_version: "1.4.1", need_count: 3, need_bytes: 13107200 }));
        await lp.answer("save_client_settings");
        await lp.emitProgress({ phase: "download", current: 2, total: 3, path: "models/hero/body.glb", percent: 64 });
        await lp.page.waitForLoadState("load");
        await mkdir(artifactsDir, { recursive: true });
        const file = path.join(artifactsDir, `launcher-${width}x${height}.png`);
        // The window's own size as the player sees it; the narrow ones whole, to look at every field.
        await lp.page.screenshot({ path: file, animations: "disabled", fullPage: width !== 920 });
        await lp.reject("sync_client", "abgebrochen");
      }),
    );
  }
});
