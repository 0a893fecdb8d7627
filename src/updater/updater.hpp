// The updater: asks the update host whether a newer version is offered, downloads it with
// progress, verifies its minisign signature against the configured key and hands it to the
// platform's installer. Nothing installed is touched before the signature holds.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "cvl/result.hpp"
#include "updater/http.hpp"

namespace cvl::updater {

struct Settings {
  std::string endpoint;        // with {{target}}, {{arch}} and {{current_version}}
  std::string public_key;      // minisign public key, Base64 of the key file
  std::string current_version;
  std::string target;          // operating-system name: "linux", "windows"
  std::string arch;            // "x86_64", "aarch64"
  std::string ca_file;         // test builds only: certificate authorities to trust instead
};

// What the update host offers.
struct Update {
  std::string version;
  std::string current_version;
  std::string notes;
  std::string date;
  std::string url;
  std::string signature;  // the minisign signature file's text
};

nlohmann::json to_json(const Update& update);

class Installer {
 public:
  virtual ~Installer() = default;
  // Installs a verified artefact so that the next start runs it; on failure the installed
  // program is as it was.
  virtual Status install(std::string_view artefact, const Update& update) = 0;
};

// Download events for the page: Started with contentLength (when announced), Progress with
// chunkLength, then Finished.
using EventSink = std::function<void(const nlohmann::json& event)>;

std::string fill_endpoint(const Settings& settings);

// The check answer: 204 means nothing is offered; 200 carries version, notes, pub_date, url
// and signature. An offered version that is not newer than the current one is nothing too.
Result<std::optional<Update>> read_check_answer(const HttpResponse& response,
                                                std::string_view current_version);

// Errors read "update check: …".
Result<std::optional<Update>> check(HttpClient& http, const Settings& settings);

// Checks again (the page's copy of an update is never trusted), downloads, verifies and
// installs. Errors read "update download: …", "update signature: …" or "update install: …".
Status download_and_install(HttpClient& http, const Settings& settings, Installer& installer,
                            const EventSink& emit);

}  // namespace cvl::updater
