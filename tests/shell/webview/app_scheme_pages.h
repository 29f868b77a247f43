// The pages of the app-scheme scenario. {A} stands for the origin that the grants list (127.0.0.1), which
// also collects what pages without a grant report; {B} for one they do not list (127.0.0.2); {LIMIT} and
// {TOO_LARGE} for the bridge's message limit and its error. The scenario puts them in.
#pragma once

#include <string>

namespace shell_test::app_scheme_pages {

// The application's page. Wherever it loads it says so to {A}/loaded and calls "echo"; in the window `main`
// it also checks what the launcher page relies on and that messages over the limit are refused there.
inline const std::string index_html = R"(<!doctype html><html><head><meta charset="utf-8"><script>
const I = window.__SHELL_INTERNALS__;
const label = I.metadata.currentWindow.label;
const framed = new Promise(function (resolve) { window.addEventListener('message', function (e) { resolve(e.data); }); });
(async function () {
  await fetch('{A}/loaded?index ' + encodeURIComponent(label), { mode: 'no-cors' });
  const echo = await I.invoke('echo', { page: 'app', label: label });
  if (label !== 'main') return;
  const outcome = async (p) => { try { const v = await p; return v; } catch (e) { return 'error ' + e; } };
  const under = await outcome(I.invoke('echo', { s: 'x'.repeat(1024 * 1024) }));
  const over = await outcome(I.invoke('echo', { s: 'x'.repeat({LIMIT}) }));
  const frame = await framed;
  const ok = echo.page === 'app' && under.s.length === 1024 * 1024 && over === 'error {TOO_LARGE}' &&
    frame === 'app frame loaded';
  await I.invoke('report', { name: 'launcher', ok: ok, detail: JSON.stringify([echo, typeof under, over, frame]) });
})().catch(function (e) { I.invoke('report', { name: 'launcher', ok: false, detail: String(e) }); });
</script></head><body><iframe src="/frame.html"></iframe></body></html>)";

// A page of the application in a frame: says so to {A}/loaded and to the page around it.
inline const std::string frame_html = R"(<!doctype html><html><body><script>
fetch('{A}/loaded?frame', { mode: 'no-cors' }).then(function () { parent.postMessage('app frame loaded', '*'); });
</script></body></html>)";

// For the pages at {B}: report(name, ok, detail) through {A}, and settle(): round trips through the shell
// (calls it refuses), so that a navigation the page started has had its turn before the page reports.
inline const std::string unlisted_helpers = R"js(
const I = window.__SHELL_INTERNALS__;
const pause = (ms) => new Promise(function (r) { setTimeout(r, ms); });
async function report(name, ok, detail) {
  const url = '{A}/report?' + encodeURIComponent(JSON.stringify({ name: name, ok: !!ok, detail: String(detail) }));
  for (let i = 0; i < 50; i++) {
    try { await fetch(url, { mode: 'no-cors' }); return; } catch (e) { await pause(200); }
  }
}
async function settle() {
  for (let i = 0; i < 20; i++) { try { await I.invoke('echo', { settle: i }); } catch (e) { /* refused */ } }
}
// A navigation that starts stops the document's loads, these fetches included: they are made again.
async function asked(path) {
  for (const end = Date.now() + 120000; Date.now() < end;) {
    try {
      if (+(await (await fetch('/asked?' + path)).text()) > 0) return true;
    } catch (e) { /* stopped by the navigation */ }
    await pause(100);
  }
  return false;
}
)js";

// At {B}/attempt?how=…: one way of sending the main frame to the application's page; the page must stay.
inline const std::string attempt_html =
    R"(<!doctype html><html><head><meta charset="utf-8"><script>)" + unlisted_helpers + R"js(
