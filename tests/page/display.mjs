// What the status panel shows for progress events and reports.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { withLauncher, concurrency, report } from "./harness.mjs";

const progress = (fields) => ({
  phase: "download",
  current: 0,
  total: 0,
  path: "",
  downloaded_bytes: 0,
  total_bytes: 0,
  percent: 0,
  ...fields,
});

describe("status display", { concurrency }, () => {
  test(
    "progress events, whichever flow runs: label, detail, percent, bar and aria value",
    withLauncher({}, async (lp) => {
      const rows = [
        [{ phase: "check", total: 0, percent: 37 }, "Lade Manifest…", "", "37%", "37%"],
        [{ phase: "check", total: -1, current: 4 }, "Lade Manifest…", "", "0%", "0%"],
        [{ phase: "check", current: 12, total: 340, percent: 3.5 }, "Prüfe Dateien…", "12 / 340 geprüft", "4%", "3.5%"],
        [{ phase: "start", total: 10 }, "Vorbereitung…", "", "0%", "0%"],
        [{ phase: "download", current: 3, total: 10, path: "models/hero/body.glb", percent: 30.2 }, "Lade 3/10", "body.glb", "30%", "30.2%"],
        [{ current: 4, total: 10, path: "textures/", percent: 40 }, "Lade 4/10", "textures/", "40%", "40%"],
        [{ current: 5, total: 10, path: "readme.txt", percent: 50 }, "Lade 5/10", "readme.txt", "50%", "50%"],
        [{ current: 6, total: 10, path: "", percent: 60 }, "Lade 6/10", "", "60%", "60%"],
        [{ current: 7, total: 10, path: undefined, percent: 70 }, "Lade 7/10", "", "70%", "70%"],
        [{ current: 9, total: 10, percent: 150 }, "Lade 9/10", "", "100%", "100%"],
        [{ current: 9, total: 10, percent: null }, "Lade 9/10", "", "0%", "0%"],
        [{ current: 9, total: 10, percent: -4 }, "Lade 9/10", "", "0%", "0%"],
        [{ phase: "done", current: 10, total: 10, path: "a/b", percent: 100 }, "Fertig", "", "100%", "100%"],
      ];
      await lp.boot();
      await lp.click("btn-sync");
      for (const [fields, label, detail, percent, bar] of rows) {
        const payload = progress(fields);
        if (fields.path === undefined && "path" in fields) delete payload.path;
        await lp.emitProgress(payload);
        const state = await lp.state();
        const seen = [state.label, state.detail, state.percent, state.bar, state.valuenow];
        assert.deepEqual(seen, [label, detail, percent, bar, percent.slice(0, -1)], JSON.stringify(fields));
      }
      // The flow's own final progress overwrites what the events left.
      await lp.answer("save_client_settings");
      await lp.answer("sync_client", report({ message: "Synchronisiert." }));
      assert.equal((await lp.state()).label, "Sync fertig");
      // Events are shown while no flow runs, too.
      await lp.emitProgress(progress({ phase: "check", current: 1, total: 2, percent: 50 }));
      assert.equal((await lp.state()).detail, "1 / 2 geprüft");
    }),
  );

  test(
    "report values: versions, pending count and files",
    withLauncher({}, async (lp) => {
      const rows = [
        [
          { local_version: "123456789012", remote_version: "1234567890123", need_count: 0, need_bytes: 5e6, total_files: 0 },
          ["123456789012", "1234567890…", "0", "0"],
        ],
        [
          { local_version: "", remote_version: "v2", need_count: 3, need_bytes: 13107200, total_files: 340 },
          ["—", "v2", "3 (12.5 MB)", "340"],
        ],
        [
          { local_version: "a", remote_version: "", need_count: 1, need_bytes: 0, total_files: undefined },
          ["a", "—", "1 (0.0 MB)", "0"],
        ],
        [
          { local_version: "1.0", remote_version: "1.0", need_count: 2, need_bytes: 1101005, total_files: 7 },
          ["1.0", "1.0", "2 (1.1 MB)", "7"],
        ],
        [
          { local_version: "1.0", remote_version: "1.0", need_count: 2, need_bytes: 1101004, total_files: 7 },
          ["1.0", "1.0", "2 (1.0 MB)", "7"],
        ],
      ];
      await lp.boot();
      for (const [fields, shown] of rows) {
        await lp.click("btn-check");
        const r = report({ up_to_date: false, message: "m", ...fields });
        if (fields.total_files === undefined) delete r.total_files;
        await lp.answer("check_client_updates", r);
        const values = await Promise.all(
          ["local-version", "remote-version", "need-count", "total-files"].map((id) => lp.text(id)),
        );
        assert.deepEqual(values, shown, JSON.stringify(fields));
      }
    }),
  );
});
