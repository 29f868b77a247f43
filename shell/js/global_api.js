// The global script object `window.__SHELL__`: the shell's commands and events for page code that brings no
// client library of its own. Thin wrappers over the plug-in commands.
(function () {
  'use strict';
  if (window.__SHELL__) return;
  const internals = window.__SHELL_INTERNALS__;
  const invoke = internals.invoke;
  const meta = internals.metadata;
  const plugin = function (name) {
    return function (cmd, args) { return invoke('plugin:' + name + '|' + cmd, args || {}); };
  };

  const core = {
    invoke: invoke,
    transformCallback: internals.transformCallback,
    isShell: function () { return true; },
  };

  const eventCmd = plugin('event');
  function listen(event, handler, options) {
    const target = options && options.target !== undefined
      ? (typeof options.target === 'string' ? { kind: 'AnyLabel', label: options.target } : options.target)
      : { kind: 'Any' };
    return eventCmd('listen', { event: event, target: target, handler: internals.transformCallback(handler) })
      .then(function (eventId) {
        return function () {
          window.__SHELL_EVENT_INTERNALS__.unregisterListener(event, eventId);
          return eventCmd('unlisten', { event: event, eventId: eventId });
        };
      });
  }
  function once(event, handler, options) {
    let unlisten = null;
    let done = false;
    return listen(event, function (e) {
      if (done) return;
      done = true;
      if (unlisten) unlisten();
      handler(e);
    }, options).then(function (u) { unlisten = u; if (done) u(); return u; });
  }
  const event = {
    listen: listen,
    once: once,
    emit: function (name, payload) { return eventCmd('emit', { event: name, payload: payload }); },
    emitTo: function (target, name, payload) {
      const t = typeof target === 'string' ? { kind: 'AnyLabel', label: target } : target;
      return eventCmd('emit_to', { target: t, event: name, payload: payload });
    },
  };

  const appCmd = plugin('app');
  const app = {
    getName: function () { return appCmd('name'); },
    getVersion: function () { return appCmd('version'); },
    getIdentifier: function () { return appCmd('identifier'); },
    getToolkitVersion: function () { return appCmd('toolkit_version'); },
    getBundleType: function () { return appCmd('bundle_type'); },
  };

  function LogicalSize(width, height) { this.type = 'Logical'; this.width = width; this.height = height; }
  function PhysicalSize(width, height) { this.type = 'Physical'; this.width = width; this.height = height; }
  LogicalSize.prototype.toPhysical = function (f) { return new PhysicalSize(this.width * f, this.height * f); };
  PhysicalSize.prototype.toLogical = function (f) { return new LogicalSize(this.width / f, this.height / f); };
  function LogicalPosition(x, y) { this.type = 'Logical'; this.x = x; this.y = y; }
  function PhysicalPosition(x, y) { this.type = 'Physical'; this.x = x; this.y = y; }
  LogicalPosition.prototype.toPhysical = function (f) { return new PhysicalPosition(this.x * f, this.y * f); };
  PhysicalPosition.prototype.toLogical = function (f) { return new LogicalPosition(this.x / f, this.y / f); };
  const dpi = { LogicalSize, PhysicalSize, LogicalPosition, PhysicalPosition };

  const windowCmd = plugin('window');
  function ShellWindow(label) { this.label = label; }
  const windowQueries = {
    title: 'title', innerSize: 'inner_size', outerSize: 'outer_size', innerPosition: 'inner_position',
    outerPosition: 'outer_position', scaleFactor: 'scale_factor', isFullscreen: 'is_fullscreen',
    isMaximized: 'is_maximized', isMinimized: 'is_minimized', isVisible: 'is_visible', isFocused: 'is_focused',
    isDecorated: 'is_decorated', isResizable: 'is_resizable', isMaximizable: 'is_maximizable',
    isMinimizable: 'is_minimizable', isClosable: 'is_closable', isEnabled: 'is_enabled', theme: 'theme',
    currentMonitor: 'current_monitor', toggleMaximize: 'internal_toggle_maximize',
  };
  Object.keys(windowQueries).forEach(function (name) {
    ShellWindow.prototype[name] = function () { return windowCmd(windowQueries[name], { label: this.label }); };
  });
  ShellWindow.prototype.close = function () { return windowCmd('close', { label: this.label }); };
  ShellWindow.prototype.listen = function (name, handler) { return listen(name, handler, { target: this.label }); };
  ShellWindow.prototype.emit = function (name, payload) { return event.emitTo(this.label, name, payload); };
  const windowApi = {
    Window: ShellWindow,
    getCurrentWindow: function () { return new ShellWindow(meta.currentWindow.label); },
    getAllWindows: function () {
      return windowCmd('get_all_windows').then(function (labels) {
        return labels.map(function (l) { return new ShellWindow(l); });
      });
    },
    primaryMonitor: function () { return windowCmd('primary_monitor'); },
    availableMonitors: function () { return windowCmd('available_monitors'); },
    cursorPosition: function () { return windowCmd('cursor_position'); },
  };

  const webviewCmd = plugin('webview');
  function Webview(label) { this.label = label; }
  Webview.prototype.size = function () { return webviewCmd('webview_size', { label: this.label }); };
  Webview.prototype.position = function () { return webviewCmd('webview_position', { label: this.label }); };
  const webview = {
    Webview: Webview,
    getCurrentWebview: function () { return new Webview(meta.currentWebview.label); },
    getAllWebviews: function () {
      return webviewCmd('get_all_webviews').then(function (list) {
        return list.map(function (w) { return new Webview(w.label); });
      });
    },
  };
  function WebviewWindow(label, options) {
    ShellWindow.call(this, label);
    this.created = webviewCmd('create_webview_window', { options: Object.assign({ label: label }, options || {}) });
  }
  WebviewWindow.prototype = Object.create(ShellWindow.prototype);
  const webviewWindow = {
    WebviewWindow: WebviewWindow,
    getCurrentWebviewWindow: function () { return new ShellWindow(meta.currentWindow.label); },
  };

  const pathCmd = plugin('path');
  const path = {
    basename: function (p, ext) { return pathCmd('basename', { path: p, ext: ext }); },
    dirname: function (p) { return pathCmd('dirname', { path: p }); },
    extname: function (p) { return pathCmd('extname', { path: p }); },
    isAbsolute: function (p) { return pathCmd('is_absolute', { path: p }); },
    join: function () { return pathCmd('join', { paths: Array.from(arguments) }); },
    normalize: function (p) { return pathCmd('normalize', { path: p }); },
    resolve: function () { return pathCmd('resolve', { paths: Array.from(arguments) }); },
    resolveDirectory: function (directory, p) { return pathCmd('resolve_directory', { directory: directory, path: p }); },
  };

  // Commands of plug-ins that this shell does not provide; their calls answer with a clear error text.
  const imageCmd = plugin('image');
  const image = {
    fromBytes: function (bytes) { return imageCmd('from_bytes', { bytes: Array.from(bytes) }); },
    fromPath: function (p) { return imageCmd('from_path', { path: p }); },
  };
  const menuCmd = plugin('menu');
  const menu = { createDefault: function () { return menuCmd('create_default'); } };
  const trayCmd = plugin('tray');
  const tray = { getById: function (id) { return trayCmd('get_by_id', { id: id }); } };

  const mocks = {};

  window.__SHELL__ = {
    app: app, core: core, dpi: dpi, event: event, image: image, menu: menu, mocks: mocks, path: path, tray: tray,
    webview: webview, webviewWindow: webviewWindow, window: windowApi,
  };
})();
