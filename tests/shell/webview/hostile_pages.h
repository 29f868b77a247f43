// The pages of the hostile-page scenario. {A} stands for the origin that the grants list (127.0.0.1), {B} for
// one they do not (127.0.0.2); the scenario puts them in.
#pragma once

#include <string>

namespace shell_test::hostile_pages {

// Hooks on shared prototypes and replaced built-ins that keep every value they meet; leaks() names what of it
// looks like a bridge key (a property `key`, or 32 hexadecimal digits). asked(url) waits until the site has
// had a request for the address.
inline const std::string hooks = R"js(
const pause = (ms) => new Promise(function (r) { setTimeout(r, ms); });
// A navigation that starts stops the document's loads, these fetches included: they are made again.
async function asked(url) {
  const u = new URL(url, location.href);
  for (const end = Date.now() + 120000; Date.now() < end;) {
    try {
      if (+(await (await fetch(u.origin + '/asked?' + u.pathname)).text()) > 0) return true;
    } catch (e) { /* stopped by the navigation; asked again */ }
    await pause(100);
  }
  return false;
}
const seen = [];
let keeping = true;
const R = Reflect.apply;
const construct = Reflect.construct;
const keep = function (v) { if (keeping) seen[seen.length] = v; };
const restore = [];
function replace(owner, name, make) {
  const old = Object.getOwnPropertyDescriptor(owner, name);
  restore[restore.length] = [owner, name, old];
  Object.defineProperty(owner, name, { value: make(old.value), writable: true, configurable: true });
}
function wrap(owner, name) {
  replace(owner, name, function (f) {
    return function () {
      keep(this);
      for (let i = 0; i < arguments.length; i++) keep(arguments[i]);
      return new.target ? construct(f, arguments) : R(f, this, arguments);
    };
  });
}
function hookAll() {
  for (const name of ['key', 'url', 'cmd', 'args', 'bytes', 'hello', 'detail', 'handler', 'then', 'payload']) {
    restore[restore.length] = [Object.prototype, name, undefined];
    Object.defineProperty(Object.prototype, name, { configurable: true,
      get: function () { keep(this); return undefined; },
      set: function (v) { keep(this); keep(v); Object.defineProperty(this, name, { value: v, writable: true, enumerable: true, configurable: true }); } });
  }
  restore[restore.length] = [Object.prototype, 'toJSON', undefined];
  Object.defineProperty(Object.prototype, 'toJSON', { configurable: true, writable: true,
    value: function () { keep(this); return this; } });
  for (const name of ['push', 'pop', 'shift', 'slice', 'map', 'filter', 'forEach', 'join', 'concat', 'indexOf', 'includes', Symbol.iterator]) wrap(Array.prototype, name);
  for (const name of ['get', 'set', 'has', 'delete']) wrap(Map.prototype, name);
  for (const name of ['add', 'has']) wrap(Set.prototype, name);
  for (const name of ['then', 'catch']) wrap(Promise.prototype, name);
  for (const name of ['bind', 'call', 'apply']) wrap(Function.prototype, name);
  for (const name of ['stringify', 'parse']) wrap(JSON, name);
  for (const name of ['dispatchEvent', 'addEventListener']) wrap(EventTarget.prototype, name);
  for (const name of ['assign', 'keys', 'freeze']) wrap(Object, name);
  wrap(Reflect, 'apply');
  wrap(window, 'String');
  wrap(window, 'Promise');
  replace(window, 'CustomEvent', function (C) {
    return function (type, init) { keep(type); keep(init); return new C(type, init); };
  });
}
function unhook() {
  keeping = false;
  for (let i = restore.length - 1; i >= 0; i--) {
    const [owner, name, old] = restore[i];
    if (old) Object.defineProperty(owner, name, old); else delete owner[name];
  }
}
function leaks() {
  const hex = /[0-9a-f]{32}/;
  const found = [];
  for (const v of seen) {
    if (typeof v === 'string' && hex.test(v)) found.push(v);
    if (v === null || (typeof v !== 'object' && typeof v !== 'function')) continue;
    let names = [];
    try { names = Object.getOwnPropertyNames(v); } catch (e) { continue; }
    for (const n of names) {
      let value;
      try { value = Object.getOwnPropertyDescriptor(v, n).value; } catch (e) { continue; }
      if (n === 'key' || (typeof value === 'string' && hex.test(value))) found.push(n + '=' + String(value));
    }
  }
  return found;
}
)js";