const how = new URLSearchParams(location.search).get('how');
const target = 'app://localhost/index.html';
const ways = {
  location: function () { location.href = target; },
  open_self: function () { window.open(target, '_self'); },
  form_get: function () {
    const form = document.createElement('form');
    form.method = 'get';
    form.action = target;
    const field = document.createElement('input');
    field.name = 'q';
    field.value = '1';
    form.appendChild(field);
    document.body.appendChild(form);
    form.submit();
  },
  link: function () {
    const a = document.createElement('a');
    a.href = target;
    document.body.appendChild(a);
    a.click();
  },
  form_post: function () {
    const form = document.createElement('form');
    form.method = 'post';
    form.action = target;
    document.body.appendChild(form);
    form.submit();
  },
  redirect: function () { location.href = '/redirect'; },
  top_from_srcdoc: function () { child('srcdoc', 'top.location.href = "' + target + '";'); },
  parent_from_blob: function () { child('blob', 'window.open("' + target + '", "_parent");'); },
  meta_refresh: function () {
    const meta = document.createElement('meta');
    meta.httpEquiv = 'refresh';
    meta.content = '0;url=' + target;
    document.head.appendChild(meta);
  },
};
// A frame of this page, of its origin, whose document (an about:srcdoc or a blob: one) runs `code`.
function child(kind, code) {
  const html = '<script>' + code + '<\/script>';
  const f = document.createElement('iframe');
  if (kind === 'srcdoc') f.srcdoc = html;
  if (kind === 'blob') f.src = URL.createObjectURL(new Blob([html], { type: 'text/html' }));
  document.body.appendChild(f);
}
const before = location.href;
window.addEventListener('load', async function () {
  ways[how]();
  if (how === 'redirect') await asked('/redirect');
  await settle();
  await report('attempt_' + how, location.href === before, location.href);
});
</script></head><body>attempt</body></html>)js";

// At {B}/frames: frames of the application's page, each by another way, and a script and a fetch of its
// files; none may load. A message over the limit from this page gets the size error, not the permission
// check's.
inline const std::string frames_html =
    R"(<!doctype html><html><head><meta charset="utf-8"><script>)" + unlisted_helpers + R"js(
const target = 'app://localhost/frame.html';
const loaded = [];
window.addEventListener('message', function (e) { loaded.push(String(e.data)); });
function frame(src) {
  const f = document.createElement('iframe');
  if (src) f.src = src;
  document.body.appendChild(f);
  return f;
}
const navigating = '<script>location.href = "' + target + '";<\/script>';
window.addEventListener('load', async function () {
  frame(target);
  frame('/redirect-frame');
  frame('data:text/html,' + encodeURIComponent(navigating));
  frame(URL.createObjectURL(new Blob([navigating], { type: 'text/html' })));
  frame('about:blank').contentWindow.location.href = target;
  frame(null).srcdoc = navigating;
  const object = document.createElement('object');
  object.type = 'text/html';
  object.data = target;
  document.body.appendChild(object);
  const embed = document.createElement('embed');
  embed.type = 'text/html';
  embed.src = target;
  document.body.appendChild(embed);
  frame('about:blank').name = 'opened';
  window.open(target, 'opened');
  frame('about:blank').name = 'submitted';
  const form = document.createElement('form');
  form.method = 'get';
  form.action = target;
  form.target = 'submitted';
  document.body.appendChild(form);
  form.submit();
  const script = await new Promise(function (resolve) {
    const s = document.createElement('script');
    s.src = 'app://localhost/probe.js';
    s.onload = function () { resolve('loaded'); };
    s.onerror = function () { resolve('refused'); };
    document.head.appendChild(s);
  });
  let fetched;
  try { await fetch('app://localhost/probe.js', { mode: 'no-cors' }); fetched = 'loaded'; } catch (e) { fetched = 'refused'; }
  let size;
  try { size = 'resolved ' + JSON.stringify(await I.invoke('echo', { s: 'x'.repeat({LIMIT}) })); } catch (e) { size = e; }
  const redirected = await asked('/redirect-frame');
  await settle();
  await report('frames', loaded.length === 0 && script === 'refused' && fetched === 'refused' &&
    size === '{TOO_LARGE}' && redirected, JSON.stringify([loaded, script, fetched, size, redirected]));
});
</script></head><body></body></html>)js";

}  // namespace shell_test::app_scheme_pages
