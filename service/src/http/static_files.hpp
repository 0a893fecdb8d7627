// The browser build of the web client, served at "/". Files are looked up only inside the web
// root: a path with "." or ".." segments, hidden names, control characters or backslashes, or
// one that resolves (through symlinks) outside the root, is answered 404. A path that names no
// file and does not look like an asset gets index.html, so the client's routes load the app.
//
// Every file goes out under the browser build's Content-Security-Policy, the desktop host's policy
// for the same client: scripts, styles, fonts and connections from this origin only (plus the
// hashes of the inline scripts and styles the build's HTML holds, computed when the root is
// opened), and no framing by any other page (frame-ancestors 'none'); with Referrer-Policy
// no-referrer, and Strict-Transport-Security when the service is reached over TLS.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "http/error.hpp"
#include "http/message.hpp"
#include "cvl/result.hpp"

namespace cvl::service::http {

struct WebRootOptions {
  // The service is reached over TLS (never the case while it serves plain HTTP itself): browsers
  // are then told to keep to HTTPS.
  bool over_tls = false;
};

class WebRoot {
 public:
  // The folder must exist and hold index.html.
  static cvl::Result<WebRoot> open(const std::filesystem::path& folder, WebRootOptions options = {});

  const std::string& content_security_policy() const { return policy_; }

  // Answers GET or HEAD for a path outside /api/: the file, index.html, or NotFound.
  Result<Response> serve(std::string_view path) const;

  const std::filesystem::path& folder() const { return root_; }

 private:
  WebRoot(std::filesystem::path root, std::string policy, WebRootOptions options)
      : root_(std::move(root)), policy_(std::move(policy)), options_(options) {}

  enum class Caching { Immutable, Revalidate };
  Result<Response> file_response(const std::filesystem::path& file, Caching caching) const;

  std::filesystem::path root_;  // canonical
  std::string policy_;
  WebRootOptions options_;
};

// The Content-Type for a file name's extension; application/octet-stream when unknown.
std::string_view mime_type_for(std::string_view file_name);

}  // namespace cvl::service::http
