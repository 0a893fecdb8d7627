/*
 * Makes one HTTP request per call with a bearer token and sorts what came of it into a
 * GraphOutcome. The get and post methods differ only in a small lambda, which perform() runs on a
 * fresh handle to set the method and body before the transfer starts. The client keeps just the
 * base URL and the timeout, so nothing carries over between calls and the token is passed in each
 * time. Nothing is retried here: the caller decides from the outcome.
 */
#include "messaging/graph_client.hpp"

#include <curl/curl.h>

#include <functional>
#include <memory>
#include <utility>

namespace cvl::service::messaging {

namespace {

struct CurlHandle {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct HeaderList {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct MimeForm {
  void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};

// A long answer arrives in several calls, so each piece is appended. Returning less than was given
// would make libcurl end the transfer with a write error.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

// The text may come from the server, and a line break in it would split a log entry.
std::string one_line(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  }
  return text;
}

// The Graph API's own explanation ("(#131030) Recipient phone number not in allowed list"),
// else the status.
std::string refusal_text(long status, const nlohmann::json& body) {
  if (body.is_object()) {
    const auto error = body.find("error");
    if (error != body.end() && error->is_object()) {
      std::string text = error->value("message", std::string());
      // A message "Bad request" with code 100 becomes "Bad request (code 100)"; without a message
      // the code stands alone. With neither, only the status is reported.
      if (const auto code = error->find("code"); code != error->end() && code->is_number_integer()) {
        text += (text.empty() ? "" : " ") + std::string("(code ") + std::to_string(code->get<long>()) + ")";
      }
      if (!text.empty()) return one_line("WhatsApp answered " + std::to_string(status) + ": " + text);
    }
  }
  return "WhatsApp answered " + std::to_string(status);
}

// Failures before anything was sent, so a retry cannot duplicate anything.
bool never_sent(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return true;
    // Other failures, a timeout among them, may come after the request went out, so perform()
    // reports them as Uncertain.
    default:
      return false;
  }
}


// `prepare` gets the handle with the common options already set and may append to the header list.
// It runs before the transfer, so whatever it hands to libcurl by pointer must live until
// perform() returns.
GraphAnswer perform(const std::string& url, std::string_view token, std::chrono::seconds timeout,
                    const std::function<void(CURL*, curl_slist*&)>& prepare) {
  GraphAnswer answer;
  std::unique_ptr<CURL, CurlHandle> handle(curl_easy_init());
  if (!handle) {
    // The outcome keeps its default, NotReached, since nothing was sent.
    answer.error = "cannot start an HTTP transfer";
    return answer;
  }
  std::string received;
  char error_text[CURL_ERROR_SIZE] = {};
  curl_slist* raw_headers = nullptr;
  const std::string authorization = "Authorization: Bearer " + std::string(token);
  raw_headers = curl_slist_append(raw_headers, authorization.c_str());
  CURL* curl = handle.get();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https,http");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);  // only the configured address
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(timeout.count()));
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
  prepare(curl, raw_headers);
  // The list is taken over only now because `prepare` may have appended to it.
  std::unique_ptr<curl_slist, HeaderList> headers(raw_headers);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());

  const CURLcode code = curl_easy_perform(curl);
  // Only transport failures end here: an HTTP error status still gives CURLE_OK and is sorted
  // further down.
  if (code != CURLE_OK) {
    answer.outcome = never_sent(code) ? GraphOutcome::NotReached : GraphOutcome::Uncertain;
    answer.error = one_line("no answer from WhatsApp: " + std::string(error_text[0] ? error_text : curl_easy_strerror(code)));
    return answer;
  }
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
  // The last argument turns exceptions off. A body that is not JSON becomes null and does not
  // change the outcome, which rests on the status alone.
  answer.body = nlohmann::json::parse(received, nullptr, false);
  if (answer.body.is_discarded()) answer.body = nullptr;
  if (answer.status >= 200 && answer.status < 300) {
    answer.outcome = GraphOutcome::Ok;
  } else {
    // 429 and 503 give NotReached, 404 gives Refused. Redirects are not followed, so a 3xx status
    // is Refused as well.
    const bool later = answer.status == 408 || answer.status == 429 || answer.status >= 500;
    answer.outcome = later ? GraphOutcome::NotReached : GraphOutcome::Refused;
    answer.error = refusal_text(answer.status, answer.body);
  }
  return answer;
}

}  // namespace

GraphClient::GraphClient(std::string base_url, std::chrono::seconds timeout)
    : base_url_(std::move(base_url)), timeout_(timeout) {
  while (!base_url_.empty() && base_url_.back() == '/') base_url_.pop_back();
}

GraphAnswer GraphClient::get(std::string_view path, std::string_view token) const {
  return perform(base_url_ + "/" + std::string(path), token, timeout_,
                 [](CURL* curl, curl_slist*&) { curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L); });
}

GraphAnswer GraphClient::post_json(std::string_view path, std::string_view token, const nlohmann::json& body) const {
  // CURLOPT_POSTFIELDS stores a pointer and makes no copy, so the text lives out here, beyond the
  // lambda's end, until the transfer is over.
  const std::string text = body.dump();
  return perform(base_url_ + "/" + std::string(path), token, timeout_, [&text](CURL* curl, curl_slist*& headers) {
    headers = curl_slist_append(headers, "Content-Type: application/json");
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, text.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(text.size()));
  });
}

GraphAnswer GraphClient::post_file(std::string_view path, std::string_view token, std::string_view file_name,
                                   std::string_view mime_type, const std::string& bytes) const {
  // Declared outside the lambda because libcurl reads the form during the transfer, after the
  // lambda has returned.
  std::unique_ptr<curl_mime, MimeForm> form;
  const std::string name(file_name);
  const std::string type(mime_type);
  return perform(base_url_ + "/" + std::string(path), token, timeout_, [&](CURL* curl, curl_slist*&) {
    form.reset(curl_mime_init(curl));
    curl_mimepart* part = curl_mime_addpart(form.get());
    curl_mime_name(part, "messaging_product");
    curl_mime_data(part, "whatsapp", CURL_ZERO_TERMINATED);
    part = curl_mime_addpart(form.get());
    curl_mime_name(part, "type");
    curl_mime_data(part, type.c_str(), CURL_ZERO_TERMINATED);
    part = curl_mime_addpart(form.get());
    curl_mime_name(part, "file");
    // The length is given explicitly since file bytes may contain zeros, which would cut a
    // zero-terminated part short.
    curl_mime_data(part, bytes.data(), bytes.size());
    curl_mime_filename(part, name.c_str());
    curl_mime_type(part, type.c_str());
    curl_easy_setopt(curl, CURLOPT_MIMEPOST, form.get());
  });
}

// Because only digits pass, an accepted id cannot bring a slash or a query into the request path.
bool is_graph_id(std::string_view text) {
  if (text.empty() || text.size() > 32) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace cvl::service::messaging
