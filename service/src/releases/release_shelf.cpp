/*
 * Answers an updater's requests from a folder of releases, either with a JSON offer of a newer
 * version or with the artefact's bytes. open checks the folder and builds the shelf; serve then
 * splits the path, refuses segments that are not plain names before it reads from disk, and loads
 * the manifest through release_in. Both kinds of request depend on that manifest, so an artefact
 * can be fetched only while release.json names it. The object holds just the folder path, and
 * serve changes no state.
 */
#include "releases/release_shelf.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "cvl/version.hpp"

namespace cvl::service::releases {
namespace {

namespace fs = std::filesystem;
using http::ApiError;
using http::Json;
using http::Response;

// Names that may become a path segment: letters, digits, '.', '-', '_' and '+', not starting with '.'.
bool plain_name(std::string_view name) {
  // Refusing a leading dot keeps out "." and "..", and '/' is not an allowed character, so a name
  // cannot step out of its folder.
  if (name.empty() || name.size() > 100 || name.front() == '.') return false;
  for (unsigned char c : name) {
    const bool allowed = std::isalnum(c) || c == '.' || c == '-' || c == '_' || c == '+';
    if (!allowed) return false;
  }
  return true;
}

// host or host:port, as the download address is built from it.
bool plain_host(std::string_view host) {
  const auto colon = host.find(':');
  // Without a colon, substr takes the whole text. "localhost:8080" splits into "localhost" and
  // "8080"; a second colon lands in the port and fails the digit test.
  if (!plain_name(host.substr(0, colon))) return false;
  if (colon == std::string_view::npos) return true;
  const auto port = host.substr(colon + 1);
  return !port.empty() && port.size() <= 5 &&
         std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// Drops one leading slash per round and keeps empty segments: "/a//b" gives "a", "", "b", and
// "/a/" gives "a", "". serve refuses these, as plain_name fails on an empty name.
std::vector<std::string_view> segments_of(std::string_view path) {
  std::vector<std::string_view> segments;
  while (!path.empty()) {
    if (path.front() == '/') path.remove_prefix(1);
    const auto slash = path.find('/');
    segments.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash);
  }
  return segments;
}

std::optional<std::string> read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Release {
  std::string version;
  std::string notes;
  std::string pub_date;
  std::string file;
};

// The shelf's release for a target and architecture; none when there is none or it is unusable.
std::optional<Release> release_in(const fs::path& shelf) {
  const auto text = read_file(shelf / "release.json");
  if (!text) return std::nullopt;
  // With exceptions off, malformed JSON yields a discarded value, which is not an object and so
  // counts as no release.
  const Json manifest = Json::parse(*text, nullptr, false);
  if (!manifest.is_object()) return std::nullopt;
  Release release{manifest.value("version", ""), manifest.value("notes", ""), manifest.value("pub_date", ""),
                  manifest.value("file", "")};
  // serve relies on both checks: it dereferences the parsed version and joins the file name to the
  // shelf's path.
  if (!parse_version(release.version) || !plain_name(release.file)) return std::nullopt;
  return release;
}

}  // namespace

cvl::Result<ReleaseShelf> ReleaseShelf::open(const fs::path& folder) {
  std::error_code error;
  if (!fs::is_directory(folder, error)) return cvl::Error{"the releases folder " + folder.string() + " does not exist"};
  return ReleaseShelf(fs::canonical(folder, error));
}

http::Result<Response> ReleaseShelf::serve(const http::Request& request) const {
  if (request.method != "GET" && request.method != "HEAD") return ApiError::method_not_allowed();
  // The path must begin with kPrefix: substr cuts by length without comparing, and throws when the
  // path is shorter.
  const auto segments = segments_of(std::string_view(request.path).substr(kPrefix.size()));
  const bool offer = segments.size() == 3;
  const bool download = segments.size() == 4 && segments[2] == "files";
  if (!offer && !download) return ApiError::not_found();
  for (auto segment : segments) {
    if (!plain_name(segment)) return ApiError::not_found();
  }
  const fs::path shelf = folder_ / std::string(segments[0]) / std::string(segments[1]);
  const auto release = release_in(shelf);
  // Having no release is a normal answer to an updater (204), but a download then has nothing to
  // name (404).
  if (!release) return offer ? http::Result<Response>(Response::no_content()) : http::Result<Response>(ApiError::not_found());

  if (download) {
    if (segments[3] != release->file) return ApiError::not_found();
    auto bytes = read_file(shelf / release->file);
    if (!bytes) return ApiError::not_found();
    Response response;
    response.content_type = "application/octet-stream";
    response.body = std::move(*bytes);
    response.set_header("Cache-Control", "no-cache");
    return response;
  }

  const auto current = parse_version(segments[2]);
  const auto offered = parse_version(release->version);
  if (!current) return ApiError::bad_request("The current version is not a version number.");
  // release_in has already parsed this version, so offered holds a value. An equal or older
  // release gives 204.
  if (compare_versions(*offered, *current) <= 0) return Response::no_content();
  const auto signature = read_file(shelf / (release->file + ".minisig"));
  if (!signature) return Response::no_content();  // unsigned: never offered
  const std::string host = request.header("Host");
  if (!plain_host(host)) return ApiError::bad_request("The request names no usable host.");
  Response response = Response::json(
      200, Json{{"version", release->version},
                {"notes", release->notes},
                {"pub_date", release->pub_date},
                {"url", "https://" + host + std::string(kPrefix) + "/" + std::string(segments[0]) + "/" +
                            std::string(segments[1]) + "/files/" + release->file},
                {"signature", *signature}});
  response.set_header("Cache-Control", "no-store");
  return response;
}

}  // namespace cvl::service::releases
