// The pages of the web-view tests.
#pragma once

#include <string>

namespace shell_test::pages {

// report(name, ok, detail) and expectReject(name, promise, text) for the page scripts.
inline const std::string helpers = R"js(
const I = window.__SHELL_INTERNALS__;
function report(name, ok, detail) {
  return I.invoke('report', { name: name, ok: !!ok, detail: detail === undefined ? null : String(detail) });
}
async function expectReject(name, promise, text) {
  try {
    const v = await promise;
    report(name, false, 'resolved with ' + JSON.stringify(v));
  } catch (e) {
    report(name, e === text, typeof e + ': ' + JSON.stringify(e));
  }
}
)js";

inline const std::string index_html = R"(<!doctype html><html><head><meta charset="utf-8">
<script>
window.addEventListener('message', function (e) {
  window.__SHELL_INTERNALS__.invoke('report', { name: 'iframe', ok: e.data.ok, detail: e.data.detail });
});
</script>
<script type="module" crossorigin src="/main.js"></script></head>
<body><iframe src="/frame.html"></iframe></body></html>)";

// A frame gets neither the internals nor the window's initialization script, and its own call is refused.
inline const std::string frame_html = R"(<!doctype html><html><body><script>
const clean = typeof window.__SHELL_INTERNALS__ === 'undefined' && window.__init_marker === undefined;
const handlers = window.webkit && window.webkit.messageHandlers;
if (!handlers || !handlers.shell) {
  parent.postMessage({ ok: clean, detail: 'no message handler in frames' }, '*');
} else {
  handlers.shell.postMessage(JSON.stringify({ key: 'guessed', cmd: 'echo', url: 'app://localhost/', args: {} })).then(function (reply) {
    const answer = JSON.parse(reply);
    parent.postMessage({ ok: clean && answer.error === 'IPC call refused: it does not come from the window\'s main frame',
                         detail: reply }, '*');
  }, function (e) { parent.postMessage({ ok: clean, detail: 'rejected: ' + e }, '*'); });
}
</script></body></html>)";

