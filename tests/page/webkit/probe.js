// Added to the launcher page in the real web view. It waits until the page shows the long error in the status
// panel and the settings feedback, then checks the style sheet against the engine, the computed styles of the
// select, the fold-out's summary and the message texts, and that nothing reaches out of its panel; it asks for
// screenshots of the status message, the progress line, the settings form and the settings feedback. Results go back through "report".
(() => {
  "use strict";
  if (window.top !== window) return;
  const internals = () => window.__SHELL_INTERNALS__;
  const invoke = (cmd, args) => internals().invoke(cmd, args);
  const report = (name, ok, detail) => invoke("report", { name, ok: Boolean(ok), detail: String(detail) });
  const byId = (id) => document.getElementById(id);
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

  async function until(what, test, ms = 120000) {
    for (const end = Date.now() + ms; Date.now() < end; await sleep(50)) {
      if (test()) return;
    }
    throw new Error(`timed out waiting for ${what}`);
  }

  // The declarations of the style sheet as written, block by block (the engine's own rule objects drop what
  // it does not understand, so they cannot tell).
  function declarationBlocks(css) {
    let text = css.replace(/\/\*[\s\S]*?\*\//g, "");
    const blocks = [];
    const innermost = /([^{}]*)\{([^{}]*)\}/g;
    for (let found = true; found; ) {
      found = false;
      text = text.replace(innermost, (_, selector, body) => {
        found = true;
        const declarations = body
          .split(";")
          .map((d) => d.trim())
          .filter((d) => d.includes(":"))
          .map((d) => {
            const colon = d.indexOf(":");
            return { property: d.slice(0, colon).trim(), value: d.slice(colon + 1).trim().replace(/\s+/g, " ") };
          });
        blocks.push({ selector: selector.trim().replace(/\s+/g, " "), declarations });
        return "";
      });
    }
    return blocks;
  }

  // Each declaration is understood by the engine as written, or its -webkit- form stands in the same block.
  async function checkSupports() {
    const href = document.querySelector('link[rel="stylesheet"]').getAttribute("href");
    const css = await (await fetch(href)).text();
    const missing = [];
    let count = 0;
    for (const { selector, declarations } of declarationBlocks(css)) {
      const written = new Set(declarations.map((d) => d.property));
      for (const { property, value } of declarations) {
        count += 1;
        if (CSS.supports(property, value)) continue;
        const prefixed = `-webkit-${property}`;
        if (written.has(prefixed) && CSS.supports(prefixed, value)) continue;
        missing.push(`${selector} { ${property}: ${value} }`);
      }
    }
    await report("supports", count > 100 && missing.length === 0, missing.length ? missing.join(" ; ") : `${count} declarations`);
  }

  // Computed values against what the design gives; every mismatch is named.
  function compare(element, expected) {
    const style = getComputedStyle(element);
    return Object.entries(expected)
      .map(([property, want]) => {
        const seen = style.getPropertyValue(property);
        const ok = want instanceof RegExp ? want.test(seen) : seen === want;
        return ok ? null : `${property}: ${seen} (want ${want})`;
      })
      .filter(Boolean);
  }

  const INK = "rgb(246, 238, 224)";
  const MUTED = "rgba(246, 238, 224, 0.72)";
  const LINE = "rgba(246, 238, 224, 0.16)";
  const FIELD = "rgba(0, 0, 0, 0.28)"; // black at alpha 0x47
  const BREAKS = /^(anywhere|break-word)$/;

  async function checkStyles() {
    const select = byId("graphics-level");
    const fieldLook = {
      "border-top-width": "1px",
      "border-top-style": "solid",
      "border-top-color": LINE,
      "border-bottom-color": LINE,
      "background-color": FIELD,
      color: INK,
      "border-top-left-radius": "10px",
      "border-bottom-right-radius": "10px",
    };
    // The engine paints the select's own look only without the native one; the arrow comes from the sheet.
    const selectProblems = compare(select, { ...fieldLook, "-webkit-appearance": "none", "background-image": /^url\(/ });
    // The drawn arrow needs room of its own on the right.
    const style = getComputedStyle(select);
    if (parseFloat(style.paddingRight) <= parseFloat(style.paddingLeft)) selectProblems.push("no room for the arrow");
    // The number fields keep their native look, which paints the field's colours; their spin buttons and the
    // select's list follow the page's dark scheme.
    const width = byId("window-width");
    selectProblems.push(...compare(width, { ...fieldLook, "color-scheme": "dark" }).map((p) => `number field ${p}`));
    await report("select", selectProblems.length === 0, selectProblems.join(" ; ") || select.value);

    const summary = document.querySelector(".advanced summary");
    const summaryProblems = compare(summary, {
      "-webkit-user-select": "none",
      cursor: "pointer",
      color: MUTED,
      "font-size": "13.76px",
      "font-weight": "600",
    });
    await report("summary", summaryProblems.length === 0, summaryProblems.join(" ; "));

    const messages = [
      ["status-message", { color: MUTED, "font-size": "15px", "overflow-wrap": BREAKS }],
      ["progress-detail", { color: MUTED, "font-size": "12.8px", "overflow-wrap": BREAKS }],
      ["settings-feedback", { color: "rgb(143, 209, 138)", "font-size": "13.6px", "overflow-wrap": BREAKS }],
    ].flatMap(([id, expected]) => compare(byId(id), expected).map((p) => `#${id} ${p}`));
    await report("messages", messages.length === 0, messages.join(" ; "));
  }

  // Every element box and every line of text lies within its panel.
  async function checkInside() {
    const out = [];
    const describe = (node) => {
      const e = node.nodeType === Node.ELEMENT_NODE ? node : node.parentElement;
      return `${e.tagName.toLowerCase()}${e.id ? "#" + e.id : ""}${e.className ? "." + String(e.className).split(" ").join(".") : ""}`;
    };
    for (const panel of document.querySelectorAll(".panel")) {
      const p = panel.getBoundingClientRect();
      const within = (r) => r.width === 0 || (r.left >= p.left - 0.5 && r.right <= p.right + 0.5);
      for (const e of panel.querySelectorAll("*")) {
        const r = e.getBoundingClientRect();
        if (!within(r)) out.push(`${describe(e)} ${Math.round(r.left)}..${Math.round(r.right)}`);
      }
      const walker = document.createTreeWalker(panel, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const range = document.createRange();
        range.selectNodeContents(node);
        for (const r of range.getClientRects()) {
          if (!within(r)) out.push(`text in ${describe(node)} ${Math.round(r.left)}..${Math.round(r.right)}`);
        }
      }
      if (!out.length && (p.left < 0 || p.right > window.innerWidth)) out.push(`panel ${p.left}..${p.right}`);
    }
    const scroll = document.documentElement.scrollWidth;
    if (scroll > window.innerWidth) out.push(`page ${scroll} px wide in ${window.innerWidth}`);
    await report("inside", out.length === 0, out.slice(0, 12).join(" ; ") || `${window.innerWidth} px`);
  }

  async function run() {
    await until("the failed automatic update", () => byId("status-badge")?.className === "badge badge-error");
    document.querySelector(".advanced").open = true;
    byId("btn-save").click();
    await until("the settings feedback", () => byId("settings-feedback").hidden === false);
    // The panels' entry animations end before anything is measured (the background drifts for ever).
    const finite = document.getAnimations().filter((a) => a.effect.getComputedTiming().iterations !== Infinity);
    await Promise.all(finite.map((a) => a.finished));
    await checkSupports();
    await checkStyles();
    await checkInside();
    // Still pictures: the background's drift stops where it is. The marker in the corner tells the screen grab
    // when the web view shows the newest frame (the one after the marker has gone).
    for (const animation of document.getAnimations()) animation.pause();
    const marker = document.body.appendChild(document.createElement("div"));
    marker.style.cssText = "position:fixed;left:0;top:0;width:2px;height:2px;background:#f0f;z-index:2147483647";
    const at = (selector) => document.querySelector(selector).getBoundingClientRect().top + window.scrollY - 12;
    for (const [name, top] of [
      ["status", 0],
      ["progress", at(".progress-wrap")],
      ["form", at(".settings-panel")],
      ["feedback", document.scrollingElement.scrollHeight],
    ]) {
      document.scrollingElement.scrollTop = top;
      await invoke("marker_shown", {});
      marker.hidden = true;
      await invoke("shot", { name });
      marker.hidden = false;
    }
  }

  document.addEventListener("DOMContentLoaded", () => {
    run().catch((error) => report("probe", false, error && error.stack ? `${error.message} at ${error.stack}` : error));
  });
})();
