/*
 * Performs blocking HTTPS GETs with libcurl and returns the whole body in memory. Each get uses a
 * fresh easy handle and a Transfer on its own stack; libcurl hands the received pieces to on_body,
 * which appends them there and reports them to the listener. The listener runs inside
 * curl_easy_perform, so slow callbacks hold up the transfer.
 */
#include <curl/curl.h>

#include <mutex>

#include "updater/http.hpp"

namespace cvl::updater {
namespace {

constexpr curl_off_t kMaxBody = 1024L * 1024 * 1024;  // no artefact is near a gigabyte

struct Transfer {
  CURL* curl = nullptr;
  const DownloadListener* listener = nullptr;
  std::string body;
  bool started = false;
  bool successful = false;  // the status is 2xx, so the listener hears of the body
};

// Waits for the first body piece, or the end of a transfer without one, because the status and
// length are known only after the headers. The flag makes later calls return at once, so the start
// is announced a single time.
void announce_start(Transfer& transfer) {
  if (transfer.started) return;
  transfer.started = true;
  long status = 0;
  curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &status);
  transfer.successful = status >= 200 && status < 300;
  if (!transfer.successful || transfer.listener == nullptr || !transfer.listener->started) return;
  curl_off_t length = -1;
  curl_easy_getinfo(transfer.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  // libcurl gives -1 when no length was announced, which becomes nullopt; 0 is a real length and
  // is passed on.
  transfer.listener->started(length >= 0 ? std::optional<std::uint64_t>(length) : std::nullopt);
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  announce_start(transfer);
  // Returning 0 for a non-empty piece makes libcurl abort with a write error, so get fails instead
  // of returning a cut body. CURLOPT_MAXFILESIZE_LARGE alone is not enough, since a server need
  // not announce a length.
  if (static_cast<curl_off_t>(transfer.body.size() + length) > kMaxBody) return 0;
  transfer.body.append(data, length);
  if (transfer.successful && transfer.listener != nullptr && transfer.listener->progress) {
    transfer.listener->progress(length);
  }
  return length;
}

class CurlClient final : public HttpClient {
 public:
  explicit CurlClient(std::string ca_file) : ca_file_(std::move(ca_file)) {
    // Clients are made on the bridge's task threads; the library starts once.
    static std::once_flag started;
    std::call_once(started, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  }

  Result<HttpResponse> get(const std::string& url, const DownloadListener* listener) override {
    CURL* curl = curl_easy_init();
    if (curl == nullptr) return Error{"the HTTP library cannot start"};
    Transfer transfer{curl, listener, {}, false, false};
    // libcurl writes its message here, so the buffer must outlive the handle. It can stay empty on
    // failure, and get then falls back to curl_easy_strerror.
    char error_text[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 requires the certificate to name the host in the address; the peer check alone
    // would accept a valid certificate of another host.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!ca_file_.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file_.c_str());
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 15L);
    // A stalled transfer (under 1 byte/s for a minute) fails instead of hanging the banner.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, kMaxBody);
    // Keeps libcurl from using signals for timeouts, which does not suit a program with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Corvandel-updater");
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    const CURLcode code = curl_easy_perform(curl);
    if (code == CURLE_OK) announce_start(transfer);  // an empty body has no write callback
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    if (code != CURLE_OK) {
      return Error{error_text[0] != '\0' ? std::string(error_text) : curl_easy_strerror(code)};
    }
    return HttpResponse{status, std::move(transfer.body)};
  }

 private:
  std::string ca_file_;
};

}  // namespace

std::unique_ptr<HttpClient> make_curl_client(std::string ca_file) {
  return std::make_unique<CurlClient>(std::move(ca_file));
}

}  // namespace cvl::updater
