// The bridge's page side, added to the main frame of every document before its own scripts. It holds nothing
// secret: it hands each call as text to the shell's own script world through the document, which adds the
// document's key and address and hands the answer back the same way. The native side appends the call
// "(config)".
(function (config) {
  'use strict';
  if (window.__SHELL_INTERNALS__) return;
  // Taken before any page script runs, so that scripts that replace them do not break the calls of others.
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const apply = Reflect.apply;
  const hasOwn = Object.prototype.hasOwnProperty;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const addListener = EventTarget.prototype.addEventListener;
  const HandOver = CustomEvent;
  const Pledge = Promise;
  const toText = String;
  const doc = document;
  const callbacks = new Map();
  const pending = new Map();  // call id -> the resolve function of its promise
  const listeners = new Map();  // event name -> [{id, handler}]
  let lastCall = 0;

  function randomId() {
    return window.crypto.getRandomValues(new Uint32Array(1))[0];
  }

  function transformCallback(fn, once) {
    let id = randomId();
    while (callbacks.has(id)) id = randomId();
    callbacks.set(id, { fn: fn, once: !!once });
    return id;
  }

  function runCallback(id, data) {
    const entry = callbacks.get(id);
    if (!entry) return;
    if (entry.once) callbacks.delete(id);
    if (typeof entry.fn === 'function') entry.fn(data);
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  function toBase64(bytes) {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += toText.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(text);
  }

  // Put together from text, so that no object of the bridge's own meets the page's toJSON or getters.
  function encode(cmd, args) {
    if (args instanceof ArrayBuffer) return '{"cmd":' + stringify(cmd) + ',"bytes":"' + toBase64(new Uint8Array(args)) + '"}';
    if (ArrayBuffer.isView(args)) {
      const bytes = toBase64(new Uint8Array(args.buffer, args.byteOffset, args.byteLength));
      return '{"cmd":' + stringify(cmd) + ',"bytes":"' + bytes + '"}';
    }
    return '{"cmd":' + stringify(cmd) + ',"args":' + (args === undefined ? '{}' : stringify(args)) + '}';
  }

  function invoke(cmd, args, options) {
    void options;
    const command = toText(cmd);
    const id = ++lastCall;
    const detail = id + ' ' + encode(command, args);
    return new Pledge(function (resolve) {
      pending.set(id, resolve);
      apply(dispatch, doc, [new HandOver(config.call, { detail: detail })]);
    }).then(function (answer) {
      if (apply(hasOwn, answer, ['error'])) throw answer.error;
      if (command === 'plugin:event|listen') registerListener(args.event, answer.value, args.handler);
      return answer.value;
    });
  }

  apply(addListener, doc, [config.reply, function (e) {
    const detail = e.detail;
    if (typeof detail !== 'string') return;
    const space = detail.indexOf(' ');
    const id = +detail.slice(0, space);
    const resolve = pending.get(id);
    if (!resolve) return;
    pending.delete(id);
    resolve(parse(detail.slice(space + 1)));
  }]);

  function registerListener(event, id, handlerId) {
    if (!listeners.has(event)) listeners.set(event, []);
    listeners.get(event).push({ id: id, handler: handlerId });
  }

  function unregisterListener(event, eventId) {
    const list = listeners.get(event);
    if (!list) return;
    const rest = list.filter(function (l) { return l.id !== eventId; });
    if (rest.length) listeners.set(event, rest); else listeners.delete(event);
  }

  // Every pending [event, payload] that this document listens to, in the order emitted.
  apply(addListener, doc, [config.event, function (e) {
    if (typeof e.detail !== 'string') return;
    for (const [event, payload] of parse(e.detail)) {
      const list = listeners.get(event);
      if (!list) continue;
      for (const l of list.slice()) {
        try {
          runCallback(l.handler, { event: event, id: l.id, payload: payload });
        } catch (err) {
          console.error(err);
        }
      }
    }
  }]);

  Object.defineProperty(window, '__SHELL_INTERNALS__', {
    value: Object.freeze({
      invoke: invoke,
      transformCallback: transformCallback,
      runCallback: runCallback,
      unregisterCallback: unregisterCallback,
      metadata: Object.freeze({
        currentWindow: Object.freeze({ label: config.window }),
        currentWebview: Object.freeze({ windowLabel: config.window, label: config.webview }),
      }),
    }),
  });
  Object.defineProperty(window, '__SHELL_EVENT_INTERNALS__', {
    value: Object.freeze({ unregisterListener: unregisterListener }),
  });
})
