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
  const invoke = (name, args) =>
    handler.postMessage({ name: String(name), args: args === undefined ? {} : args }).catch((failure) => {
      throw failure && typeof failure.message === 'string' ? failure.message : String(failure);
    });
  Object.defineProperty(window, '__CORVANDEL_HOST__', {
    value: Object.freeze({ invoke }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();)JS";

}  // namespace cvl::shell::gtk
