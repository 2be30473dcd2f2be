// Defines window.__ORVO__ for pages of the program's own origin. The QWebChannel client code is
// prepended by the host; both run inside this one function so nothing else leaks into the page.
'use strict';
var allowed = __ORVO_ORIGINS__;
if (window.top !== window || allowed.indexOf(window.location.origin) < 0) return;
if (typeof qt === 'undefined' || !qt.webChannelTransport) return;

var pending = new Map();
var listeners = new Map();
var nextId = 1;
var host = null;
var queue = [];

new QWebChannel(qt.webChannelTransport, function (channel) {
  host = channel.objects.orvoHost;
  host.reply.connect(function (id, ok, value) {
    var p = pending.get(id);
    if (!p) return;
    pending.delete(id);
    if (ok) p.resolve(value);
    else p.reject(String(value));
  });
  host.hostEvent.connect(function (name, payload) {
    var set = listeners.get(name);
    if (!set) return;
    set.forEach(function (handler) {
      try {
        handler(payload);
      } catch (err) {
        console.error(err);
      }
    });
  });
  queue.splice(0).forEach(function (q) {
    host.invoke(q[0], q[1], q[2]);
  });
});

var bridge = Object.freeze({
  invoke: function (command, args) {
    return new Promise(function (resolve, reject) {
      var id = nextId++;
      pending.set(id, { resolve: resolve, reject: reject });
      var payload = args === undefined || args === null ? {} : args;
      if (host) host.invoke(String(command), payload, id);
      else queue.push([String(command), payload, id]);
    });
  },
  listen: function (event, handler) {
    var set = listeners.get(event);
    if (!set) listeners.set(event, (set = new Set()));
    set.add(handler);
    return function () {
      set.delete(handler);
    };
  },
});
Object.defineProperty(window, '__ORVO__', { value: bridge, enumerable: false });
