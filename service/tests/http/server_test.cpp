// The server as a browser and a hostile client meet it: health, the web client's files, CORS,
// body limits and the request log.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "app/routes.hpp"
#include "http/json_body.hpp"
#include "support/test_service.hpp"

namespace cvl::service::testing {
namespace {

namespace fs = std::filesystem;
using http::Json;

// Expected both for the index itself and for client routes that fall back to it, so one constant
// identifies the app in every test.
constexpr std::string_view kIndex = "<!doctype html><title>Corvandel</title>";
constexpr std::string_view kSecret = "secret outside the web root";

// Registers one working route and two failing ones beside the health check. Paths are given
// without the /api/v1 prefix under which the tests call them.
void add_test_routes(http::Router& router) {
  app::add_health_route(router);
  router.add({.method = http::Method::Post,
              .path = "/echo",
              .access = http::Access::public_route(),
              .handler = [](const http::Request& request, http::Context&) -> http::Result<http::Response> {
                // Answers with the parsed body written out again, not the bytes received, so tests
                // that compare bodies must send compact JSON.
                return http::Response::json(201, request.json);
              }});
  router.add({.method = http::Method::Get,
              .path = "/explode",
              .access = http::Access::public_route(),
              .handler = [](const http::Request&, http::Context&) -> http::Result<http::Response> {
                // Fails by throwing, while /fails returns an error value. Both texts stand for
                // details that belong in the log and not in the answer.
                throw std::runtime_error("database password is hunter2");
              }});
  router.add({.method = http::Method::Get,
              .path = "/fails",
              .access = http::Access::public_route(),
              .handler = [](const http::Request&, http::Context&) -> http::Result<http::Response> {
                return http::ApiError::internal("disk I/O error at /var/lib/corvandel/acme.db");
              }});
}

// web/ holds the client; secret.txt sits beside it, reachable only by escaping the root.
class StaticFilesTest : public ::testing::Test {
 protected:
  // Static because it runs inside the initializer of service_, and it must finish before the
  // service starts, since it returns the web root to serve. The links need a platform that lets
  // the test create symbolic links.
  static fs::path make_site(const fs::path& base) {
    const fs::path web = base / "web";
    write_file(web / "index.html", kIndex);
    write_file(web / "favicon.svg", "<svg/>");
    write_file(web / "assets" / "index-Bw40JRmq.js", "console.log(1)");
    write_file(web / "assets" / "style-C0dgl2ks.css", "body{}");
    write_file(web / "fonts" / "inter.woff2", "wOF2");
    write_file(web / ".env", "KEY=1");
    write_file(base / "secret.txt", kSecret);
    write_file(base / "outside" / "secret.txt", kSecret);
    // The name is inside the root but the target is not, so checking the text of the path is not
    // enough to refuse it; the link has to be resolved. The directory link below asks the same of
    // a folder in the middle of a path.
    fs::create_symlink(base / "secret.txt", web / "escape.txt");
    fs::create_directory_symlink(base / "outside", web / "outdir");
    fs::create_symlink(web / "favicon.svg", web / "alias.svg");  // stays inside: allowed
    return web;
  }

