// Sends links that ask for a new window to the system's default handler instead of a new web view.
(function () {
  'use strict';
  const schemes = ['http:', 'https:', 'mailto:', 'tel:'];
  window.addEventListener('click', function (e) {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    const a = e.composedPath().find(function (el) { return el instanceof Element && el.tagName === 'A'; });
    if (!a || !a.href) return;
    if (!(a.target === '_blank' || e.ctrlKey || e.shiftKey)) return;
    let url;
    try { url = new URL(a.href); } catch (_) { return; }
    if (!schemes.includes(url.protocol)) return;
    e.preventDefault();
    window.__SHELL_INTERNALS__.invoke('plugin:opener|open_url', { url: url.toString() });
  });
})();
