// The browser build of the web client, served at "/". Files are looked up only inside the web
// root: a path with "." or ".." segments, hidden names, control characters or backslashes, or
// one that resolves (through symlinks) outside the root, is answered 404. A path that names no
// file and does not look like an asset gets index.html, so the client's routes load the app.
#pragma once

#include <filesystem>
#include <string_view>

#include "http/error.hpp"
#include "http/message.hpp"
#include "lib/result.hpp"

namespace cvl::service::http {

class WebRoot {
 public:
  // The folder must exist and hold index.html.
  static cvl::Result<WebRoot> open(const std::filesystem::path& folder);

  // Answers GET or HEAD for a path outside /api/: the file, index.html, or NotFound.
  Result<Response> serve(std::string_view path) const;

  const std::filesystem::path& folder() const { return root_; }

 private:
  explicit WebRoot(std::filesystem::path root) : root_(std::move(root)) {}

  enum class Caching { Immutable, Revalidate };
  static Result<Response> file_response(const std::filesystem::path& file, Caching caching);

  std::filesystem::path root_;  // canonical
};

// The Content-Type for a file name's extension; application/octet-stream when unknown.
std::string_view mime_type_for(std::string_view file_name);

}  // namespace cvl::service::http
