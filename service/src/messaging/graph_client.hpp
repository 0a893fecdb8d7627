// Calls to the WhatsApp Cloud (Graph) API over libcurl, only ever to the configured base URL
// (a service setting; tests point it at a loopback fake). The access token travels in the
// Authorization header and appears in no error text.
//
// Every answer says how far the request got, which decides what the caller may do next:
// - Ok: a 2xx answer with its JSON body.
// - Refused: a definite refusal (4xx other than 408 and 429): trying again changes nothing.
// - NotReached: the request never left (no connection, name not resolved) or the server said
//   to come back later (408, 429, 5xx): safe to try again.
// - Uncertain: the request was sent but no answer came (timeout, connection cut): the server
//   may have acted on it.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace cvl::service::messaging {

inline constexpr std::string_view kDefaultGraphBaseUrl = "https://graph.facebook.com/v21.0";

enum class GraphOutcome { Ok, Refused, NotReached, Uncertain };

struct GraphAnswer {
  GraphOutcome outcome = GraphOutcome::NotReached;
  long status = 0;              // the HTTP status, 0 without an answer
  nlohmann::json body;          // the answer's JSON (null when it had none)
  std::string error;            // one line for the record and the log when not Ok

  bool ok() const { return outcome == GraphOutcome::Ok; }
};

class GraphClient {
 public:
  // `base_url` without a trailing slash: "https://graph.facebook.com/v21.0".
  explicit GraphClient(std::string base_url, std::chrono::seconds timeout = std::chrono::seconds(30));

  const std::string& base_url() const { return base_url_; }

  // GET {base}/{path}.
  GraphAnswer get(std::string_view path, std::string_view token) const;
  // POST {base}/{path} with a JSON body.
  GraphAnswer post_json(std::string_view path, std::string_view token, const nlohmann::json& body) const;
  // POST {base}/{path} as multipart/form-data: messaging_product=whatsapp, type and the file.
  GraphAnswer post_file(std::string_view path, std::string_view token, std::string_view file_name,
                        std::string_view mime_type, const std::string& bytes) const;

 private:
  std::string base_url_;
  std::chrono::seconds timeout_;
};

// True for an id the Graph API uses in paths: 1 to 32 digits.
bool is_graph_id(std::string_view text);

}  // namespace cvl::service::messaging
