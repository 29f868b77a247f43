// The link-opener's member of the global script object.
(function () {
  'use strict';
  const shell = window.__SHELL__;
  if (!shell) return;
  const invoke = window.__SHELL_INTERNALS__.invoke;
  Object.defineProperty(shell, 'opener', {
    enumerable: true,
    value: Object.freeze({
      openUrl: function (url, openWith) { return invoke('plugin:opener|open_url', { url: url, with: openWith }); },
      openPath: function (path, openWith) { return invoke('plugin:opener|open_path', { path: path, with: openWith }); },
      revealItemInDir: function (path) {
        return invoke('plugin:opener|reveal_item_in_dir', { paths: Array.isArray(path) ? path : [path] });
      },
    }),
  });
})();
