// The updater's one network operation, an HTTPS GET, behind an interface so the flow can be
// tested without a network. Only HTTPS is spoken and the server's certificate is verified.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "cvl/result.hpp"

namespace cvl::updater {

struct HttpResponse {
  long status = 0;
  std::string body;
};

struct DownloadListener {
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  std::function<void(std::size_t chunk_length)> progress;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // A transport failure (no connection, a bad certificate, a body cut short) is an error; any
  // HTTP status is a response. The listener hears about a successful (2xx) body only.
  virtual Result<HttpResponse> get(const std::string& url, const DownloadListener* listener) = 0;
};

// libcurl; ca_file, when not empty, replaces the system's certificate authorities.
std::unique_ptr<HttpClient> make_curl_client(std::string ca_file);

}  // namespace cvl::updater
