// Where a page's navigation may lead. The main window only ever shows the embedded web client;
// documents the client makes itself (a fetched PDF as an object URL) open in a window of their
// own; web addresses open in the user's browser; anything else goes nowhere.
#pragma once

#include <string_view>

namespace cvl::navigation {

enum class Destination {
  Client,    // the embedded web client, on its own origin
  Document,  // about:blank, about:srcdoc, or an object URL of the client's origin
  Browser,   // an http(s) address: the user's browser shows it
  Refused,
};

Destination classify(std::string_view uri);

}  // namespace cvl::navigation
