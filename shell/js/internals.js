// The bridge's page side, added to the main frame of every document before its own scripts. The native side
// appends the call "(config)"; config.key is known only to this closure, so frames cannot call in.
(function (config) {
  'use strict';
  if (window.__SHELL_INTERNALS__) return;
  // Taken before any page script runs: page code that replaced these could otherwise see the key.
  const handler = window.webkit.messageHandlers[config.handler];
  const post = handler.postMessage.bind(handler);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const location = window.location;
  const key = config.key;
  const callbacks = new Map();
  const listeners = new Map();  // event name -> [{id, handler}]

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
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(text);
  }

  // Object literals only: assigning to a fresh object would run setters that page code put on its prototype.
  // The URL is the calling document's own (the web view's address already changes while a navigation starts).
  function encode(cmd, args) {
    if (args instanceof ArrayBuffer) {
      return stringify({ key: key, cmd: String(cmd), url: location.href, bytes: toBase64(new Uint8Array(args)) });
    }
    if (ArrayBuffer.isView(args)) {
      const bytes = toBase64(new Uint8Array(args.buffer, args.byteOffset, args.byteLength));
      return stringify({ key: key, cmd: String(cmd), url: location.href, bytes: bytes });
    }
    return stringify({ key: key, cmd: String(cmd), url: location.href, args: args === undefined ? {} : args });
  }

  function invoke(cmd, args, options) {
    void options;
    return post(encode(cmd, args)).then(function (reply) {
      const answer = parse(reply);
      if ('error' in answer) throw answer.error;
      if (cmd === 'plugin:event|listen') registerListener(args.event, answer.value, args.handler);
      return answer.value;
    });
  }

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

  // Called by the native side with every pending [event, payload] in the order emitted.
  function deliver(events) {
    for (const [event, payload] of events) {
      const list = listeners.get(event);
      if (!list) continue;
      for (const l of list.slice()) {
        try {
          runCallback(l.handler, { event: event, id: l.id, payload: payload });
        } catch (e) {
          console.error(e);
        }
      }
    }
  }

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
    value: Object.freeze({ unregisterListener: unregisterListener, deliver: deliver }),
  });
})
