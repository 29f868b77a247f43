// Stands in for the shell's page-side globals. Every invoke is recorded and stays pending until the test answers
// or rejects it through window.__standIn; the event plug-in's listen is answered at once unless the page's address
// asks to hold it (?hold-listen).
(() => {
  const holdListen = new URL(location.href).searchParams.has("hold-listen");
  const calls = [];
  const waiters = [];
  const callbacks = new Map();
  const listeners = [];
  let nextId = 1;

  const settle = (call, ok, value) => {
    call.settled = true;
    if (ok) call.resolve(value);
    else call.reject(value);
    return { cmd: call.cmd, args: call.args, options: call.options };
  };

  const answerListen = (call) => {
    const eventId = nextId++;
    listeners.push({ event: call.args.event, eventId, handler: call.args.handler });
    return settle(call, true, eventId);
  };

  const handle = (call) => {
    const index = waiters.findIndex((w) => w.cmd === call.cmd);
    if (index >= 0) waiters.splice(index, 1)[0].take(call);
    else if (call.cmd === "plugin:event|listen" && !holdListen) answerListen(call);
  };

  window.__SHELL_INTERNALS__ = {
    invoke(cmd, args, options) {
      return new Promise((resolve, reject) => {
        // A copy, so that the record shows the arguments as they were at the call.
        const call = { cmd, args: JSON.parse(JSON.stringify(args ?? null)), options, settled: false, resolve, reject };
        calls.push(call);
        handle(call);
      });
    },
    transformCallback(fn, once) {
      const id = nextId++;
      callbacks.set(id, { fn, once });
      return id;
    },
  };

  window.__SHELL_EVENT_INTERNALS__ = {
    unregisterListener(event, eventId) {
      const index = listeners.findIndex((l) => l.event === event && l.eventId === eventId);
      if (index >= 0) listeners.splice(index, 1);
    },
  };

  // Waits (without timers, which the test's clock controls) for the first unanswered call of cmd.
  const take = (cmd) =>
    new Promise((resolve) => {
      const call = calls.find((c) => c.cmd === cmd && !c.settled && !c.taken);
      if (call) resolve(call);
      else waiters.push({ cmd, take: resolve });
    }).then((call) => {
      call.taken = true;
      return call;
    });

  window.__standIn = {
    log: () => calls.map(({ cmd, args, options, settled }) => ({ cmd, args, options, settled })),
    callback: (id) => {
      const entry = callbacks.get(id);
      return entry ? { once: entry.once } : null;
    },
    answer: async (cmd, value) => {
      const call = await take(cmd);
      return cmd === "plugin:event|listen" ? answerListen(call) : settle(call, true, value);
    },
    reject: async (cmd, error) => settle(await take(cmd), false, error),
    emit: (event, payload) => {
      for (const l of listeners.filter((l) => l.event === event)) {
        callbacks.get(l.handler).fn({ event, id: l.eventId, payload });
      }
    },
  };
})();