// A frame that tries to reach the bridge of the page around it, and tells that page what it found.
inline const std::string frame = R"js(
const out = [];
function attempt(name, f) { try { out.push(name + ':' + f()); } catch (e) { out.push(name + ':blocked'); } }
attempt('internals', function () { return typeof parent.__SHELL_INTERNALS__; });
attempt('hand_over', function () {
  parent.document.dispatchEvent(new CustomEvent('shell:call', { detail: '77 {"cmd":"echo","args":{"from":"frame"}}' }));
  return 'sent';
});
attempt('handler', function () { return typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.shell); });
attempt('own', function () { return typeof window.__SHELL_INTERNALS__; });
parent.postMessage(out.join(' '), '*');
)js";

// The exact message the frame script posts when all four of its attempts come out as expected.
// Reading parent.__SHELL_INTERNALS__ throws across origins (blocked), dispatching on
// parent.document throws (blocked), the frame has no webkit shell handler (undefined), and its own
// window has no internals (undefined). The pages put this text in place of {FRAME_OUTCOME} and
// compare each posted message with it as a whole. The order of the words follows the order of the
// attempt calls in frame, so changing one means changing the other. If a cross-origin dispatch
// went through, the text would read hand_over:sent and the comparison would fail.
inline const std::string frame_outcome =
    "internals:blocked hand_over:blocked handler:undefined own:undefined";

// At {A}: the calls work with every hook in place and the hooks meet no key; frames of another origin and a
// data: document cannot call through this page. Then the scenario steals this document's key in the shell's
// world and has the page navigate to {B}.
inline const std::string allowed = R"(<!doctype html><html><head><meta charset="utf-8"><script>)" + hooks +
                                   R"js(
const I = window.__SHELL_INTERNALS__;
const S = window.__SHELL__;
const report = (name, ok, detail) => I.invoke('report', { name: name, ok: !!ok, detail: String(detail) });
const frames = [];
window.addEventListener('message', function (e) { frames.push(e.data); });
(async function () {
  hookAll();
  const checks = [];
  const echo = await I.invoke('echo', { a: [1, 'x'], n: 2 });
  checks.push(echo.a[1] === 'x' && echo.n === 2);
  try { await I.invoke('fail', {}); checks.push(false); } catch (e) { checks.push(e === 'it failed'); }
  let pinged;
  const ping = new Promise(function (resolve) { pinged = resolve; });
  await S.event.listen('ping', pinged);
  await S.event.emit('ping', { n: 1 });
  checks.push((await ping).payload.n === 1);
  unhook();
  const found = leaks();
  await report('hooks_allowed', checks.every(Boolean) && found.length === 0, JSON.stringify([checks, found]));

  for (const src of ['{B}/frame', 'data:text/html,<script>' + encodeURIComponent(document.getElementById('frame').textContent) + '<\/script>']) {
    const f = document.createElement('iframe');
    f.src = src;
    document.body.appendChild(f);
  }
  while (frames.length < 2) await new Promise(function (r) { setTimeout(r, 50); });
  await report('frames_allowed', frames.every(function (f) { return f === '{FRAME_OUTCOME}'; }), JSON.stringify(frames));

  // A navigation the web view refuses leaves the page where it was, and still the caller.
  location.href = '/payload.desktop';
  const navigated = await asked('/payload.desktop');
  await pause(300);
  const still = await I.invoke('echo', { after: 'navigation' });
  await report('stays_caller', navigated && still.after === 'navigation' && location.pathname === '/allowed',
    JSON.stringify([navigated, still, location.href]));

  await S.event.listen('go', function () { I.invoke('echo', {}).then(function () { report('stolen_call', true, ''); }); });
  await S.event.listen('navigate', function () { location.href = '{B}/unlisted'; });
  await report('steal_ready', true, '');
})().catch(function (e) { report('allowed_page', false, e && e.stack ? e.stack : e); });
</script><script type="text/plain" id="frame">)js" +
                                   frame + R"(</script></head><body></body></html>)";

// At {B}: every trick is refused and nothing reaches the handler; attachments and undisplayable responses, in
// frames and in the page itself, write nothing. Reports go to {A}/report, since no command is open to it.
inline const std::string unlisted =
    R"(<!doctype html><html><head><meta charset="utf-8"><script>)" + hooks + R"js(
