// The bridge's own half in every document, in a script world of the shell's: page code cannot reach its
// objects, its built-ins or the message handler. It asks the native side for the document's key, takes the
// calls that the page's internals hand over as text on the document, adds the key and the document's address,
// and hands back, again as text, the answers and the events that the document listens to. The native side
// appends the call "(config)".
(function (config) {
  'use strict';
  const handler = window.webkit.messageHandlers[config.handler];
  const doc = document;
  const listened = new Set();

  // Too long a text is refused before anything parses it or hands it on; the native side counts its bytes
  // once more.
  function deliver(text) {
    if (text.length > config.limit) return Promise.reject(config.tooLarge);
    return handler.postMessage(text);
  }

  const key = deliver(JSON.stringify({ hello: location.href })).then(function (reply) {
    const answer = JSON.parse(reply);
    if ('error' in answer) throw answer.error;
    return answer.value;
  });
  key.catch(function () {});  // every call reports a refused hello itself

  function send(type, detail) {
    doc.dispatchEvent(new CustomEvent(type, { detail: detail }));
  }

  // What the page sent is parsed here, so that nothing of the page's runs while the key is in an object.
  function post(k, text) {
    if (text.length > config.limit) throw config.tooLarge;
    let call = null;
    try { call = JSON.parse(text); } catch (e) { /* refused below */ }
    if (call === null || typeof call !== 'object' || typeof call.cmd !== 'string') throw 'malformed IPC message';
    const message = { key: k, cmd: call.cmd, url: location.href };
    if (typeof call.bytes === 'string') message.bytes = call.bytes; else message.args = call.args;
    return deliver(JSON.stringify(message)).then(function (reply) {
      if (typeof reply !== 'string') throw 'IPC call refused: the window has closed';
      const listen = call.cmd === 'plugin:event|listen' && call.args !== null && typeof call.args === 'object' &&
        typeof call.args.event === 'string';
      if (listen && !('error' in JSON.parse(reply))) listened.add(call.args.event);
      return reply;
    });
  }

  // "{id} {call as JSON}" in, "{id} {reply as JSON}" back.
  doc.addEventListener(config.call, function (e) {
    const detail = e.detail;
    if (typeof detail !== 'string') return;
    const space = detail.indexOf(' ');
    if (space < 0) return;
    const id = detail.slice(0, space);
    key.then(function (k) { return post(k, detail.slice(space + 1)); }).then(function (reply) {
      send(config.reply, id + ' ' + reply);
    }, function (error) {
      send(config.reply, id + ' ' + JSON.stringify({ error: typeof error === 'string' ? error : String(error) }));
    });
  });

  // Called by the native side with every pending [event, payload] in the order emitted.
  window.__SHELL_EVENT_INTERNALS__ = Object.freeze({
    deliver: function (events) {
      const mine = events.filter(function (e) { return listened.has(e[0]); });
      if (mine.length) send(config.event, JSON.stringify(mine));
    },
  });
})
