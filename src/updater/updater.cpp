/*
 * Asks the endpoint for a newer version and, on request, downloads, verifies and installs it.
 * download_and_install starts with check, so it works from a fresh answer; after that a failing
 * step ends the run, and the installer gets the very bytes that verify accepted. The key and the
 * signature are parsed before the download, so an unusable one costs no transfer.
 */
#include "updater/updater.hpp"

#include "updater/minisign.hpp"
#include "cvl/version.hpp"

namespace cvl::updater {
namespace {

using Json = nlohmann::json;

void replace_all(std::string& text, std::string_view placeholder, std::string_view value) {
  // The search resumes behind the inserted value, so a value that itself contains the placeholder
  // cannot make the loop endless.
  for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at)) {
    text.replace(at, placeholder.size(), value);
    at += value.size();
  }
}

Status require_https(std::string_view url) {
  if (url.starts_with("https://")) return ok_status();
  return Error{"only HTTPS addresses are allowed, not " + std::string(url)};
}

// A missing field and one of another type both read as empty. read_check_answer refuses an empty
// url or signature but lets empty notes and dates pass.
std::string text_field(const Json& body, const char* name) {
  const auto found = body.find(name);
  return found != body.end() && found->is_string() ? found->get<std::string>() : std::string();
}

Error status_error(long status) {
  return Error{"the update host answered with status " + std::to_string(status)};
}

}  // namespace

Json to_json(const Update& update) {
  return Json{{"version", update.version},
              {"currentVersion", update.current_version},
              {"notes", update.notes},
              {"date", update.date}};
}

std::string fill_endpoint(const Settings& settings) {
  std::string url = settings.endpoint;
  replace_all(url, "{{target}}", settings.target);
  replace_all(url, "{{arch}}", settings.arch);
  replace_all(url, "{{current_version}}", settings.current_version);
  return url;
}

Result<std::optional<Update>> read_check_answer(const HttpResponse& response,
                                                std::string_view current_version) {
  if (response.status == 204) return std::optional<Update>();
  if (response.status != 200) return status_error(response.status);
  // With exceptions turned off, broken JSON gives a discarded value, which is not an object and so
  // fails the next test.
  const Json body = Json::parse(response.body, nullptr, false);
  if (!body.is_object()) return Error{"the answer is not a JSON object"};
  Update update{text_field(body, "version"), std::string(current_version), text_field(body, "notes"),
                text_field(body, "pub_date"), text_field(body, "url"), text_field(body, "signature")};
  const auto offered = parse_version(update.version);
  if (!offered) return Error{"the answer has no valid version"};
  if (update.url.empty() || update.signature.empty()) {
    return Error{"the answer has no download address or no signature"};
  }
  const auto current = parse_version(current_version);
  // When the current version does not parse, the comparison is skipped and the offer is returned.
  if (current && compare_versions(*offered, *current) <= 0) return std::optional<Update>();
  return std::optional<Update>(std::move(update));
}

Result<std::optional<Update>> check(HttpClient& http, const Settings& settings) {
  const std::string url = fill_endpoint(settings);
  // The lambda gathers the early returns, so a single place below puts the prefix on their errors.
  auto outcome = [&]() -> Result<std::optional<Update>> {
    CVL_CHECK(require_https(url));
    auto response = http.get(url, nullptr);
    if (!response) return std::move(response).error();
    return read_check_answer(*response, settings.current_version);
  }();
  if (!outcome) return prefixed("update check: ", outcome.error());
  return outcome;
}

Status download_and_install(HttpClient& http, const Settings& settings, Installer& installer,
                            const EventSink& emit) {
  auto offered = check(http, settings);
  // check has already prefixed this error, so it is passed on unchanged.
  if (!offered) return std::move(offered).error();
  if (!*offered) return Error{"update check: no newer version is offered"};
  const Update& update = **offered;
  // This address comes from the answer and not from the settings, so the test that check made on
  // the endpoint does not cover it.
  if (auto https = require_https(update.url); !https) return prefixed("update download: ", https.error());

  auto key = parse_public_key(settings.public_key);
  if (!key) return prefixed("update signature: the configured key is unusable: ", key.error());
  auto signature = parse_signature(update.signature);
  if (!signature) return prefixed("update signature: ", signature.error());

  // The callbacks hold emit by reference, so the listener must not be used after this function
  // returns.
  DownloadListener listener;
  listener.started = [&](std::optional<std::uint64_t> length) {
    Json data = Json::object();
    // A length of 1000 gives {"contentLength": 1000}; without one, data stays an empty object.
    if (length) data["contentLength"] = *length;
    emit(Json{{"event", "Started"}, {"data", data}});
  };
  listener.progress = [&](std::size_t chunk) {
    emit(Json{{"event", "Progress"}, {"data", {{"chunkLength", chunk}}}});
  };
  auto download = http.get(update.url, &listener);
  if (!download) return prefixed("update download: ", download.error());
  // CurlClient announces any 2xx body, so Started and Progress may already have been sent when a
  // status such as 206 is refused here.
  if (download->status != 200) return prefixed("update download: ", status_error(download->status));
  // Finished marks the end of the transfer only; the signature check and the install follow and
  // can still fail.
  emit(Json{{"event", "Finished"}});

  if (auto verified = verify(*key, *signature, download->body); !verified) {
    return prefixed("update signature: ", verified.error());
  }
  if (auto installed = installer.install(download->body, update); !installed) {
    return prefixed("update install: ", installed.error());
  }
  return ok_status();
}

}  // namespace cvl::updater
