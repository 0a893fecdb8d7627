// A loopback stand-in for the WhatsApp Graph API: it records every request (path, bearer token,
// JSON body or uploaded file) and answers as the test tells it to.
#pragma once

#include <httplib.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace cvl::service::messaging::testing {

// Runs an httplib server on its own thread. Handlers record each request they receive before
// answering it, so a test can inspect refused calls too. mutex_ guards mode_ and seen_, which
// handler threads and the test share.
class FakeGraph {
 public:
  struct Seen {
    std::string method;
    std::string path;       // without the version prefix and the query
    std::string query;      // "fields=…"
    std::string authorization;
    // Null for an upload, and a discarded value when the body does not parse, as with the empty
    // body of a GET.
    nlohmann::json json;    // a JSON body
    std::string messaging_product, file_type, file_name, file_content_type, file;  // an upload
  };

  // How /messages answers: Accept ({"messages":[{"id":"wamid.1"}]}), Refuse (400 with an error),
  // Busy (503), Silent (sleeps past the client's timeout).
  enum class MessageMode { Accept, Refuse, Busy, Silent };

  static constexpr const char* kToken = "EAAG-test-token";

  FakeGraph() {
    server_.Get(R"(/v21\.0/(\d+))", [this](const httplib::Request& request, httplib::Response& response) {
      record(request, "GET");
      // Only this route checks the token; the two POST routes just record the header and leave
      // judging it to the test.
      if (request.get_header_value("Authorization") != std::string("Bearer ") + kToken) {
        reply(response, 401, {{"error", {{"message", "Invalid OAuth access token"}, {"code", 190}}}});
        return;
      }
      // Echoes the id captured from the path, so any numeric id counts as known.
      reply(response, 200, {{"display_phone_number", "+91 98200 00000"}, {"verified_name", "Acme"}, {"id", std::string(request.matches[1])}});
    });
    server_.Post(R"(/v21\.0/(\d+)/media)", [this](const httplib::Request& request, httplib::Response& response) {
      record(request, "POST");
      // Uploads succeed in every mode; mode_ affects /messages alone.
      reply(response, 200, {{"id", "media-1"}});
    });
    server_.Post(R"(/v21\.0/(\d+)/messages)", [this](const httplib::Request& request, httplib::Response& response) {
      record(request, "POST");
      // Taken after record(), which locks the same non-recursive mutex itself; the other order
      // would deadlock.
      std::lock_guard lock(mutex_);
      switch (mode_) {
        case MessageMode::Accept:
          // The extra pair of braces makes "messages" an array holding one object.
          reply(response, 200, {{"messaging_product", "whatsapp"}, {"messages", {{{"id", "wamid.1"}}}}});
          break;
        case MessageMode::Refuse:
          reply(response, 400, {{"error", {{"message", "(#132001) Template name does not exist"}, {"code", 132001}}}});
          break;
        case MessageMode::Busy:
          reply(response, 503, {{"error", {{"message", "Service temporarily unavailable"}, {"code", 2}}}});
          break;
        case MessageMode::Silent:
          // Well beyond the one second that WhatsAppTest passes to its GraphClient.
          std::this_thread::sleep_for(std::chrono::milliseconds(2500));
          reply(response, 200, {{"messages", {{{"id", "wamid.late"}}}}});
          break;
      }
    });
    // Binding comes first and yields the port, so base_url() is right as soon as the constructor
    // returns.
    port_ = server_.bind_to_any_port("127.0.0.1");
    // listen_after_bind() blocks until stop(), hence the thread. The wait that follows ensures
    // that the destructor's stop() meets a running server.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~FakeGraph() {
    // Makes the listening call return; joining first would wait forever.
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }
  FakeGraph(const FakeGraph&) = delete;
  FakeGraph& operator=(const FakeGraph&) = delete;

  // Carries the same version prefix that the routes match and record() strips.
  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/v21.0"; }
  void set_mode(MessageMode mode) {
    std::lock_guard lock(mutex_);
    mode_ = mode;
  }
  // Hands out a copy, so later requests do not change what the caller is looking at.
  std::vector<Seen> seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  // Cuts the 6 characters of "/v21.0", so "/v21.0/123/media" is kept as "/123/media". The route
  // patterns guarantee that the prefix is there.
  void record(const httplib::Request& request, const char* method) {
    Seen seen{.method = method,
              .path = request.path.substr(std::string("/v21.0").size()),
              .query = {},
              .authorization = request.get_header_value("Authorization"),
              .json = nlohmann::json::parse(request.body, nullptr, false),
              .messaging_product = {}, .file_type = {}, .file_name = {}, .file_content_type = {}, .file = {}};
    // Rebuilt from the parsed parameters, so the values are already URL-decoded and the order is
    // that of the container, not necessarily of the request.
    for (const auto& [name, value] : request.params) seen.query += (seen.query.empty() ? "" : "&") + name + "=" + value;
    if (request.is_multipart_form_data()) {
      // A multipart body is not JSON, so the discarded parse result is replaced by null and the
      // parts are read by name.
      seen.json = nullptr;
      seen.messaging_product = request.get_file_value("messaging_product").content;
      seen.file_type = request.get_file_value("type").content;
      const auto file = request.get_file_value("file");
      seen.file_name = file.filename;
      seen.file_content_type = file.content_type;
      seen.file = file.content;
    }
    // Locked only for the append, after the parsing is done.
    std::lock_guard lock(mutex_);
    seen_.push_back(std::move(seen));
  }
  static void reply(httplib::Response& response, int status, const nlohmann::json& body) {
    response.status = status;
    response.set_content(body.dump(), "application/json");
  }

  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  MessageMode mode_ = MessageMode::Accept;
  std::vector<Seen> seen_;
};

}  // namespace cvl::service::messaging::testing
