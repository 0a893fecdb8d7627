// Page side of the command bridge on WebKitGTK. The presence of window.__CORVANDEL_HOST__ is how
// the web client knows it runs inside the host. WebKit rejects a failed reply with an Error;
// the page expects the bare message text, so the rejection is unwrapped here.
#pragma once

#include <string_view>

namespace cvl::shell::gtk {

inline constexpr std::string_view kMessageHandler = "corvandel";

inline constexpr std::string_view kBridgeBootstrap = R"JS((() => {
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.corvandel;
  if (!handler || window.__CORVANDEL_HOST__) return;
  // A call with an event listener gets a channel; the host delivers that call's events to it
  // until the call settles.
  let lastChannel = 0;
  const listeners = new Map();
  const invoke = (name, args, onEvent) => {
    const message = { name: String(name), args: args === undefined ? {} : args };
    const channel = typeof onEvent === 'function' ? ++lastChannel : null;
    if (channel !== null) {
      listeners.set(channel, onEvent);
      message.channel = channel;
    }
    return handler
      .postMessage(message)
      .catch((failure) => {
        throw failure && typeof failure.message === 'string' ? failure.message : String(failure);
      })
      .finally(() => {
        if (channel !== null) listeners.delete(channel);
      });
  };
  const deliver = (channel, event) => {
    const listener = listeners.get(channel);
    if (listener) listener(event);
  };
  Object.defineProperty(window, '__CORVANDEL_HOST__', {
    value: Object.freeze({ invoke, deliver }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();)JS";

}  // namespace cvl::shell::gtk