// The checks run one after another, each awaited, so every report is sent before the next check
// starts. In the link cases the fourth value is whether the default action was already prevented
// when the window listener ran. For example, tel:123 with target _blank and a plain left click
// must be prevented, while the same link with altKey, metaKey or button 1, or an ftp: link, must
// not be. The probe then prevents the default itself, so no case navigates. In the burst listener
// a thread's first i must be 0, since the previous value starts at -1.
inline const std::string main_js = helpers + R"js(
report('module', import.meta.url === 'app://localhost/main.js', import.meta.url);
(async function () {
  const value = { a: [1, 'x', { b: null }], n: 1.5, s: 'Grüße' };
  try {
    const r = await I.invoke('echo', value);
    report('echo', JSON.stringify(r) === JSON.stringify(value), JSON.stringify(r));
  } catch (e) { report('echo', false, e); }
  await expectReject('error_text', I.invoke('fail', {}), 'it failed');
  await expectReject('not_found', I.invoke('no_such_command', {}), 'Command no_such_command not found');
  await expectReject('acl', I.invoke('forbidden', {}), 'Command forbidden not allowed by ACL');
  await expectReject('bytes', I.invoke('needs_value', new Uint8Array([1, 2, 3])),
    'invalid args `value` for command `needs_value`: command needs_value expected a value for key value but the IPC call used a bytes payload');
  await expectReject('missing', I.invoke('needs_value', {}),
    'invalid args `value` for command `needs_value`: command needs_value missing required key value');
  await expectReject('not_provided', I.invoke('plugin:menu|new', {}), 'Command plugin:menu|new is not available in this shell');
  try { report('later', (await I.invoke('later', {})) === 'answered later', ''); } catch (e) { report('later', false, e); }

  const missing = await fetch('/missing.txt');
  const data = await fetch('/data.json');
  const type = data.headers.get('content-type');
  report('assets', missing.status === 404 && type === 'application/json' && (await data.json()).x === 1,
    missing.status + ' ' + type);

  const S = window.__SHELL__;
  const members = ['app', 'core', 'dpi', 'event', 'image', 'menu', 'mocks', 'path', 'tray', 'webview', 'webviewWindow', 'window'];
  const opener = Object.getOwnPropertyDescriptor(S, 'opener');
  const name = await S.app.getName();
  const version = await S.app.getVersion();
  report('global_api', members.every(function (m) { return m in S; }) && opener && !opener.writable &&
    typeof S.opener.openUrl === 'function' && name === 'ShellTest' && version === '1.2.3' &&
    S.window.getCurrentWindow().label === 'main' && S.core.invoke === I.invoke,
    [name, version, Object.keys(S)].join(' '));
  const current = S.window.getCurrentWindow();
  const title = await current.title();
  const size = await current.innerSize();
  const joined = await S.path.join('a', 'b/../c');
  const labels = await I.invoke('plugin:window|get_all_windows', {});
  report('plugins', title === 'Shell test' && size.width === 800 && size.height === 600 && joined === 'a/c' &&
    labels.includes('main') && (await current.isVisible()) === true, JSON.stringify([title, size, joined, labels]));
  await expectReject('opener_scope', S.opener.openUrl('file:///etc/passwd'), 'Not allowed to open url file:///etc/passwd');

  // Links that ask for a new window go to the opener (tel: has no handler here, so nothing opens).
  const cases = [
    ['tel:123', '_blank', {}, true], ['tel:123', '', { ctrlKey: true }, true], ['tel:123', '', { shiftKey: true }, true],
    ['tel:123', '', {}, false], ['tel:123', '_blank', { altKey: true }, false], ['tel:123', '_blank', { metaKey: true }, false],
    ['ftp://x/', '_blank', {}, false], ['tel:123', '_blank', { button: 1 }, false],
  ];
  const outcomes = cases.map(function (c) {
    const a = document.createElement('a');
    a.href = c[0];
    if (c[1]) a.target = c[1];
    document.body.appendChild(a);
    let prevented = null;
    const probe = function (e) { prevented = e.defaultPrevented; e.preventDefault(); };
    window.addEventListener('click', probe);
    a.dispatchEvent(new MouseEvent('click', Object.assign({ bubbles: true, cancelable: true, button: 0 }, c[2])));
    window.removeEventListener('click', probe);
    a.remove();
    return prevented === c[3];
  });
  report('links', outcomes.every(Boolean), JSON.stringify(outcomes));

  let pinged;
  const ping = new Promise(function (resolve) { pinged = resolve; });
  await S.event.listen('ping', pinged);
  await S.event.emit('ping', { n: 1 });
  const e = await ping;
  report('event_self', e.event === 'ping' && e.payload.n === 1 && typeof e.id === 'number', JSON.stringify(e));

  // Eight native threads emit 250 events each: all arrive, each thread's in its order.
  const last = new Map();
  let total = 0;
  let inOrder = true;
  let finished;
  const all = new Promise(function (resolve) { finished = resolve; });
  await I.invoke('plugin:event|listen', { event: 'burst', target: { kind: 'Any' }, handler: I.transformCallback(function (e) {
    const p = e.payload;
    if ((last.has(p.t) ? last.get(p.t) : -1) !== p.i - 1) inOrder = false;
    last.set(p.t, p.i);
    if (++total === 2000) finished();
  }) });
  await I.invoke('start_burst', {});
  await all;
  report('burst', inOrder && total === 2000, total);
})();
)js";

// Counts how many times the script has run in the current document and records the path it ran at.
// A fresh document therefore expects 1, and 2 would mean it ran twice in one document.
inline const std::string init_script =
    "window.__init_marker = (window.__init_marker || 0) + 1; window.__init_doc = location.pathname;";

