/*
 * Answers a request path with a file from a web root on disk, or with index.html when the path
 * looks like a client route. Opening the root settles its canonical path and builds one policy
 * string from the HTML found there; both stay fixed for the life of the object, while file
 * contents are read anew for each response. A request is first checked as text, segment by
 * segment, and then again as a resolved path. Whatever passes both goes through one function that
 * sets the type, caching and policy headers.
 */
#include "http/static_files.hpp"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>
#include <vector>

#include "cvl/inline_sources.hpp"

namespace cvl::service::http {

namespace fs = std::filesystem;

namespace {

struct MimeType {
  std::string_view extension;
  std::string_view type;
};

// Each extension starts with its only dot, so at most one entry can match a name and the order
// does not matter: "app.js.map" ends in ".map" and not in ".js". Adding an entry also changes
// routing, because serve() answers 404 for a missing file whose extension is listed here.
constexpr MimeType kMimeTypes[] = {
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".json", "application/json"},
    {".map", "application/json"},
    {".webmanifest", "application/manifest+json"},
    {".txt", "text/plain; charset=utf-8"},
    {".xml", "application/xml"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".gif", "image/gif"},
    {".webp", "image/webp"},
    {".avif", "image/avif"},
    {".ico", "image/x-icon"},
    {".woff2", "font/woff2"},
    {".woff", "font/woff"},
    {".ttf", "font/ttf"},
    {".otf", "font/otf"},
    {".wasm", "application/wasm"},
    {".pdf", "application/pdf"},
};

// A browser may reuse such a response for 365 days (365 * 86400 seconds) without asking again, so
// this suits only names that change with their content.
constexpr std::string_view kImmutable = "public, max-age=31536000, immutable";
// A cache may store the response but must check with the server before using it again, so a new
// build's index.html is picked up.
constexpr std::string_view kRevalidate = "no-cache";

const MimeType* known_type(std::string_view file_name) {
  for (const auto& entry : kMimeTypes) {
    // The size must be strictly greater, so a bare ".js" has no known type; the check also keeps
    // the subtraction from wrapping for short names.
    if (file_name.size() > entry.extension.size() && equals_ignoring_case(
            file_name.substr(file_name.size() - entry.extension.size()), entry.extension)) {
      return &entry;
    }
  }
  return nullptr;
}

bool acceptable_segment(std::string_view segment) {
  if (segment.starts_with('.')) return false;  // ".", ".." and hidden files
  // Read as unsigned, bytes of 0x80 and above stay large, so UTF-8 names pass the control
  // character test instead of looking negative.
  for (unsigned char c : segment) {
    if (c < 0x20 || c == 0x7f || c == '\\') return false;
  }
  return true;
}

// The request path's segments, or nothing when one of them may not be served.
std::optional<std::vector<std::string_view>> safe_segments(std::string_view path) {
  if (!path.starts_with('/')) return std::nullopt;
  std::vector<std::string_view> segments;
  // At the top of each round the path starts with a slash. "/a//b/" gives "a" and "b", since empty
  // segments are dropped, and "/" gives an empty list. The views point into the caller's path and
  // must not outlive it.
  while (!path.empty()) {
    path.remove_prefix(1);
    const auto slash = path.find('/');
    const auto segment = path.substr(0, slash);
    if (!segment.empty()) {
      if (!acceptable_segment(segment)) return std::nullopt;
      segments.push_back(segment);
    }
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
  }
  return segments;
}

// Compares whole path components, so "/srv/web-old" is not inside "/srv/web" as a plain string
// prefix test would claim. Both paths must be canonical: a ".." or a symlink left in the candidate
// would defeat the comparison.
bool inside(const fs::path& root, const fs::path& candidate) {
  auto r = root.begin();
  auto c = candidate.begin();
  for (; r != root.end(); ++r, ++c) {
    if (c == candidate.end() || *r != *c) return false;
  }
  return true;
}

// An empty file gives an empty string; nothing is returned only when opening or reading fails.
std::optional<std::string> read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return content;
}

