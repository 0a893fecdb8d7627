// Desktop releases served from a folder, so a distributor's own service can update their
// desktops. The folder holds one release per target and architecture:
//   <folder>/<target>/<arch>/release.json   {"version", "notes", "pub_date", "file"}
//   <folder>/<target>/<arch>/<file>          the artefact
//   <folder>/<target>/<arch>/<file>.minisig  its minisign signature
// GET /desktop/<target>/<arch>/<current_version> answers 204 when nothing newer is offered, else
// the offer with the download address; GET /desktop/<target>/<arch>/files/<file> is the artefact.
// The folder is read on every request, so publishing is replacing release.json.
#pragma once

#include <filesystem>

#include "http/error.hpp"
#include "http/message.hpp"

namespace cvl::service::releases {

class ReleaseShelf {
 public:
  static cvl::Result<ReleaseShelf> open(const std::filesystem::path& folder);

  static constexpr std::string_view kPrefix = "/desktop";

  // Download addresses are https:// on the host the request named: the updater speaks HTTPS
  // only, so the service sits behind a TLS proxy when it serves desktops.
  http::Result<http::Response> serve(const http::Request& request) const;

 private:
  explicit ReleaseShelf(std::filesystem::path folder) : folder_(std::move(folder)) {}
  std::filesystem::path folder_;
};

}  // namespace cvl::service::releases
