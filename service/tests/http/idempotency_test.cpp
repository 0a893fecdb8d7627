// Idempotency-Key on creates, through the real server: replay, reuse with another request,
// two at once, failures inside the service, and who a key belongs to.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "support/test_service.hpp"

namespace cvl::service::testing {
namespace {

using http::Json;
using namespace std::chrono_literals;

// Counts the runs of its handlers. A body with "slowMs" makes the run take that long; "fail":
// "internal" makes the first such run fail inside the service (500), "validation" every run 422.
class Orders {
 public:
  // The three routes share create() and its counter, so runs() adds up the runs over all paths.
  // The handlers capture this, so the Orders object must outlive the router that holds them.
  void add_routes(http::Router& router) {
    router.add({.method = http::Method::Post, .path = "/orders", .access = http::Access::signed_in(),
                .handler = [this](const http::Request& request, http::Context&) { return create(request); }});
    router.add({.method = http::Method::Post, .path = "/orders/{id}/copies", .access = http::Access::signed_in(),
                .handler = [this](const http::Request& request, http::Context&) { return create(request); }});
    // This route is public and opts out of idempotency keys, so a key sent here is ignored and a
    // repeat runs again.
    router.add({.method = http::Method::Post, .path = "/login", .access = http::Access::public_route(),
                .handler = [this](const http::Request& request, http::Context&) { return create(request); },
                .idempotency = http::IdempotencyKeys::Ignored});
  }

  int runs() const { return runs_; }
  bool running() const { return running_; }

 private:
  // A run is counted before anything can fail, so runs() includes runs that end in 422 or 500. The
  // number in a 201 tells which run produced it: a replay shows the old number, a new run a higher
  // one.
  http::Result<http::Response> create(const http::Request& request) {
    const int number = ++runs_;
    // The flag is up only during the sleep. A test that polls running() therefore needs a body
    // with a slowMs long enough for the poll to see it.
    running_ = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(request.json.value("slowMs", 0)));
    running_ = false;
    const std::string fail = request.json.value("fail", "");
    // The exchange is reached only for "internal". The first such run reads false and fails; later
    // ones read true and fall through to the 201 below, so the same body can fail once and then
    // succeed.
    if (fail == "internal" && !failed_once_.exchange(true)) return http::ApiError::internal("deadlock detected");
    if (fail == "validation") return http::ApiError::validation({{"name", "Enter a name."}});
    return http::Response::json(201, {{"number", number}, {"name", request.json.value("name", "")}});
  }

  // These are atomic because handlers run on the server's side while the test's own thread polls
  // and reads them.
  std::atomic<int> runs_{0};
  std::atomic<bool> running_{false};
  std::atomic<bool> failed_once_{false};
};

class IdempotencyTest : public ::testing::Test {
 protected:
  // The callers differ in one part at a time: token-b is another user in the same tenant,
  // token-other-tenant the same user id in another tenant.
  void SetUp() override {
    service_.verifier().add("token-a", {"u-1", "acme", {}});
    service_.verifier().add("token-b", {"u-2", "acme", {}});
    service_.verifier().add("token-other-tenant", {"u-1", "zenith", {}});
  }

  RawResponse create(const std::string& body, const std::string& key, const std::string& token = "token-a",
                     const std::string& path = "/api/v1/orders") {
    return service_.send(json_call("POST", path, body, token, key));
  }