// Checks that the init script ran once at /nav1.html, and forwards the frame's result as
// init_frame. Only after that report resolves does it navigate to /nav2.html, so the report is not
// cut off by the navigation.
inline const std::string nav1_html = R"(<!doctype html><html><head><script>
const I = window.__SHELL_INTERNALS__;
I.invoke('report', { name: 'init_nav1', ok: window.__init_marker === 1 && window.__init_doc === '/nav1.html',
                     detail: window.__init_marker + ' ' + window.__init_doc });
window.addEventListener('message', function (e) {
  I.invoke('report', { name: 'init_frame', ok: e.data.ok, detail: e.data.detail }).then(function () {
    location.href = '/nav2.html';
  });
});
</script></head><body><iframe src="/frame.html"></iframe></body></html>)";

// sessionStorage survives the reload, so the first load reports init_nav2 and reloads, and the
// second reports init_reload. Both expect a marker of 1, which shows the script ran again, once,
// in each new document.
inline const std::string nav2_html = R"(<!doctype html><html><head><script>
const I = window.__SHELL_INTERNALS__;
const fresh = window.__init_marker === 1 && window.__init_doc === '/nav2.html';
if (!sessionStorage.getItem('reloaded')) {
  I.invoke('report', { name: 'init_nav2', ok: fresh, detail: String(window.__init_marker) }).then(function () {
    sessionStorage.setItem('reloaded', '1');
    location.reload();
  });
} else {
  I.invoke('report', { name: 'init_reload', ok: fresh, detail: String(window.__init_marker) });
}
</script></head><body></body></html>)";

// Listens to "hello" and says when it is ready; used by several windows.
inline const std::string listen_html = R"(<!doctype html><html><head><script>
const I = window.__SHELL_INTERNALS__;
const label = I.metadata.currentWindow.label;
I.invoke('plugin:event|listen', { event: 'hello', target: { kind: 'Any' }, handler: I.transformCallback(function (e) {
  I.invoke('report', { name: 'hello_' + label, ok: e.event === 'hello' && e.payload.to === 'all', detail: JSON.stringify(e) });
}) }).then(function () { I.invoke('report', { name: 'ready_' + label, ok: true, detail: null }); });
</script></head><body></body></html>)";

// Echo must work from this origin while local_only is refused by the ACL. The window label and the
// global __SHELL__ object must also be present.
inline const std::string remote_html = R"(<!doctype html><html><head><script>
const I = window.__SHELL_INTERNALS__;
(async function () {
  let echo, local;
  try { echo = await I.invoke('echo', { r: 1 }); } catch (e) { echo = e; }
  try { local = await I.invoke('local_only', {}); } catch (e) { local = e; }
  const ok = window.__remote_init === true && echo && echo.r === 1 && local === 'Command local_only not allowed by ACL' &&
    I.metadata.currentWindow.label === 'remote' && typeof window.__SHELL__ === 'object';
  I.invoke('report', { name: 'remote', ok: ok, detail: JSON.stringify([window.__remote_init, echo, local, location.href]) });
})();
</script></head><body>remote</body></html>)";

// The page listens for "shot" before it reports, so it cannot miss the event. The two nested
// animation frames let the blue background be drawn before "painted" is sent, and on "shot" the
// page asks to quit with code 7.
inline const std::string paint_html = R"(<!doctype html><html><head><script>
const I = window.__SHELL_INTERNALS__;
I.invoke('plugin:event|listen', { event: 'shot', target: { kind: 'Any' }, handler: I.transformCallback(function (e) {
  if (e.payload.ok) I.invoke('quit', { code: 7 });
}) }).then(function () {
  requestAnimationFrame(function () { requestAnimationFrame(function () {
    I.invoke('report', { name: 'painted', ok: true, detail: null });
  }); });
});
</script></head><body style="margin:0;background:#1e90ff;height:100vh"></body></html>)";

}  // namespace shell_test::pages