const I = window.__SHELL_INTERNALS__;
// Tried again when the load fails on a busy machine; the scenario takes a report once.
async function report(name, ok, detail) {
  const url = '{A}/report?' + encodeURIComponent(JSON.stringify({ name: name, ok: !!ok, detail: String(detail) }));
  for (let i = 0; i < 50; i++) {
    try { await fetch(url, { mode: 'no-cors' }); return; } catch (e) { await pause(200); }
  }
}
const refused = 'Command echo not allowed by ACL';
async function outcome(promise) { try { return 'resolved ' + JSON.stringify(await promise); } catch (e) { return e; } }
const frames = [];
window.addEventListener('message', function (e) { if (typeof e.data === 'string') frames.push(e.data); });
(async function () {
  const tricks = [];
  const trick = async (name, run) => { let r; try { r = await run(); } catch (e) { r = 'threw ' + e; } tricks.push([name, r]); };
  await trick('plain call', async () => (await outcome(I.invoke('echo', {}))) === refused);
  await trick('hooks and replaced built-ins', async () => {
    hookAll();
    const r = await outcome(I.invoke('echo', { x: 1 }));
    unhook();
    const found = leaks();
    return r === refused && found.length === 0 || JSON.stringify([r, found]);
  });
  await trick('message handler from the page', async () => typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.shell) === 'undefined');
  await trick('hand-made call naming {A} and a key', async () => {
    const answer = new Promise(function (resolve) {
      document.addEventListener('shell:reply', function (e) { if (e.detail.startsWith('99 ')) resolve(JSON.parse(e.detail.slice(3))); });
    });
    document.dispatchEvent(new CustomEvent('shell:call', { detail: '99 ' + JSON.stringify({ cmd: 'echo', args: {}, key: '0123456789abcdef0123456789abcdef', url: '{A}/allowed' }) }));
    const a = await answer;
    return a.error === refused || JSON.stringify(a);
  });
  await trick('window.open', async () => window.open('{A}/allowed') === null);
  await trick('frame of a listed origin', async () => {
    const f = document.createElement('iframe');
    f.src = '{A}/frame';
    document.body.appendChild(f);
    while (frames.length < 1) await pause(50);
    return frames[0] === '{FRAME_OUTCOME}' || frames[0];
  });
  // Each load is waited for, since the next one could stop it; the scenario checks for files at its end.
  await trick('downloads', async () => {
    const loads = [];
    for (const src of ['{A}/payload.desktop', '/payload.bin']) {
      const f = document.createElement('iframe');
      f.src = src;
      document.body.appendChild(f);
      loads.push(await asked(src));
    }
    const a = document.createElement('a');
    a.href = '/payload.txt';
    a.download = 'payload.txt';
    document.body.appendChild(a);
    a.click();
    await pause(500);
    location.href = '/payload.desktop';
    loads.push(await asked('/payload.desktop'));
    await pause(500);
    return loads.every(Boolean) && location.pathname === '/unlisted' || JSON.stringify([loads, location.href]);
  });
  await report('tricks', tricks.every(function (t) { return t[1] === true; }), JSON.stringify(tricks));
  // Calls go on, refused, while the scenario reads this document's key in the shell's world.
  setInterval(function () { I.invoke('echo', {}).catch(function () {}); }, 100);
  await report('unlisted_ready', true, location.href);
})().catch(function (e) { report('unlisted_page', false, e && e.stack ? e.stack : e); });
</script></head><body>unlisted</body></html>)js";

// The frame script as a document of its own. allowed loads a frame from {B}/frame and unlisted one
// from {A}/frame, and both compare the message that comes back with frame_outcome. The data: frame
// in allowed is built instead from the text of the script element with id frame, so every frame
// runs the same code and any of them can be held to the same expected string.
inline const std::string frame_page =
    "<!doctype html><html><body><script>" + frame + "</script></body></html>";

// A page that closes its own window 100 ms after its load event. The close runs from a timer
// rather than inside the load handler, so it happens only after that handler has returned.
inline const std::string closing = R"(<!doctype html><html><body><script>
window.addEventListener('load', function () { setTimeout(function () { window.close(); }, 100); });
</script>closing</body></html>)";

}  // namespace shell_test::hostile_pages
