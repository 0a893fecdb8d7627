// The conventions every endpoint shares: the error body, JSON bodies, who may call a route,
// records' version and status, and paged lists.
#include <gtest/gtest.h>

#include "http/paging.hpp"
#include "http/records.hpp"
#include "support/test_service.hpp"

namespace cvl::service::testing {
namespace {

using http::ApiError;
using http::Json;

// One row of the error table: `name` is both the path segment of the route that returns `error`
// and the trace label. `status`, `code` and `detail` are written out as literals rather than read
// from `error`, so a changed default text or status shows up as a failing row.
struct NamedError {
  std::string name;
  ApiError error;
  int status;
  std::string code;
  std::string detail;
};

// Read from both ends: the `/errors/{name}` handler looks up the error to return, and
// EachErrorCodeHasItsStatusAndBody walks the same rows for what must come back. A new row
// therefore needs no new route, but its name must be unique, because the handler stops at the
// first match, and must fit in one path segment. The table is built on the first call and then
// stays for the life of the program.
const std::vector<NamedError>& named_errors() {
  static const std::vector<NamedError> errors = {
      {"validation", ApiError::validation({{"items[3].quantity", "Enter a quantity above 0."}, {"name", "Enter a name."}}),
       422, "VALIDATION", "Some fields need correcting."},
      {"not-found", ApiError::not_found("Product not found."), 404, "NOT_FOUND", "Product not found."},
      {"stale", ApiError::stale_version(), 409, "STALE_VERSION",
       "This record was changed by someone else. Reload it and try again."},
      {"conflict", ApiError::conflict("The code P00001 is already in use."), 409, "CONFLICT",
       "The code P00001 is already in use."},
      {"unauthenticated", ApiError::unauthenticated(), 401, "UNAUTHENTICATED", "Sign in to continue."},
      {"forbidden", ApiError::forbidden({}, {{"items[0].discountPct", "Needs PRICE_OVERRIDE."}}), 403, "FORBIDDEN",
       "You do not have permission to do this."},
      {"reused", ApiError::idempotency_key_reused(), 422, "IDEMPOTENCY_KEY_REUSED",
       "This Idempotency-Key was already used for a different request."},
      {"bad-request", ApiError::bad_request("Choose a date."), 400, "BAD_REQUEST", "Choose a date."},
      {"internal", ApiError::internal("constraint failed: stock.quantity >= 0"), 500, "INTERNAL_ERROR",
       "Something went wrong on the server. Quote the reference when you contact support."},
      {"storage-missing", ApiError::from_storage(cvl::Error{"no row 7", cvl::ErrorKind::NotFound}), 404, "NOT_FOUND",
       "Not found."},
      {"storage-other", ApiError::from_storage(cvl::Error{"SQLITE_BUSY"}), 500, "INTERNAL_ERROR",
       "Something went wrong on the server. Quote the reference when you contact support."},
  };
  // The function-local static outlives the call, so the returned reference stays valid for
  // handlers that run later.
  return errors;
}

// Stands in for the version a stored record would have. The cases in
// UpdatesCarryTheVersionTheyRead depend on it: 3 is accepted, while 2 and 4 are stale. Changing it
// means changing those bodies too.
constexpr std::int64_t kStoredVersion = 3;

// Registers small routes whose handlers mostly give back what reached them, so a test can tell
// from the answer alone what the shared layers did first. Paths are written without the `/api/v1`
// prefix that the requests carry.
void add_convention_routes(http::Router& router) {
  using http::Access;
  using http::Method;
  using http::Request;
  using http::Response;
  using Answer = http::Result<Response>;

  router.add({.method = Method::Get, .path = "/errors/{name}", .access = Access::public_route(),
              .handler = [](const Request& request, http::Context&) -> Answer {
                // The name comes from the URL, so a linear search over the table is enough.
                for (const auto& named : named_errors()) {
                  if (named.name == request.param("name")) return named.error;
                }
                // An unknown name gets 204, a status that no row expects, so a mistyped name fails
                // the status check instead of passing as some error.
                return Response::no_content();
              }});
  // Returns the parsed body rather than the raw text. Comparing the answer with the parsed input
  // shows that nothing was lost or altered, and a 4xx shows the request was refused elsewhere,
  // since this handler only answers 200.
  router.add({.method = Method::Post, .path = "/echo", .access = Access::public_route(),
              .handler = [](const Request& request, http::Context&) -> Answer {
                return Response::json(200, request.json);
              }});
  // The same handler as `/echo`; only the body rule differs. A request without a body shows up
  // here as an empty object.
  router.add({.method = Method::Post, .path = "/logout", .access = Access::public_route(),
              .handler = [](const Request& request, http::Context&) -> Answer { return Response::json(200, request.json); },
              .body = http::Body::OptionalJsonObject});
  router.add({.method = Method::Put, .path = "/records/{id}", .access = Access::public_route(),
              .handler = [](const Request& request, http::Context&) -> Answer {
                // A missing or malformed version has to end here as 422. Only a well-formed number
                // goes on to the comparison, where a mismatch is 409.
                CVL_TRY(version, http::required_version(request.json));
                CVL_CHECK(http::check_version(version, kStoredVersion));
                // Answers with the version after the update: 3 comes in, 4 goes out, ready for the
                // client's next change.
                return Response::json(200, {{"id", request.param("id")}, {"version", version + 1}});
              }});
  // `status_path` supplies the full path from the record's path; the test reaches it as
  // `/records/r-1/status`.
  router.add({.method = Method::Patch, .path = http::status_path("/records/{id}"), .access = Access::public_route(),
              .handler = [](const Request& request, http::Context&) -> Answer {
                CVL_TRY(status, http::required_status(request.json));
                return Response::json(200, {{"status", status}});
              }});

  // Shared by the four routes below that require a signed-in caller. It reads `context.user()`, so
  // it belongs only behind such routes, not behind `public_route()`. Its answer shows which
  // identity was attached to the request.
  const auto who = [](const Request&, http::Context& context) -> Answer {
    const auto& user = context.user();
    return Response::json(200, {{"user", user.user_id}, {"tenant", user.tenant_code}});
  };
  router.add({.method = Method::Get, .path = "/me", .access = Access::signed_in(), .handler = who});
  router.add({.method = Method::Get, .path = "/invoices", .access = Access::all_of({"SALES_VIEW"}), .handler = who});
  // Needs both permissions: the clerk, who has only SALES_VIEW, is refused and the owner is let
  // in.
  router.add({.method = Method::Post, .path = "/invoices/{id}/cancel",
              .access = Access::all_of({"SALES_VIEW", "SALES_CANCEL"}), .handler = who});
  // Either permission is enough: the keeper gets in through STOCK_VIEW and the clerk through
  // SALES_VIEW.
  router.add({.method = Method::Get, .path = "/stock", .access = Access::any_of({"STOCK_VIEW", "SALES_VIEW"}),
              .handler = who});

  // Registered before the literal on purpose: the literal must still win.
  router.add({.method = Method::Get, .path = "/notifications/{id}", .access = Access::public_route(),
              .handler = [](const Request& request, http::Context&) -> Answer {
                return Response::json(200, {{"id", request.param("id")}});
              }});
  router.add({.method = Method::Get, .path = "/notifications/unread-count", .access = Access::public_route(),
              .handler = [](const Request&, http::Context&) -> Answer { return Response::json(200, {{"count", 2}}); }});
}

// GoogleTest builds a new fixture object for each test, so the service member and the tokens
// registered in `SetUp` are set up afresh and tests can run in any order.
class ConventionsTest : public ::testing::Test {
 protected:
  // Three callers of one tenant who differ only in permissions, which is what the access cases
  // turn on. The tokens `forged` and `token-failing`, used further down, are deliberately absent
  // here: the first must give 401 and the second 500.
  void SetUp() override {
    service_.verifier().add("token-clerk", {"u-clerk", "acme", {"SALES_VIEW"}});
    service_.verifier().add("token-keeper", {"u-keeper", "acme", {"STOCK_VIEW"}});
    service_.verifier().add("token-owner", {"u-owner", "acme", {"SALES_VIEW", "SALES_CANCEL", "STOCK_VIEW"}});
  }