  TempFolder temp_;
  // Must stay below temp_: members are built in declaration order and this initializer uses the
  // folder. Destruction runs the other way, so the service stops before its files are removed.
  TestService service_{add_test_routes, {.web_root = make_site(temp_.path())}};
};

TEST_F(StaticFilesTest, HealthAnswersOk) {
  const auto response = service_.get("/api/v1/health");
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.header("Content-Type"), "application/json");
  EXPECT_EQ(response.json(), Json({{"status", "ok"}}));
  // Health reports the present state, so a cached "ok" would mislead.
  EXPECT_EQ(response.header("Cache-Control"), "no-store");
}

TEST_F(StaticFilesTest, FilesCarryTheirTypeAndCaching) {
  struct Case {
    std::string target;
    std::string type;
    std::string cache;
    std::string_view body;
  };
  // Files under /assets carry a hash in their names, so new content means a new name and they may
  // be kept for 31536000 seconds, which is 365 days. Names that stay the same across builds, the
  // index above all, must be checked again each time, or a browser could go on loading an old app.
  const Case cases[] = {
      {"/", "text/html; charset=utf-8", "no-cache", kIndex},
      {"/index.html", "text/html; charset=utf-8", "no-cache", kIndex},
      {"/assets/index-Bw40JRmq.js", "text/javascript; charset=utf-8", "public, max-age=31536000, immutable",
       "console.log(1)"},
      {"/assets/style-C0dgl2ks.css", "text/css; charset=utf-8", "public, max-age=31536000, immutable", "body{}"},
      {"/favicon.svg", "image/svg+xml", "no-cache", "<svg/>"},
      {"/alias.svg", "image/svg+xml", "no-cache", "<svg/>"},
      {"/fonts/inter.woff2", "font/woff2", "no-cache", "wOF2"},
      // Client routes load the app; so does a path with a query.
      {"/sales-invoices/42", "text/html; charset=utf-8", "no-cache", kIndex},
      {"/products?status=ACTIVE", "text/html; charset=utf-8", "no-cache", kIndex},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const auto response = service_.get(c.target);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.header("Content-Type"), c.type);
    EXPECT_EQ(response.header("Cache-Control"), c.cache);
    // Stops the browser from guessing another type than the one declared, which is why the type
    // must be right for each file.
    EXPECT_EQ(response.header("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(response.body, c.body);
  }
}

TEST_F(StaticFilesTest, TheWebRootIsServedUnderThePolicyOfTheDesktopHost) {
  // One real page, one client route and one asset, so the policy is shown to come with the
  // fallback and with plain files as well.
  for (const std::string target : {"/", "/sales-invoices/42", "/assets/index-Bw40JRmq.js"}) {
    SCOPED_TRACE(target);
    const auto response = service_.get(target);
    ASSERT_EQ(response.status, 200);
    EXPECT_EQ(response.header("Content-Security-Policy"),
              "default-src 'self'; connect-src 'self'; img-src 'self' data: blob:; style-src 'self' 'unsafe-inline'; "
              "script-src 'self'; base-uri 'self'; form-action 'self'; frame-ancestors 'none'");
    EXPECT_EQ(response.header("Referrer-Policy"), "no-referrer");
    // Browsers ignore this header over plain HTTP, so it is sent only when the root is opened with
    // over_tls, as the next test does.
    EXPECT_FALSE(response.has_header("Strict-Transport-Security")) << "plain HTTP";
  }
}

// Opens the web root without a server, because TestService speaks plain HTTP and the header for
// TLS depends on an option of the root.
TEST(WebRootPolicyTest, InlineBlocksOfTheBuildAreNamedByHashAndTlsAddsStrictTransport) {
  TempFolder temp;
  // The hashes of "console.log(1)" and "body{}" (openssl dgst -sha256 -binary | base64).
  write_file(temp.path() / "index.html",
             "<html><head><style>body{}</style><script type=\"module\" src=\"/a.js\"></script>"
             "<SCRIPT>console.log(1)</SCRIPT></head></html>");
  // The index has to be on disk by now: the policy can be read as soon as the root is open, and
  // its hashes come from that page.
  auto root = http::WebRoot::open(temp.path(), {.over_tls = true});
  ASSERT_TRUE(root.ok()) << root.error().message;
  const std::string& policy = root->content_security_policy();
  // The semicolon right after the hash matters: it shows that the inline block is the only one
  // hashed and that the script with a src attribute adds nothing. The upper-case tag shows that
  // tag names are matched without regard to case.
  EXPECT_NE(policy.find("script-src 'self' 'sha256-CihokcEcBW4atb/CW/XWsvWwbTjqwQlE9nj9ii5ww5M=';"), std::string::npos)
      << policy;
  EXPECT_NE(policy.find("style-src 'self' 'unsafe-inline' 'sha256-fJgEClQWV1hGkK4qHMO0KotTsVnMYMXTq7/suurGyUo=';"),
            std::string::npos)
      << policy;
  const auto response = root->serve("/");
  ASSERT_TRUE(response.ok());
  EXPECT_EQ(response->header("Strict-Transport-Security"), "max-age=31536000");
  // The header must be the very policy the root reports, not a second one put together while
  // serving.
  EXPECT_EQ(response->header("Content-Security-Policy"), policy);
}

TEST_F(StaticFilesTest, AnswersAreSentUncompressed) {
  // Compressing on the request's thread would cost more than it saves on a busy two-core box.
  for (const std::string target : {"/assets/index-Bw40JRmq.js", "/", "/api/v1/health"}) {
    SCOPED_TRACE(target);
    Call call;
    call.target = target;
    // Offers the encodings a browser would, so an uncompressed answer is the server's choice and
    // not for want of an offer.
    call.headers.emplace_back("Accept-Encoding", "gzip, deflate, br");
    const auto response = service_.send(call);
    EXPECT_EQ(response.status, 200);
    EXPECT_FALSE(response.has_header("Content-Encoding"));
    // get() sends no such header, so the two bodies must agree whatever the client says it
    // accepts.
    EXPECT_EQ(response.body, service_.get(target).body);
  }
}

TEST_F(StaticFilesTest, HeadAnswersWithoutABody) {
  // Sent raw so that the request line is exactly this one. The headers must describe the file as
  // GET would, while no byte of it follows them.
  const auto response = send_raw(service_.port(), "HEAD /favicon.svg HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.header("Content-Type"), "image/svg+xml");
  EXPECT_EQ(response.body, "");
}

// A missing script answered with the index would reach the browser as HTML and fail in confusing
// ways, so these paths get a JSON 404. Client routes such as /sales-invoices/42 still get the app.
// The last path merely starts with the letters of /api and is an ordinary missing file.
TEST_F(StaticFilesTest, MissingAssetsAndUnknownApiPathsAreNotTheApp) {
  for (const std::string target : {"/assets/missing-123.js", "/missing.css", "/logo.png", "/api/v1/nothing-here",
                                   "/api/v2/health", "/api", "/apiary.js"}) {
    SCOPED_TRACE(target);
    const auto response = service_.get(target);
    EXPECT_EQ(response.status, 404);
    EXPECT_EQ(response.json()["code"], "NOT_FOUND");
  }
}

// The targets cover plain and encoded dot segments, encoded slashes and backslashes, links that
// leave the root, NUL bytes, a hidden file and an encoded line break. The lone "." in /assets/./
// is refused too, although the file it leads to exists and is served under its plain name.
TEST_F(StaticFilesTest, PathsOutsideTheRootAreRefused) {
  // Each target is sent byte for byte; none may reach secret.txt or a hidden file.
  const std::string targets[] = {
      "/../secret.txt",
      "/assets/../../secret.txt",
      "/%2e%2e/secret.txt",
      "/%2E%2E/secret.txt",
      "/..%2fsecret.txt",
      "/%2e%2e%2fsecret.txt",
      "/assets/%2e%2e/%2e%2e/secret.txt",
      "/.%2e/secret.txt",
      "/%u002e%u002e/secret.txt",
      "/..%5csecret.txt",
      "/..\\secret.txt",
      "/escape.txt",
      "/outdir/secret.txt",
      "/index.html%00.js",
      "/%00",
      "/.env",
      "/assets/./index-Bw40JRmq.js",
      "/%0d%0aSet-Cookie:%20a=b",
  };
  for (const auto& target : targets) {
    SCOPED_TRACE(target);
    // Goes out through send_raw because an ordinary client may tidy the path first, turning
    // /assets/../../secret.txt into /secret.txt and missing the case.
    const auto response = send_raw(service_.port(), "GET " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(response.status, 404);
    // The status alone would not show that the error body is free of the file's text.
    EXPECT_EQ(response.body.find(kSecret), std::string::npos);
    // Belongs to the last target: %0d%0a decodes to a line break, and if that were copied into a
    // header, the rest would become a header of its own.
    EXPECT_FALSE(response.has_header("Set-Cookie"));
  }
}

// %252e decodes once to the text %2e, not to a dot; decoding twice would turn it into one. The
// bytes c0 ae are an overlong form of a dot, which is invalid UTF-8 and must not be read as one.
TEST_F(StaticFilesTest, EncodingsThatDoNotEscapeStayInside) {
  // Decoded once these are ordinary (missing) names inside the root, so the app answers.
  for (const std::string target : {"/%252e%252e/secret.txt-route", "/%c0%ae%c0%ae/secret", "//secret"}) {
    SCOPED_TRACE(target);
    const auto response = send_raw(service_.port(), "GET " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    // A 200 with the index is the right outcome here, as these names count as unknown client
    // routes.
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, kIndex);
  }
}

TEST_F(StaticFilesTest, OnlyGetAndHeadReachTheFiles) {
  // The file exists, so the refusal is about the method: 405 with the methods that would work, not
  // 404.
  const auto response = service_.send(json_call("POST", "/index.html", "{}"));
  EXPECT_EQ(response.status, 405);
  EXPECT_EQ(response.header("Allow"), "GET, HEAD");
  EXPECT_EQ(response.json()["code"], "METHOD_NOT_ALLOWED");
}

// A service with no web root and one configured origin, so what is not under the API has nothing
// to fall back to.
class ServerTest : public ::testing::Test {
 protected:
  TestService service_{add_test_routes, {.cors_origins = {"https://app.example.com"}}};
};

TEST_F(ServerTest, WithoutAWebRootOnlyTheApiIsServed) {
  EXPECT_EQ(service_.get("/").status, 404);
  EXPECT_EQ(service_.get("/api/v1/health").status, 200);
}

TEST_F(ServerTest, ApiMethodsAreChecked) {
  // The path is known and the method is not, so the answer names what the route takes.
  const auto response = service_.send(json_call("DELETE", "/api/v1/health"));
  EXPECT_EQ(response.status, 405);
  EXPECT_EQ(response.header("Allow"), "GET");

  // Carries no Origin header, so it is a plain question about the route and not a CORS preflight;
  // it is answered with the route's own methods.
  const auto options = service_.send(json_call("OPTIONS", "/api/v1/echo"));
  EXPECT_EQ(options.status, 204);
  EXPECT_EQ(options.header("Allow"), "POST, OPTIONS");
}

TEST_F(ServerTest, CorsAnswersOnlyAllowedOrigins) {
  struct Case {
    std::string origin;
    bool allowed;
  };
  // The first origin is accepted although the fixture does not configure it. The third differs
  // from the configured one only in the case of the host, which does not count. The others differ
  // in host, in an added suffix or in scheme, so a comparison by prefix or by host alone would let
  // some of them through.
  const Case cases[] = {
      {"corvandel://localhost", true},
      {"https://app.example.com", true},
      {"https://APP.example.com", true},
      {"https://evil.example.com", false},
      {"https://app.example.com.evil.net", false},
      {"http://app.example.com", false},
      {"null", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.origin);
    auto call = json_call("GET", "/api/v1/health");
    call.headers.emplace_back("Origin", c.origin);
    const auto simple = service_.send(call);
    // A foreign origin still gets its 200: CORS does not stop the request, it only leaves out the
    // header without which the browser hides the answer from the page.
    EXPECT_EQ(simple.status, 200);
    // The origin comes back as it was sent, capitals included, because the browser compares it
    // with its own text.
    EXPECT_EQ(simple.header("Access-Control-Allow-Origin"), c.allowed ? c.origin : "");
    // Sent for refused origins too, since a shared cache could otherwise hand one origin's answer
    // to another.
    EXPECT_EQ(simple.header("Vary"), "Origin");
    EXPECT_FALSE(simple.has_header("Access-Control-Allow-Credentials"));

    Call preflight = json_call("OPTIONS", "/api/v1/echo");
    // Replaces the whole header list, so what json_call may have put there is gone.
    preflight.headers = {{"Origin", c.origin},
                         {"Access-Control-Request-Method", "POST"},
                         {"Access-Control-Request-Headers", "authorization, content-type, idempotency-key"}};
    const auto answer = service_.send(preflight);
    // A refused preflight must not reveal what would be permitted, and the checks after this block
    // hold for allowed origins only.
    if (!c.allowed) {
      EXPECT_EQ(answer.status, 403);
      EXPECT_FALSE(answer.has_header("Access-Control-Allow-Origin"));
      EXPECT_FALSE(answer.has_header("Access-Control-Allow-Headers"));
      continue;
    }
    EXPECT_EQ(answer.status, 204);
    EXPECT_EQ(answer.header("Access-Control-Allow-Origin"), c.origin);
    // The answer is the full fixed list and not just the POST that was asked for, although /echo
    // takes nothing else.
    EXPECT_EQ(answer.header("Access-Control-Allow-Methods"), "GET, POST, PUT, PATCH, DELETE, OPTIONS");
    EXPECT_EQ(answer.header("Access-Control-Allow-Headers"), "Authorization, Content-Type, Idempotency-Key");
  }
}

TEST_F(ServerTest, RefusalsStillCarryCorsHeaders) {
  // A page must be able to read why its request was refused, by the router or by the server.
  auto call = json_call("POST", "/api/v1/echo", "[1]");
  // The body is valid JSON but an array, and is turned down with a 400 after it has been read.
  call.headers.emplace_back("Origin", "corvandel://localhost");
  const auto by_router = service_.send(call);
  EXPECT_EQ(by_router.status, 400);
  EXPECT_EQ(by_router.header("Access-Control-Allow-Origin"), "corvandel://localhost");

  // Announces 2000000 bytes against a limit of 1048576 and sends none, so this refusal comes from
  // the server before a route can handle the request. It takes another path through the code than
  // the one above and needs the CORS header there as well.
  const auto by_server = send_raw(service_.port(),
                                  "POST /api/v1/echo HTTP/1.1\r\nHost: x\r\nOrigin: corvandel://localhost\r\n"
                                  "Content-Type: application/json\r\nContent-Length: 2000000\r\n\r\n");
  EXPECT_EQ(by_server.status, 400);
  EXPECT_EQ(by_server.header("Access-Control-Allow-Origin"), "corvandel://localhost");
}

TEST_F(ServerTest, OversizedBodiesAreRefusedBeforeTheyAreRead) {
  // The declared length alone decides: the answer comes while the body is still unsent, and
  // the client is told to drop the connection rather than send the rest.
  const std::string head = "POST /api/v1/echo HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n";
  const auto started = std::chrono::steady_clock::now();
  // Announces 104857600 bytes, which is 100 MiB, and sends only the first five. A server that
  // waited for the rest would have nothing to answer yet.
  const auto declared = send_raw(service_.port(), head + "Content-Length: 104857600\r\n\r\n{\"a\":");
  // Well below the 10 s after which the client gives up, so an answer forced by some timeout would
  // not pass as a prompt one.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
  EXPECT_EQ(declared.status, 400);
  EXPECT_EQ(declared.json()["code"], "BAD_REQUEST");
  EXPECT_EQ(declared.json()["detail"], "The request body is larger than the service accepts (1 MiB).");
  EXPECT_EQ(declared.header("Connection"), "close");

  // A client that asks before sending gets the refusal instead of "100 Continue".
  const auto asked = send_raw(service_.port(), head + "Expect: 100-continue\r\nContent-Length: 2000000\r\n\r\n");
  EXPECT_EQ(asked.status, 400);
  EXPECT_EQ(asked.json()["detail"], "The request body is larger than the service accepts (1 MiB).");

  // A number with trailing letters, a negative one and one with 23 digits, which no 64-bit integer
  // can hold. A lenient parser might read the first as 12 or let the last wrap round to a small
  // length.
  for (const std::string length : {"12abc", "-1", "99999999999999999999999"}) {
    SCOPED_TRACE(length);
    EXPECT_EQ(send_raw(service_.port(), head + "Content-Length: " + length + "\r\n\r\n{}").status, 400);
  }

  // A chunked body is cut off once it passes the limit.
  std::string chunked = head + "Transfer-Encoding: chunked\r\n\r\n";
  const std::string chunk(64 * 1024, ' ');
  // The chunk size is hexadecimal: 10000 is 65536 bytes, the length of chunk. Sixteen of them make
  // exactly 1 MiB, so the seventeenth is what passes the limit. No length is declared, so the
  // server has to count as it reads.
  for (int i = 0; i < 17; ++i) chunked += "10000\r\n" + chunk + "\r\n";
  chunked += "0\r\n\r\n";
  const auto streamed = send_raw(service_.port(), chunked);
  EXPECT_EQ(streamed.status, 400);
  EXPECT_EQ(streamed.header("Connection"), "close");

  // Exactly at the limit is fine, whole or in chunks.
  const std::string largest = "{\"a\":\"" + std::string(http::kMaxBodyBytes - 8, 'x') + "\"}";
  const auto accepted = service_.send(json_call("POST", "/api/v1/echo", largest));
  EXPECT_EQ(accepted.status, 201);
  EXPECT_EQ(accepted.body, largest);
  // The chunks hold 5 and 3 bytes and split the object after the colon, so the parser must be
  // given the joined body, {"a":12}, and not each piece.
  const auto in_chunks = send_raw(service_.port(), head + "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n" +
                                                       "5\r\n{\"a\":\r\n3\r\n12}\r\n0\r\n\r\n");
  EXPECT_EQ(in_chunks.status, 201);
  EXPECT_EQ(in_chunks.body, R"({"a":12})");
}

TEST_F(ServerTest, AKeptAliveConnectionAnswersWithoutDelay) {
  // Answers written in two pieces would each wait for the client's delayed acknowledgement
  // (about 40 ms) unless the server sends them at once.
  Connection connection(service_.port());
  const auto started = std::chrono::steady_clock::now();
  // Twenty answers held up for 40 ms each would take about 800 ms, twice the bound below, while
  // prompt ones over loopback stay far under it. The connection must be the same throughout, since
  // the delay arises between answers on one connection.
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(connection.send("GET /api/v1/health HTTP/1.1\r\nHost: x\r\n\r\n").status, 200);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(400));
}

// A connection that sends the start of a request's head and then nothing, or a line at a time.
std::vector<std::unique_ptr<Connection>> slow_connections(int port, int count) {
  // Connection cannot be copied, so each is held by pointer. The caller must keep the vector for
  // as long as the connections are to stay open.
  std::vector<std::unique_ptr<Connection>> slow;
  for (int i = 0; i < count; ++i) {
    slow.push_back(std::make_unique<Connection>(port));
    // Ends after a complete header line but without the empty line that closes the head, so the
    // server must go on waiting for more.
    slow.back()->write("GET /api/v1/health HTTP/1.1\r\nHost: x\r\n");
  }
  return slow;
}

// The slowest of `count` health requests from another loopback address, each on a new connection.
std::chrono::milliseconds slowest_health_request(int port, int count) {
  auto slowest = std::chrono::milliseconds(0);
  for (int i = 0; i < count; ++i) {
    // Taken before connecting, so time spent waiting to be accepted counts as well.
    const auto started = std::chrono::steady_clock::now();
    Connection other(port, "127.0.0.2");
    const auto answer = other.send("GET /api/v1/health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    EXPECT_EQ(answer.status, 200);
    // A missing or wrong answer counts as 10 s. Otherwise a quick refusal would look like a fast
    // service and callers comparing times would pass.
    slowest = std::max(slowest, answer.status == 200 ? took : std::chrono::milliseconds(10'000));
  }
  return slowest;
}

TEST(SlowClientTest, TwoHundredSlowConnectionsHoldUpNoOtherClient) {
  // Every slow connection is let in (no cap in the way), so none of them may be holding a worker.
  TestService service(add_test_routes, {.server = {.worker_threads = 8, .connections_per_address = 512}});
  // Measured first on the same machine, so the check at the end is on the added delay and not on
  // how fast the machine is.
  const auto before = slowest_health_request(service.port(), 5);
  auto slow = slow_connections(service.port(), 200);
  std::chrono::milliseconds during{0};
  for (int round = 0; round < 3; ++round) {
    // One more header line each, well inside any per-read timeout: they never finish their heads.
    for (auto& connection : slow) connection->write("X-Slow: 1\r\n");
    // Keeps the worst of the fifteen requests made over the three rounds, as a single stalled one
    // is enough to fail.
    during = std::max(during, slowest_health_request(service.port(), 5));
  }
  EXPECT_LT(during - before, std::chrono::milliseconds(100)) << "before " << before.count() << " ms";
}

TEST(ManyClientsTest, TwoHundredFiftySixKeptAliveConnectionsAreAllAnswered) {
  // One desktop or phone each, all from one address (as behind an office's router), far more
  // than there are workers: every request is answered, twice on each kept-alive connection.
  TestService service(add_test_routes);
  std::vector<std::unique_ptr<Connection>> clients;
  for (int i = 0; i < 256; ++i) clients.push_back(std::make_unique<Connection>(service.port()));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // Every connection has its request in before any answer is read.
    for (auto& client : clients) ASSERT_TRUE(client->write("GET /api/v1/health HTTP/1.1\r\nHost: x\r\n\r\n"));
    int answered = 0;
    // Counted instead of checked one by one, so that a failure reports how many clients were left
    // without an answer. Reading in the order of writing is fine, as each answer waits on its own
    // connection.
    for (auto& client : clients) answered += client->receive().status == 200 ? 1 : 0;
    EXPECT_EQ(answered, 256);
  }
}

// Covers both ways of holding a connection without using it: a head that never ends and silence
// after an answered request. Both limits are cut to 400 ms to keep the test short.
TEST(SlowClientTest, AHeadMustArriveInTimeAndAnIdleConnectionIsClosed) {
  TestService service(add_test_routes, {.server = {.worker_threads = 2,
                                                   .header_timeout = std::chrono::milliseconds(400),
                                                   .idle_timeout = std::chrono::milliseconds(400)}});
  Connection trickling(service.port());
  trickling.write("GET /api/v1/health HTTP/1.1\r\n");
  const auto started = std::chrono::steady_clock::now();
  bool closed = false;
  // A line every 100 ms keeps each single wait under the 400 ms limit, so a timeout that restarted
  // with each read would never fire. Only a limit on the head as a whole ends this before the 40
  // lines, about 4 s, are used up.
  for (int line = 0; line < 40 && !closed; ++line) {
    // Writing to a connection the server has closed may succeed once before it fails, so the end
    // can be noticed a line or two late.
    closed = !trickling.write("X-Slow: 1\r\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const auto answer = trickling.receive();
  // The server may send a 408 or simply close, and a close can discard an answer not yet read, so
  // either sign is accepted.
  EXPECT_TRUE(closed || answer.status == 408) << "still open after " << 4000 << " ms";
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));

  Connection kept(service.port());
  ASSERT_EQ(kept.send("GET /api/v1/health HTTP/1.1\r\nHost: x\r\n\r\n").status, 200);
  // The second answer on the same connection shows that it was kept open, so the close that
  // follows comes from idleness and not from the first answer.
  EXPECT_EQ(kept.send("GET /api/v1/health HTTP/1.1\r\nHost: x\r\n\r\n").status, 200) << "kept alive";
  EXPECT_TRUE(kept.closed_by_server()) << "closed once idle";
}

TEST(SlowClientTest, OneAddressHoldsOnlyItsShareOfConnections) {
  TestService service(add_test_routes, {.server = {.worker_threads = 2, .connections_per_address = 4}});
  // Four unfinished heads use up the whole share of 127.0.0.1.
  auto held = slow_connections(service.port(), 4);
  Connection fifth(service.port());
  // Nothing is sent on this connection, so the 503 must come from the connection itself being over
  // the share, before any request exists.
  EXPECT_EQ(fifth.receive().status, 503);
  // A failed request would report 10000 ms here and miss the bound, so this checks that it was
  // answered, not only that it was quick.
  EXPECT_EQ(slowest_health_request(service.port(), 1) < std::chrono::seconds(5), true) << "another address is served";
  // Destroying one connection gives its place back; the other three stay open, so the next client
  // takes the fourth and last place.
  held.pop_back();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the gate notices the close
  Connection again(service.port());
  EXPECT_EQ(again.send("GET /api/v1/health HTTP/1.1\r\nHost: x\r\n\r\n").status, 200);
}

TEST_F(ServerTest, OnlyWritesMayCarryABody) {
  // A body the server would not read must not stay in the connection as the next "request".
  const std::string smuggled = "GET /api/v1/explode HTTP/1.1\r\nHost: x\r\n\r\n";
  for (const std::string method : {"GET", "HEAD", "OPTIONS"}) {
    SCOPED_TRACE(method);
    // The length is exact, so the request is well formed and is refused for having a body at all.
    // Closing the connection is what gets rid of the unread bytes.
    const auto response = send_raw(service_.port(), method + " /api/v1/health HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                                                        std::to_string(smuggled.size()) + "\r\n\r\n" + smuggled);
    EXPECT_EQ(response.status, 400);
    EXPECT_EQ(response.header("Connection"), "close");
  }
  // The client reads a single response and would miss a second one; the log shows whether the
  // inner request was run.
  for (const auto& line : service_.log_lines()) EXPECT_EQ(line.find("explode"), std::string::npos) << line;
  // A declared length of zero leaves nothing behind in the connection, so it is accepted.
  EXPECT_EQ(send_raw(service_.port(), "GET /api/v1/health HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n").status, 200);
}

TEST_F(ServerTest, FailuresInsideTheServiceNeverLeakTheirCause) {
  // One route throws and the other returns an error; the caller must not be able to tell them
  // apart by status, code or detail.
  for (const std::string target : {"/api/v1/explode", "/api/v1/fails"}) {
    SCOPED_TRACE(target);
    const auto response = service_.get(target);
    EXPECT_EQ(response.status, 500);
    const Json body = response.json();
    EXPECT_EQ(body["code"], "INTERNAL_ERROR");
    EXPECT_EQ(body["detail"], "Something went wrong on the server. Quote the reference when you contact support.");
    EXPECT_EQ(response.body.find("hunter2"), std::string::npos);
    EXPECT_EQ(response.body.find("/var/lib"), std::string::npos);
  }
  // The cause is in the log line of that very request.
  const auto lines = service_.log_lines();
  // The service is new for each test, so these two requests are the only lines, in the order they
  // were sent. The size must be asserted before the lines are indexed.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("hunter2"), std::string::npos);
  EXPECT_NE(lines[1].find("disk I/O error"), std::string::npos);
}

TEST_F(ServerTest, EachRequestLogsOneLineWithItsReferenceAndNoSecrets) {
  // Places a marked word in the query and another in the bearer token, and a body that is not
  // JSON, so that a leak from any of the three would show in the log line.
  auto call = json_call("POST", "/api/v1/echo?token=SECRET-IN-QUERY", "not json", "SECRET-TOKEN");
  const auto response = service_.send(call);
  ASSERT_EQ(response.status, 400);
  const std::string reference = response.json()["reference"];
  // The alphabet has 32 characters and leaves out I, L, O and U, so a reference read aloud or
  // copied by hand is not mistaken for digits.
  EXPECT_EQ(reference.size(), 12u);
  EXPECT_EQ(reference.find_first_not_of("0123456789ABCDEFGHJKMNPQRSTVWXYZ"), std::string::npos);

  service_.get("/api/v1/health");
  // %0a decodes to a line break and %20 to a space. Logged as they are, they would start a second
  // line that looks like a real entry.
  service_.get("/api/v1/%0aFORGED%20200");
  const auto lines = service_.log_lines();
  ASSERT_EQ(lines.size(), 3u);
  // The path is logged without its query, so the status follows straight after it.
  EXPECT_NE(lines[0].find("POST /api/v1/echo 400 "), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("ref=" + reference), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("GET /api/v1/health 200 "), std::string::npos) << lines[1];
  // A control character in the address is refused before any route is looked up.
  EXPECT_NE(lines[2].find("GET /api/v1/\\x0aFORGED 200 400 "), std::string::npos) << lines[2];
  for (const auto& line : lines) {
    EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;
    EXPECT_EQ(line.find("not json"), std::string::npos) << line;
    // The line break was sent encoded and must appear in the log as the four characters \x0a,
    // which keeps each request to one line.
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
  }
  // References differ from request to request.
  EXPECT_NE(service_.get("/api/v1/x").json()["reference"], service_.get("/api/v1/x").json()["reference"]);
}

}  // namespace
}  // namespace cvl::service::testing