// As the desktop host builds its policy, over the HTML files of the build.
std::string build_policy(const fs::path& root) {
  std::vector<std::string> scripts;
  std::vector<std::string> styles;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    if (!it->is_regular_file(error) || it->path().extension() != ".html") continue;
    const auto html = read_file(it->path());
    if (!html) continue;
    for (auto& hash : inline_sources::hashes(*html, "script")) scripts.push_back(std::move(hash));
    for (auto& hash : inline_sources::hashes(*html, "style")) styles.push_back(std::move(hash));
  }
  // Puts a space before each hash, so the result can directly follow 'self' in a directive and
  // adds nothing when there are no hashes.
  const auto joined = [](const std::vector<std::string>& hashes) {
    std::string out;
    for (const auto& hash : hashes) out.append(" ").append(hash);
    return out;
  };
  // script-src has no 'unsafe-inline', so an inline script runs only if its hash was collected
  // above. HTML changed on disk after open() therefore needs the root opened again.
  return "default-src 'self'; connect-src 'self'; img-src 'self' data: blob:; style-src 'self' 'unsafe-inline'" +
         joined(styles) + "; script-src 'self'" + joined(scripts) +
         "; base-uri 'self'; form-action 'self'; frame-ancestors 'none'";
}

}  // namespace

std::string_view mime_type_for(std::string_view file_name) {
  const MimeType* type = known_type(file_name);
  return type != nullptr ? type->type : "application/octet-stream";
}

cvl::Result<WebRoot> WebRoot::open(const fs::path& folder, WebRootOptions options) {
  std::error_code error;
  // Fails when the folder does not exist, and resolves symlinks so that inside() can later compare
  // like with like.
  fs::path root = fs::canonical(folder, error);
  if (error) return cvl::Error{"web root " + folder.string() + ": " + error.message()};
  if (!fs::is_regular_file(root / "index.html", error)) {
    return cvl::Error{"web root " + root.string() + " has no index.html (build the web client first)"};
  }
  // Returns 1 when the library was already started, so only a negative value is a failure.
  if (sodium_init() < 0) return cvl::Error{"the cryptography library could not start"};
  // Built in its own statement because the next one moves root away.
  std::string policy = build_policy(root);
  return WebRoot(std::move(root), std::move(policy), options);
}

Result<Response> WebRoot::serve(std::string_view path) const {
  const auto segments = safe_segments(path);
  if (!segments) return ApiError::not_found();

  fs::path candidate = root_;
  // A segment holds no slash, so it cannot be an absolute path, which would replace the candidate
  // instead of extending it.
  for (auto segment : *segments) candidate /= fs::path(std::string(segment));
  if (segments->empty()) candidate /= "index.html";

  // Files under /assets/ carry a content hash in their names, so they never change.
  const bool under_assets = !segments->empty() && segments->front() == "assets";
  std::error_code error;
  // Checked before canonical(), which fails on a missing path: a missing file must reach the route
  // fallback below and not end as 404 here.
  if (fs::exists(candidate, error)) {
    const fs::path resolved = fs::canonical(candidate, error);
    if (error || !inside(root_, resolved)) return ApiError::not_found();
    // A directory falls through, so "/docs" gets the client's index.html even when that folder
    // exists, while "/assets" itself ends as 404.
    if (fs::is_regular_file(resolved, error)) {
      // Reads the resolved path, the one inside() has checked. For a symlink the Content-Type thus
      // follows the target's name.
      return file_response(resolved, under_assets ? Caching::Immutable : Caching::Revalidate);
    }
  }
  // Missing assets stay missing; anything else is a route of the client.
  const bool asset_like = under_assets || (!segments->empty() && known_type(segments->back()) != nullptr);
  // A missing "/logo.png" is 404, so a broken reference does not receive HTML with status 200;
  // "/settings/team" has no known extension and loads the app.
  if (asset_like) return ApiError::not_found();
  return file_response(root_ / "index.html", Caching::Revalidate);
}

Result<Response> WebRoot::file_response(const fs::path& file, Caching caching) const {
  auto content = read_file(file);
  if (!content) return ApiError::internal("cannot read " + file.string());
  Response response;
  response.status = 200;
  response.content_type = std::string(mime_type_for(file.filename().string()));
  response.body = std::move(*content);
  response.set_header("Cache-Control", std::string(caching == Caching::Immutable ? kImmutable : kRevalidate));
  response.set_header("Content-Security-Policy", policy_);
  response.set_header("Referrer-Policy", "no-referrer");
  response.set_header("X-Frame-Options", "DENY");  // frame-ancestors for browsers that predate it
  if (options_.over_tls) response.set_header("Strict-Transport-Security", "max-age=31536000");
  return response;
}

}  // namespace cvl::service::http
