// The two pictures as the page and the embedder expect them, read from their headers.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import path from "node:path";
import { pageDir } from "./harness.mjs";

const asset = (name) => readFile(path.join(pageDir, "assets", name));

describe("pictures", () => {
  test("background: baseline JFIF 1.01 JPEG, 1248 x 832, three colour components", async () => {
    const data = await asset("launcher-bg-CaBda1ud.jpg");
    assert.equal(data.readUInt16BE(0), 0xffd8);
    const segments = new Map();
    for (let at = 2; at < data.length && data[at] === 0xff; ) {
      const marker = data[at + 1];
      const length = data.readUInt16BE(at + 2);
      if (!segments.has(marker)) segments.set(marker, data.subarray(at + 4, at + 2 + length));
      if (marker === 0xda) break;
      at += 2 + length;
    }
    const app0 = segments.get(0xe0);
    assert.equal(app0.subarray(0, 5).toString("latin1"), "JFIF\0");
    assert.deepEqual([app0[5], app0[6]], [1, 1]);
    assert.ok(!segments.has(0xc2), "not progressive");
    const sof = segments.get(0xc0);
    assert.ok(sof, "baseline frame");
    assert.deepEqual([sof[0], sof.readUInt16BE(3), sof.readUInt16BE(1), sof[5]], [8, 1248, 832, 3]);
  });

  test("logo: non-interlaced 8-bit RGBA PNG, 2400 x 1163, no text chunks", async () => {
    const data = await asset("newlogo-BgY1Y7Ya.png");
    assert.deepEqual([...data.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
    const chunks = [];
    for (let at = 8; at < data.length; ) {
      const length = data.readUInt32BE(at);
      chunks.push({ type: data.subarray(at + 4, at + 8).toString("latin1"), body: data.subarray(at + 8, at + 8 + length) });
      at += 12 + length;
    }
    const [ihdr] = chunks;
    assert.equal(ihdr.type, "IHDR");
    const b = ihdr.body;
    assert.deepEqual([b.readUInt32BE(0), b.readUInt32BE(4), b[8], b[9], b[12]], [2400, 1163, 8, 6, 0]);
    assert.deepEqual(chunks.filter((c) => ["tEXt", "zTXt", "iTXt"].includes(c.type)), []);
    assert.equal(chunks.at(-1).type, "IEND");
  });
});