  // Must stay declared before service_: members are destroyed in reverse order, so the handlers'
  // pointer to it stays valid until the service is gone.
  Orders orders_;
  TestService service_{[this](http::Router& router) { orders_.add_routes(router); }};
};

TEST_F(IdempotencyTest, ARepeatReplaysTheFirstAnswer) {
  const auto first = create(R"({"name":"Asha Medicals"})", "k-1");
  const auto again = create(R"({"name":"Asha Medicals"})", "k-1");
  EXPECT_EQ(first.status, 201);
  EXPECT_EQ(again.status, 201);
  // The body holds the run's number, so equal bodies mean that the stored answer came back and not
  // a fresh one.
  EXPECT_EQ(again.body, first.body);
  EXPECT_EQ(again.header("Content-Type"), "application/json");
  EXPECT_FALSE(first.has_header("Idempotent-Replayed"));
  EXPECT_EQ(again.header("Idempotent-Replayed"), "true");
  EXPECT_EQ(orders_.runs(), 1);

  // Without a key, or on a route that must never store its answer, every request runs.
  create(R"({"name":"Asha Medicals"})", "");
  create(R"({"name":"Asha Medicals"})", "");
  create("{}", "k-login", "", "/api/v1/login");
  create("{}", "k-login", "", "/api/v1/login");
  // One run from the keyed pair, two without a key and two logins make 5.
  EXPECT_EQ(orders_.runs(), 5);
}

TEST_F(IdempotencyTest, AKeyUsedForAnotherRequestIsRefused) {
  ASSERT_EQ(create(R"({"name":"Asha Medicals"})", "k-2").status, 201);
  // Each pair changes one thing. The second differs from the stored body by a single space, so
  // requests are compared by their bytes and not by the JSON they mean; the third sends the same
  // body to another path.
  for (const auto& [body, path] : {std::pair{R"({"name":"Other"})", "/api/v1/orders"},
                                   std::pair{R"({"name": "Asha Medicals"})", "/api/v1/orders"},
                                   std::pair{R"({"name":"Asha Medicals"})", "/api/v1/orders/1/copies"}}) {
    SCOPED_TRACE(std::string(path) + " " + body);
    const auto reused = create(body, "k-2", "token-a", path);
    EXPECT_EQ(reused.status, 422);
    EXPECT_EQ(reused.json()["code"], "IDEMPOTENCY_KEY_REUSED");
  }
  // Only the first create ran: a refused reuse never reaches the handler.
  EXPECT_EQ(orders_.runs(), 1);
}

TEST_F(IdempotencyTest, KeysBelongToOneUserOfOneTenant) {
  const std::string body = R"({"name":"Asha Medicals"})";
  // Each caller's first use of k-3 starts a run of its own, numbered 1, 2 and 3. The last call
  // gets number 1 again, so the other callers' answers did not replace the one kept for token-a.
  EXPECT_EQ(create(body, "k-3", "token-a").json()["number"], 1);
  EXPECT_EQ(create(body, "k-3", "token-b").json()["number"], 2);
  EXPECT_EQ(create(body, "k-3", "token-other-tenant").json()["number"], 3);
  EXPECT_EQ(create(body, "k-3", "token-a").json()["number"], 1);
}

TEST_F(IdempotencyTest, OnlySuccessesAreKeptSoARefusedRequestCanBeCorrectedUnderItsKey) {
  // Refused, the same body is judged afresh, then a corrected body runs under the same key.
  EXPECT_EQ(create(R"({"fail":"validation"})", "k-4").status, 422);
  EXPECT_EQ(create(R"({"fail":"validation"})", "k-4").status, 422);
  const auto corrected = create(R"({"name":"Asha Medicals"})", "k-4");
  EXPECT_EQ(corrected.status, 201);
  EXPECT_FALSE(corrected.has_header("Idempotent-Replayed"));
  // Both refusals ran the handler, and the corrected body was the third run.
  EXPECT_EQ(orders_.runs(), 3);
  // Once it succeeded, the key is kept: a repeat replays, another body is refused.
  EXPECT_EQ(create(R"({"name":"Asha Medicals"})", "k-4").body, corrected.body);
  // The handler would answer this body with 422 as well, so the test looks at the code, and the
  // unchanged run count below confirms that the handler was not asked.
  EXPECT_EQ(create(R"({"fail":"validation"})", "k-4").json()["code"], "IDEMPOTENCY_KEY_REUSED");
  EXPECT_EQ(orders_.runs(), 3);

  // The first run fails with a 500; the retry runs again and its answer is the one kept.
  EXPECT_EQ(create(R"({"fail":"internal"})", "k-5").status, 500);
  // The body is identical to the failed one; it succeeds because Orders fails only the first
  // "internal" run.
  const auto retried = create(R"({"fail":"internal"})", "k-5");
  EXPECT_EQ(retried.status, 201);
  EXPECT_EQ(create(R"({"fail":"internal"})", "k-5").body, retried.body);
  // Three runs under k-4 and two under k-5; the last repeat was a replay.
  EXPECT_EQ(orders_.runs(), 5);
}

TEST_F(IdempotencyTest, TwoAtOnceRunOnceAndBothGetTheAnswer) {
  const std::string body = R"({"name":"Asha Medicals","slowMs":300})";
  // The async policy is needed: a deferred task would not start before get(), and the loop below
  // would wait forever for running().
  auto first = std::async(std::launch::async, [&] { return create(body, "k-6"); });
  while (!orders_.running()) std::this_thread::sleep_for(1ms);
  // Sent while the first run still sleeps, so no answer is stored yet and this request has to wait
  // for one.
  const auto second = create(body, "k-6");
  const auto first_answer = first.get();
  EXPECT_EQ(first_answer.status, 201);
  EXPECT_EQ(second.status, 201);
  EXPECT_EQ(second.body, first_answer.body);
  EXPECT_EQ(second.header("Idempotent-Replayed"), "true");
  EXPECT_EQ(orders_.runs(), 1);
}

TEST_F(IdempotencyTest, AWaitingRequestRunsItselfWhenTheFirstFailsInsideTheService) {
  const std::string body = R"({"fail":"internal","slowMs":300})";
  auto first = std::async(std::launch::async, [&] { return create(body, "k-7"); });
  while (!orders_.running()) std::this_thread::sleep_for(1ms);
  // The first run holds the key for 300 ms and then fails. Its 500 is not handed to the waiting
  // request, which makes the second run, and that one succeeds.
  const auto second = create(body, "k-7");
  EXPECT_EQ(first.get().status, 500);
  EXPECT_EQ(second.status, 201);
  EXPECT_EQ(orders_.runs(), 2);
}

TEST_F(IdempotencyTest, MalformedKeysAreRefused) {
  // The first key is one character over the limit, the second has a space inside and the third a
  // letter outside ASCII.
  for (const std::string& key : {std::string(256, 'k'), std::string("two words"), std::string("caf\xc3\xa9")}) {
    SCOPED_TRACE(key);
    const auto response = create("{}", key);
    EXPECT_EQ(response.status, 400);
    EXPECT_EQ(response.json()["detail"], "Idempotency-Key must be 1 to 255 visible characters.");
  }
  EXPECT_EQ(create("{}", std::string(255, 'k')).status, 201);
  // Only the key of exactly 255 characters got through to the handler.
  EXPECT_EQ(orders_.runs(), 1);
}

// This test builds its own service because it needs a shorter wait than the fixture's. As in the
// fixture, orders is declared first so that it outlives the handlers.
TEST(IdempotencyWaitTest, AFirstRequestThatRunsTooLongLeavesTheSecondBusy) {
  Orders orders;
  TestService service([&orders](http::Router& router) { orders.add_routes(router); }, {.idempotency_wait = 100ms});
  service.verifier().add("token-a", {"u-1", "acme", {}});
  // The run takes 600 ms and the second request waits at most 100 ms, so it gives up long before
  // there is an answer to replay.
  const std::string body = R"({"slowMs":600})";
  auto first = std::async(std::launch::async,
                          [&] { return service.send(json_call("POST", "/api/v1/orders", body, "token-a", "k-8")); });
  while (!orders.running()) std::this_thread::sleep_for(1ms);
  const auto busy = service.send(json_call("POST", "/api/v1/orders", body, "token-a", "k-8"));
  EXPECT_EQ(busy.status, 409);
  EXPECT_EQ(busy.json()["code"], "CONFLICT");
  // The busy answer does not disturb the first request, which still finishes as the only run.
  EXPECT_EQ(first.get().status, 201);
  EXPECT_EQ(orders.runs(), 1);
}

}  // namespace
}  // namespace cvl::service::testing