  // Sends a body under exactly the content type given. An empty `content_type` adds no header at
  // all, which is how the "no type" case is made. `json_body` is cleared so that the call is not
  // treated as an ordinary JSON one; tests that don't care about the header use `json_call`
  // directly.
  RawResponse post(const std::string& target, const std::string& body, const std::string& content_type) {
    Call call = json_call("POST", target, body);
    if (!content_type.empty()) call.headers.emplace_back("Content-Type", content_type);
    call.json_body = false;
    return service_.send(call);
  }

  // Members are constructed before `SetUp` runs, so the routes are in place when the tokens are
  // added.
  TestService service_{add_convention_routes};
};

// Covers errors built by name as well as errors converted from storage. For the two internal rows
// the expected detail is the general sentence, so text such as "SQLITE_BUSY" or the failed
// constraint must not reach the client.
TEST_F(ConventionsTest, EachErrorCodeHasItsStatusAndBody) {
  for (const auto& named : named_errors()) {
    SCOPED_TRACE(named.name);
    const auto response = service_.get("/api/v1/errors/" + named.name);
    EXPECT_EQ(response.status, named.status);
    EXPECT_EQ(response.header("Content-Type"), "application/json");
    const Json body = response.json();
    ASSERT_TRUE(body.is_object()) << response.body;
    // Exactly code, detail, reference and errors. The size check makes an extra field fail, which
    // the lookups below would not notice.
    EXPECT_EQ(body.size(), 4u) << response.body;
    EXPECT_EQ(body["code"], named.code);
    EXPECT_EQ(body["detail"], named.detail);
    // Only the length of the reference is fixed; its value is not predicted.
    EXPECT_EQ(body["reference"].get<std::string>().size(), 12u);
    Json errors = Json::object();
    // Field errors become an object keyed by field path, such as `items[3].quantity`. An internal
    // error must show an empty object whatever it holds, so nothing is copied for it; the other
    // rows without field errors also expect `{}`, not a missing key.
    if (named.error.code != http::ErrorCode::Internal) {
      for (const auto& [field, message] : named.error.errors) errors[field] = message;
    }
    EXPECT_EQ(body["errors"], errors);
  }
}

// The cases go to `/echo`, which would answer 200 if it were reached, so a 400 or 415 means that
// the request was stopped before the handler.
TEST_F(ConventionsTest, JsonBodiesAreCheckedBeforeTheHandler) {
  struct Case {
    std::string name;
    std::string body;
    std::string content_type;
    int status;
    std::string detail;  // a part of it
  };
  // 100 nested arrays. The expected answer is "nested too deeply" and not "must be a JSON object",
  // so the depth complaint takes precedence over the one about the top-level type.
  const std::string deep = std::string(100, '[') + std::string(100, ']');
  // 70 arrays inside one object, 71 levels in all: the top-level type is right here, so only the
  // depth can be refused.
  const std::string deep_in_object = "{\"a\":" + std::string(70, '[') + std::string(70, ']') + "}";
  // A bad body is 400 and a wrong type is 415. The "form" row has both faults, since `a=1` is not
  // JSON either, and expects 415: the type is judged first. `application/jsonp` shows that the
  // media type must match as a whole, not as a prefix.
  const Case cases[] = {
      {"malformed", "{\"name\": ", "application/json", 400, "not valid JSON"},
      {"trailing garbage", "{} {}", "application/json", 400, "not valid JSON"},
      {"array", "[1, 2]", "application/json", 400, "must be a JSON object"},
      {"string", "\"text\"", "application/json", 400, "must be a JSON object"},
      {"null", "null", "application/json", 400, "must be a JSON object"},
      {"empty", "", "application/json", 400, "needs a JSON object"},
      {"blank", "  \r\n", "application/json", 400, "needs a JSON object"},
      {"invalid UTF-8", "{\"name\": \"\xff\xfe\"}", "application/json", 400, "not valid JSON"},
      {"deep array", deep, "application/json", 400, "nested too deeply"},
      {"deep inside object", deep_in_object, "application/json", 400, "nested too deeply"},
      {"text", "{}", "text/plain", 415, "Content-Type: application/json"},
      {"form", "a=1", "application/x-www-form-urlencoded", 415, "Content-Type: application/json"},
      {"no type", "{}", "", 415, "Content-Type: application/json"},
      {"latin-1", "{}", "application/json; charset=iso-8859-1", 415, "Content-Type: application/json"},
      {"json look-alike", "{}", "application/jsonp", 415, "Content-Type: application/json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto response = post("/api/v1/echo", c.body, c.content_type);
    EXPECT_EQ(response.status, c.status);
    const Json body = response.json();
    EXPECT_EQ(body["code"], c.status == 415 ? "UNSUPPORTED_MEDIA_TYPE" : "BAD_REQUEST");
    EXPECT_NE(body["detail"].get<std::string>().find(c.detail), std::string::npos) << body["detail"];
  }

  // The media type and charset are compared without regard to case, and the charset may be quoted
  // or follow the semicolon without a space.
  for (const std::string type : {"application/json", "Application/JSON; charset=UTF-8", "application/json;charset=\"utf-8\""}) {
    SCOPED_TRACE(type);
    // Quotes and SQL in a value are plain text and must come back unchanged, as must the nested
    // null.
    const auto accepted = post("/api/v1/echo", R"({"name":"O'Brien \"; DROP TABLE x; --","n":[1,{"m":null}]})", type);
    EXPECT_EQ(accepted.status, 200);
    EXPECT_EQ(accepted.json(), Json::parse(R"({"name":"O'Brien \"; DROP TABLE x; --","n":[1,{"m":null}]})"));
  }
}

// Many JSON parsers silently keep just one value of a repeated key, so a client would not learn
// that the other was dropped. The refusal has to work at any depth, and its detail gives the bare
// key, `qty`, not the path to it.
TEST_F(ConventionsTest, ADuplicateKeyIsRefusedWhereverItStands) {
  struct Case {
    std::string body;
    std::string detail;
  };
  const Case cases[] = {
      {R"({"name":"a","name":"b"})", "Duplicate field name"},
      {R"({"items":[{"qty":"1","qty":"2"}]})", "Duplicate field qty"},
      {R"({"a":{"b":{"c":1,"c":1}}})", "Duplicate field c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    const auto response = post("/api/v1/echo", c.body, "application/json");
    EXPECT_EQ(response.status, 400);
    EXPECT_EQ(response.json()["detail"], c.detail);
  }
  // The same key in sibling objects is no duplicate.
  const std::string siblings = R"({"items":[{"qty":"1"},{"qty":"2"}],"qty":"3"})";
  // `qty` occurs three times here, but each time in a different object.
  const auto accepted = post("/api/v1/echo", siblings, "application/json");
  EXPECT_EQ(accepted.status, 200);
  EXPECT_EQ(accepted.json(), Json::parse(siblings));
}

TEST_F(ConventionsTest, ControlCharactersInTextAreRefusedCentrally) {
  struct Case {
    std::string body;
    Json errors;
  };
  // The raw literals send the JSON escape, not the byte itself, so the body is valid JSON and the
  // character appears only once it is decoded. That makes it a 422 tied to a field, not a 400. The
  // rows cover characters below U+0020, U+007F and the range after it, and the last one expects
  // both bad fields to be reported together, by path.
  const Case cases[] = {
      {R"({"name":"a\u0000b"})", {{"name", "Contains a character that is not allowed"}}},
      {R"({"name":"bell\u0007"})", {{"name", "Contains a character that is not allowed"}}},
      {R"({"name":"del\u007f"})", {{"name", "Contains a character that is not allowed"}}},
      {R"({"name":"c1\u0085"})", {{"name", "Contains a character that is not allowed"}}},
      {R"({"items":[{"batchNo":"ok"},{"batchNo":"x\u001by"}],"address":{"line1":"\u0000"}})",
       {{"items[1].batchNo", "Contains a character that is not allowed"},
        {"address.line1", "Contains a character that is not allowed"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    const auto response = post("/api/v1/echo", c.body, "application/json");
    EXPECT_EQ(response.status, 422);
    EXPECT_EQ(response.json()["errors"], c.errors);
  }
  // In a key the same character makes the whole request bad: 400, without a field error to go with
  // it.
  EXPECT_EQ(post("/api/v1/echo", R"({"a\u0000":"x"})", "application/json").status, 400) << "in a key";

  // Line breaks and tabs belong in addresses and notes; other scripts are text like any.
  const std::string plain = R"({"notes":"line one\r\nline\ttwo","name":"कुमार — Ærø"})";
  const auto accepted = post("/api/v1/echo", plain, "application/json");
  EXPECT_EQ(accepted.status, 200);
  EXPECT_EQ(accepted.json(), Json::parse(plain));

  // URLs are held to a stricter rule than bodies: an encoded carriage return is refused here
  // although notes may contain one. The rest are null characters or broken UTF-8: `%D0b` and `%C3`
  // lack a continuation byte, `%FF` cannot occur in UTF-8, and `%ED%A0%80` encodes a surrogate.
  // The check covers path, parameter names and values, and it must give 400, not 404, even for the
  // two paths that `add_convention_routes` does not add.
  for (const std::string target : {"/api/v1/notifications/unread-count?q=%00", "/api/v1/notifications/unread-count?q=a%0Db",
                                   "/api/v1/notifications/unread-count?a%00=1", "/api/v1/notifications/x%00y",
                                   "/api/v1/purchase-orders/%D0b/approve", "/api/v1/notifications/unread-count?q=%FF",
                                   "/api/v1/notifications/unread-count?%C3=1", "/api/v1/products/%ED%A0%80"}) {
    SCOPED_TRACE(target);
    const auto refused = service_.get(target);
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.json()["code"], "BAD_REQUEST");
  }
  EXPECT_EQ(service_.get("/api/v1/notifications/unread-count?q=a%20b").status, 200);
  // `%E0%A4%95` is a complete three-byte sequence, U+0915, so it passes where the cut-off ones
  // above fail.
  EXPECT_EQ(service_.get("/api/v1/notifications/unread-count?q=%E0%A4%95").status, 200) << "other scripts";
}

// Leaving the body out needs no content type either, and the handler still gets an object.
// Optional does not mean unchecked: a body that is present must be an object, so `[]` is 400.
TEST_F(ConventionsTest, AnOptionalBodyMayBeLeftOut) {
  const auto without = post("/api/v1/logout", "", "");
  EXPECT_EQ(without.status, 200);
  EXPECT_EQ(without.json(), Json::object());
  EXPECT_EQ(post("/api/v1/logout", "[]", "application/json").status, 400);
}

// A version that is a valid number but differs from the stored one, older or newer, is a conflict.
// One that is missing, a string, a fraction or negative is a field error instead, because there is
// nothing meaningful to compare.
TEST_F(ConventionsTest, UpdatesCarryTheVersionTheyRead) {
  struct Case {
    std::string body;
    int status;
    std::string code;
  };
  const Case cases[] = {
      {R"({"version": 3, "name": "x"})", 200, ""},
      {R"({"version": 2})", 409, "STALE_VERSION"},
      {R"({"version": 4})", 409, "STALE_VERSION"},
      {R"({"name": "x"})", 422, "VALIDATION"},
      {R"({"version": "3"})", 422, "VALIDATION"},
      {R"({"version": 3.5})", 422, "VALIDATION"},
      {R"({"version": -1})", 422, "VALIDATION"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    const auto response = service_.send(json_call("PUT", "/api/v1/records/r-1", c.body));
    EXPECT_EQ(response.status, c.status);
    const Json body = response.json();
    // Success has no error code, so its row leaves `code` empty and skips the checks below.
    if (c.status == 200) {
      EXPECT_EQ(body, Json({{"id", "r-1"}, {"version", 4}}));
      continue;
    }
    EXPECT_EQ(body["code"], c.code);
    if (c.status == 422) {
      EXPECT_TRUE(body["errors"].contains("version")) << response.body;
    }
  }
}

// The last four bodies show that the value is matched by exact case and that a wrong type, an
// unknown word and a missing field share one message, which lists the choices.
TEST_F(ConventionsTest, StatusChangesGoThroughPatchOnStatus) {
  const auto changed = service_.send(json_call("PATCH", "/api/v1/records/r-1/status", R"({"status":"INACTIVE"})"));
  EXPECT_EQ(changed.status, 200);
  EXPECT_EQ(changed.json()["status"], "INACTIVE");

  for (const std::string body : {R"({"status":"inactive"})", R"({"status":"DELETED"})", R"({"status":1})", "{}"}) {
    SCOPED_TRACE(body);
    const auto refused = service_.send(json_call("PATCH", "/api/v1/records/r-1/status", body));
    EXPECT_EQ(refused.status, 422);
    EXPECT_EQ(refused.json()["errors"]["status"], "Choose one of ACTIVE, INACTIVE.");
  }
}

TEST_F(ConventionsTest, EveryRouteChecksWhoIsCalling) {
  struct Case {
    std::string method;
    std::string target;
    std::string authorization;  // the whole header; empty for none
    int status;
    std::string detail;
  };
  // "Sign in to continue." is for requests without a usable bearer token: no header, no token,
  // another scheme, or something after the token. A well-formed but unknown token reads as an
  // ended session. A verifier failure is 500, not 401, so a client is not told to sign in again
  // over a server fault. The scheme name may be in lower case.
  const Case cases[] = {
      {"GET", "/api/v1/me", "", 401, "Sign in to continue."},
      {"GET", "/api/v1/me", "Bearer", 401, "Sign in to continue."},
      {"GET", "/api/v1/me", "Basic dXNlcjpwYXNz", 401, "Sign in to continue."},
      {"GET", "/api/v1/me", "Bearer token-clerk extra", 401, "Sign in to continue."},
      {"GET", "/api/v1/me", "Bearer forged", 401, "Your session has ended. Sign in again."},
      {"GET", "/api/v1/me", "Bearer token-failing", 500,
       "Something went wrong on the server. Quote the reference when you contact support."},
      {"GET", "/api/v1/me", "bearer token-keeper", 200, ""},
      {"GET", "/api/v1/invoices", "", 401, "Sign in to continue."},
      {"GET", "/api/v1/invoices", "Bearer token-keeper", 403, "You do not have permission to do this."},
      {"GET", "/api/v1/invoices", "Bearer token-clerk", 200, ""},
      {"POST", "/api/v1/invoices/7/cancel", "Bearer token-clerk", 403, "You do not have permission to do this."},
      {"POST", "/api/v1/invoices/7/cancel", "Bearer token-owner", 200, ""},
      {"GET", "/api/v1/stock", "Bearer token-keeper", 200, ""},
      {"GET", "/api/v1/stock", "Bearer token-clerk", 200, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.target + " [" + c.authorization + "]");
    // The POST route needs a JSON object, so `{}` keeps the body from deciding the outcome; only
    // access does.
    Call call = json_call(c.method, c.target, c.method == "POST" ? "{}" : "");
    if (!c.authorization.empty()) call.headers.emplace_back("Authorization", c.authorization);
    const auto response = service_.send(call);
    EXPECT_EQ(response.status, c.status);
    if (c.status != 200) {
      EXPECT_EQ(response.json()["detail"], c.detail);
      continue;
    }
    EXPECT_EQ(response.json()["tenant"], "acme");
  }
}

TEST_F(ConventionsTest, PermissionsAreCheckedBeforeTheBodyIsRead) {
  // Someone without access learns nothing about what the route would accept.
  EXPECT_EQ(service_.send(json_call("POST", "/api/v1/invoices/7/cancel", "not json", "token-clerk")).status, 403);
  EXPECT_EQ(service_.send(json_call("POST", "/api/v1/invoices/7/cancel", "not json")).status, 401);
  // With both permissions the same body now gives 400. This proves that the body really is bad and
  // that the two answers above came from earlier checks: first who is calling, then what they may
  // do, then the body.
  EXPECT_EQ(service_.send(json_call("POST", "/api/v1/invoices/7/cancel", "not json", "token-owner")).status, 400);
}

TEST_F(ConventionsTest, LiteralSegmentsBeatParameters) {
  // Both routes match this path; had the parameter won, the answer would be `{"id":
  // "unread-count"}`.
  EXPECT_EQ(service_.get("/api/v1/notifications/unread-count").json(), Json({{"count", 2}}));
  EXPECT_EQ(service_.get("/api/v1/notifications/n-9").json(), Json({{"id", "n-9"}}));
  // A parameter needs a non-empty segment, and it takes exactly one, so neither the trailing slash
  // nor the extra segment finds a route.
  EXPECT_EQ(service_.get("/api/v1/notifications/").status, 404);
  EXPECT_EQ(service_.get("/api/v1/notifications/n-9/extra").status, 404);
}

// ---- Paged lists

const http::SortWhitelist kProductSort({{"name", "lower(p.name)"}, {"code", "p.code"}, {"mrp", "p.mrp_paise"}},
                                       "name", http::SortDirection::Ascending, "p.id ASC");

using Parameters = std::vector<std::pair<std::string, std::string>>;

// Builds the request by hand, so the paging tests run without a service. Values go in as already
// decoded text.
http::Request query(const Parameters& parameters) {
  http::Request request;
  request.method = "GET";
  request.path = "/api/v1/products";
  for (const auto& [name, value] : parameters) request.query.emplace(name, value);
  return request;
}

TEST(PagingTest, ParametersAreReadWithDefaults) {
  struct Case {
    Parameters parameters;
    std::int64_t page;
    int size;
    std::string order_by;
    std::int64_t offset;
    std::string q;
  };
  // Pages count from 0, so the offset is page times size: page 2 of 50 skips 100 rows, page 3 of
  // 200 skips 600. An empty `sort` falls back to the default, and a missing direction means
  // ascending. `p.id ASC` ends each ordering, so rows with equal names or prices keep a fixed
  // order and do not move between pages. Search text is trimmed.
  const Case cases[] = {
      {{}, 0, 20, "ORDER BY lower(p.name) ASC, p.id ASC", 0, ""},
      {{{"page", "2"}, {"size", "50"}}, 2, 50, "ORDER BY lower(p.name) ASC, p.id ASC", 100, ""},
      {{{"sort", "mrp,desc"}}, 0, 20, "ORDER BY p.mrp_paise DESC, p.id ASC", 0, ""},
      {{{"sort", "code,ASC"}}, 0, 20, "ORDER BY p.code ASC, p.id ASC", 0, ""},
      {{{"sort", "code"}}, 0, 20, "ORDER BY p.code ASC, p.id ASC", 0, ""},
      {{{"sort", ""}}, 0, 20, "ORDER BY lower(p.name) ASC, p.id ASC", 0, ""},
      {{{"size", "200"}, {"page", "3"}}, 3, 200, "ORDER BY lower(p.name) ASC, p.id ASC", 600, ""},
      {{{"q", "  para 500  "}}, 0, 20, "ORDER BY lower(p.name) ASC, p.id ASC", 0, "para 500"},
  };
  for (const auto& c : cases) {
    const auto parsed = http::parse_page_request(query(c.parameters), kProductSort);
    // Asserted rather than expected, because the lines below dereference the result.
    ASSERT_TRUE(parsed.ok()) << parsed.error().detail;
    EXPECT_EQ(parsed->page, c.page);
    EXPECT_EQ(parsed->size, c.size);
    EXPECT_EQ(parsed->q, c.q);
    const db::Sql statement = http::page_statement("SELECT p.id FROM products p", *parsed, kProductSort);
    // Limit and offset are bound parameters. Column names cannot be bound in SQL, so the ORDER BY
    // text comes from the whitelist's own expressions and not from the request.
    EXPECT_EQ(statement.text(), "SELECT p.id FROM products p " + c.order_by + " LIMIT :limit OFFSET :offset");
    const auto sql = http::to_sql_page(*parsed);
    EXPECT_EQ(sql.limit, c.size);
    EXPECT_EQ(sql.offset, c.offset);
  }
}

TEST(PagingTest, BadParametersAreRefusedWithTheirName) {
  struct Case {
    Parameters parameters;
    std::string detail;
  };
  // Numbers are read strictly: 99999999999999999999 is beyond the 64-bit range and is refused
  // rather than wrapped, and `" 5"` is not trimmed the way `q` is. Sort names must be whitelist
  // keys, so even `p.name`, a real column in the query, is refused. The text before the comma is
  // quoted back in the message; a bad direction has its own.
  const Case cases[] = {
      {{{"page", "-1"}}, "page must be a whole number from 0."},
      {{{"page", "1.5"}}, "page must be a whole number from 0."},
      {{{"page", "x"}}, "page must be a whole number from 0."},
      {{{"page", ""}}, "page must be a whole number from 0."},
      {{{"page", "99999999999999999999"}}, "page must be a whole number from 0."},
      {{{"size", "0"}}, "size must be a whole number from 1 to 200."},
      {{{"size", "201"}}, "size must be a whole number from 1 to 200."},
      {{{"size", " 5"}}, "size must be a whole number from 1 to 200."},
      {{{"sort", "password,asc"}}, "This list cannot be sorted by \"password\"."},
      {{{"sort", "p.name,asc"}}, "This list cannot be sorted by \"p.name\"."},
      {{{"sort", "name; DROP TABLE products,asc"}}, "This list cannot be sorted by \"name; DROP TABLE products\"."},
      {{{"sort", "name,sideways"}}, "The sort direction must be asc or desc."},
      {{{"sort", "name,asc;--"}}, "The sort direction must be asc or desc."},
      {{{"q", std::string(201, 'a')}}, "The search text is too long (at most 200 characters)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.detail);
    const auto parsed = http::parse_page_request(query(c.parameters), kProductSort);
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error().code, http::ErrorCode::BadRequest);
    EXPECT_EQ(parsed.error().detail, c.detail);
  }
}

// The page count is the total divided by the size, rounded up: with size 10, 12 items make 2
// pages, 10 make 1, 11 make 2 and none make 0. It depends on the total alone, so the requested
// page may lie past the end, as page 1 does for 0 and 10 items.
TEST(PagingTest, TheEnvelopeCountsPages) {
  const auto request = http::parse_page_request(query({{"page", "1"}, {"size", "10"}}), kProductSort);
  ASSERT_TRUE(request.ok());
  EXPECT_EQ(http::page_envelope(Json::array({1, 2}), *request, 12),
            Json({{"items", {1, 2}}, {"page", 1}, {"totalPages", 2}, {"totalItems", 12}}));
  EXPECT_EQ(http::page_envelope(Json::array(), *request, 0)["totalPages"], 0);
  EXPECT_EQ(http::page_envelope(Json::array(), *request, 10)["totalPages"], 1);
  EXPECT_EQ(http::page_envelope(Json::array(), *request, 11)["totalPages"], 2);
}

}  // namespace
}  // namespace cvl::service::testing