namespace cvl::service::testing {
namespace {

// What is stored for a key is a keyed hash of the request: without the service's key a stored
// hash of a body holding a password cannot be tested against guesses.
TEST(RequestHashTest, DependsOnTheKeyAndOnEveryPartOfTheRequest) {
  const auto request = [](std::string method, std::string path, std::string body) {
    http::Request r;
    r.method = std::move(method);
    r.path = std::move(path);
    r.body = std::move(body);
    return r;
  };
  http::RequestHashKey one{};
  http::RequestHashKey two{};
  // The two keys now differ in one element only, which must be enough to change the hash.
  two[0] = 1;
  const auto base = request("POST", "/users", R"({"password":"Secret-1"})");
  const std::string hashed = http::request_hash(base, one);
  EXPECT_EQ(hashed, http::request_hash(base, one));
  EXPECT_EQ(hashed.size(), 64u);
  EXPECT_NE(hashed, http::request_hash(base, two));
  // Hashing without a key is possible too, and must not give the same result as hashing with one.
  EXPECT_NE(hashed, http::request_hash(base, std::nullopt));
  // Method, path and body are changed one at a time. The last case moves the "s" of "/users" to
  // the front of the body: path and body joined would read the same as in base, so the hash must
  // also depend on where one part ends and the next begins.
  for (const auto& other : {request("PUT", "/users", base.body), request("POST", "/roles", base.body),
                            request("POST", "/users", R"({"password":"Secret-2"})"),
                            request("POST", "/user", "s" + base.body)}) {
    EXPECT_NE(hashed, http::request_hash(other, one)) << other.method << " " << other.path << " " << other.body;
  }
}

}  // namespace
}  // namespace cvl::service::testing
