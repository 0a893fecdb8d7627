// Request bodies and path segments against every route that takes a body, through the real
// route table (router, permissions, JSON reading, validation, handlers) over a real SQLite tenant,
// signed in as its owner. Whatever arrives, the answer is never a 5xx: an input that reaches a
// handler's unchecked corner shows up here as a crash or an "unhandled exception".
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "api/api_routes.hpp"
#include "auth/password.hpp"
#include "auth/sessions.hpp"
#include "auth/tokens.hpp"
#include "db/ids.hpp"
#include "db/secret_box.hpp"
#include "db/tenant_store.hpp"
#include "domain/clock.hpp"
#include "http/dispatcher.hpp"
#include "http/idempotency.hpp"
#include "tenancy/initial_data.hpp"

using namespace cvl::service;
namespace fs = std::filesystem;

namespace {

// Turns each fuzz input into one HTTP request and hands it to the dispatcher in-process, with no
// socket. The first input builds the harness: a store in a temporary folder, one tenant, the
// routes and a signed-in owner's token. After that, two bytes pick the route and the rest becomes
// a path segment and a body, either raw or generated by JsonMaker. The harness lives as long as
// the process, so rows written by one input are still there for the next, and a failure may depend
// on earlier inputs.
constexpr std::string_view kPassword = "Fuzzing-Owner-1";

// Aborts instead of returning, so that a broken set-up cannot pass for a run that finds nothing.
[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "fuzz_api_bodies set-up: %s\n", what.c_str());
  std::abort();
}

// Member order matters: the router is given raw pointers to auth and idempotency, so it is
// declared after them and destroyed before them.
struct Harness {
  std::unique_ptr<db::TenantStore> store;
  std::unique_ptr<auth::TokenSigner> signer;
  std::unique_ptr<db::SodiumSecretBox> secrets;
  std::unique_ptr<auth::AuthService> auth;
  std::unique_ptr<http::MemoryIdempotencyStore> idempotency;
  std::unique_ptr<http::Router> router;
  std::unique_ptr<http::Dispatcher> dispatcher;
  std::vector<const http::Route*> body_routes;
  std::string token;
  std::uint64_t requests = 0;

  Harness() {
    // The process id keeps parallel fuzzing processes out of each other's folder; the removal
    // below clears what an earlier process with the same id left behind.
    const fs::path data = fs::temp_directory_path() / ("cvl-fuzz-api-" + std::to_string(::getpid()));
    fs::remove_all(data);
    auto opened = db::open_sqlite_store(db::SqliteStorage{data, {}});
    if (!opened) fail(opened.error().message);
    store = std::move(opened).value();
    const auto code = *db::TenantCode::parse("acme");
    // The list is built before the loop starts, so all three steps run, in this order, even if the
    // first fails; the loop then reports the first failure.
    for (const cvl::Status& step : {store->create_role(code), store->create_database(code), store->migrate(code)}) {
      if (!step) fail(step.error().message);
    }
    auto tenant = store->open(code);
    if (!tenant) fail(tenant.error().message);
    const std::string now = db::timestamp_utc(std::chrono::system_clock::now());
    if (!store->control().execute("INSERT INTO tenants (id, code, name, status, storage_backend, created_at, updated_at) "
                                  "VALUES (:id, 'acme', 'Acme Pharma', 'ACTIVE', 'sqlite', :now, :now)",
                                  {{"id", db::new_id()}, {"now", now}})) {
      fail("cannot register the tenant");
    }
    tenancy::InitialTenant initial{.legal_name = "Acme Pharma", .trade_name = "", .gstin = "27AAACA1234A1Z5",
                                   .state_code = "27", .state = "Maharashtra", .city = "Pune",
                                   .phone = "+91 20 1234 5678", .owner_full_name = "Owner",
                                   .owner_email = "owner@acme.example", .owner_username = "owner",
                                   .owner_password_hash = *auth::hash_password(std::string(kPassword))};
    const auto today = std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()));
    if (auto done = tenancy::initialize_tenant(**tenant, initial, today); !done) fail(done.error().message);

    signer = std::make_unique<auth::TokenSigner>(auth::TokenSigner::random_key());
    secrets = std::move(db::SodiumSecretBox::from_key(db::SodiumSecretBox::generate_key())).value();
    auth::AuthSettings settings;
    settings.limits.sign_in_per_address.burst = 0;
    settings.limits.sign_in_per_account.burst = 0;
    auth = std::make_unique<auth::AuthService>(*store, *signer, *secrets, settings);
    idempotency = std::make_unique<http::MemoryIdempotencyStore>();
    router = std::make_unique<http::Router>(http::RouterOptions{.verifier = auth.get(), .idempotency = idempotency.get()});
    auth->add_routes(*router);
    api::add_api_routes(*router, *store);
    dispatcher = std::make_unique<http::Dispatcher>(*router, std::nullopt, http::CorsPolicy({}), [](std::string_view) {});
    // Must follow both calls that add routes, since a route added later would not be in the list.
    // Every method except GET and DELETE counts as taking a body.
    for (const http::Route* route : router->routes()) {
      if (route->method != http::Method::Get && route->method != http::Method::Delete) body_routes.push_back(route);
    }

    // The token is still empty here, so this one request goes out without an Authorization header.
    // Its password is the constant that was hashed for the owner above.
    http::Request login = request("POST", "/api/v1/auth/login",
                                  R"({"tenantCode":"acme","username":"owner","password":")" + std::string(kPassword) +
                                      R"(","clientType":"WEB"})");
    const http::Response answer = dispatcher->handle(login);
    // Parsing without exceptions: a malformed answer becomes a discarded value, which is not an
    // object and so ends in fail().
    const auto json = http::Json::parse(answer.body, nullptr, false);
    if (answer.status != 200 || !json.is_object()) fail("sign-in answered " + std::to_string(answer.status));
    token = json.value("accessToken", "");
  }

  http::Request request(std::string method, std::string path, std::string body) {
    http::Request r;
    r.method = std::move(method);
    r.path = std::move(path);
    r.body = std::move(body);
    r.remote_address = "127.0.0.1";
    r.headers.emplace("Content-Type", "application/json");
    if (!token.empty()) r.headers.emplace("Authorization", "Bearer " + token);
    // The counter gives each request a key of its own, so that an input is not taken for a repeat
    // of an earlier one.
    r.headers.emplace("Idempotency-Key", "fuzz-" + std::to_string(++requests));
    return r;
  }
};

// Built on the first call and shared by all later inputs, as the set-up is far too slow to repeat
// for each.
Harness& harness() {
  static Harness instance;
  return instance;
}

// Field names the API reads; a generated body is an object of some of them, so that inputs get
// past the JSON parser into validation and the handlers.
constexpr std::string_view kKeys[] = {
    "name", "code", "status", "version", "items", "lines", "quantity", "amount", "rate", "mode", "notes", "reason",
    "productId", "customerId", "supplierId", "warehouseId", "batchId", "batchNo", "expiryDate", "mfgDate", "mrp",
    "invoiceDate", "invoiceType", "voucherDate", "voucherType", "accountId", "debit", "credit", "payments",
    "allocations", "discountPct", "freeQuantity", "unitsPerPack", "sellingPrice", "purchasePrice", "taxProfileId",
    "hsnCode", "gstin", "stateCode", "phone", "email", "fullName", "username", "password", "roleIds", "branchIds",
    "warehouseIds", "legalName", "creditLimit", "creditDays", "dueDate", "orderDate", "supplierInvoiceNo",
    "purchaseOrderId", "salesInvoiceId", "packingId", "unitCost", "effectiveFrom", "validTo", "isDefault",
    "customerName", "customerPhone", "referenceNo", "documentNo", "from", "to", "post", "type", "lines",
};

// Reads bytes as a small program that builds a JSON value: 0 text, 1 integer, 2 decimal text,
// 3 array, 4 object, 5 null, 6 boolean, 7 date-like text.
struct JsonMaker {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;

  // Yields 0 once the input is used up, so a value begun near the end can still be completed.
  std::uint8_t next() { return at < size ? data[at++] : 0; }
  std::string text(std::size_t most) {
    const std::size_t length = std::min<std::size_t>(next() % (most + 1), size - std::min(at, size));
    std::string out(reinterpret_cast<const char*>(data + at), length);
    at += length;
    return out;
  }
  http::Json value(int depth) {
    switch (next() % 8) {
      case 0: return text(24);
      case 1: {
        std::int64_t number = 0;
        for (int i = 0; i < 8; ++i) number = (number << 8) | next();
        // One more byte chooses between the full 64-bit number and a small one from -999 to 999;
        // the remainder keeps the sign.
        return (next() & 1) != 0 ? number : number % 1000;
      }
      // The whole part runs from -20 to 235 and the fraction from 0 to 255, so negative values and
      // up to three decimals both occur.
      case 2: return std::to_string(static_cast<int>(next()) - 20) + "." + std::to_string(next());
      case 3: {
        http::Json array = http::Json::array();
        // At most three elements: objects at depth 0 and 1, like the lines of an invoice, plain
        // values at depth 2, and none at depth 3, which ends the recursion.
        for (int n = next() % 4; n > 0 && depth < 3; --n) array.push_back(depth < 2 ? object(depth + 1) : value(depth + 1));
        return array;
      }
      case 4: return depth < 3 ? object(depth + 1) : http::Json::object();
      case 5: return nullptr;
      case 6: return (next() & 1) != 0;
      // Years 2010 to 2039, months 0 to 13 and days 0 to 32, without zero padding, so impossible
      // dates and forms like "2026-3-7" turn up too.
      default: return "20" + std::to_string(10 + next() % 30) + "-" + std::to_string(next() % 14) + "-" +
                      std::to_string(next() % 33);
    }
  }
  http::Json object(int depth) {
    http::Json object = http::Json::object();
    for (int n = next() % 8; n > 0 && at < size; --n) {
      // The right side of an assignment is evaluated first, so a value's bytes come before the
      // byte that picks its key. A key picked twice keeps the later value.
      object[std::string(kKeys[next() % std::size(kKeys)])] = value(depth);
    }
    return object;
  }
};

// The route's path with each {name} filled by `segment`.
std::string filled(const std::string& pattern, const std::string& segment) {
  std::string path = "/api/v1";
  for (std::size_t i = 0; i < pattern.size();) {
    if (pattern[i] == '{') {
      path += segment;
      // Each '{' in a pattern needs its '}': without one, npos + 1 wraps to 0 and the loop starts
      // over.
      i = pattern.find('}', i) + 1;
      continue;
    }
    path += pattern[i++];
  }
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Harness& h = harness();
  if (size < 2 || h.body_routes.empty()) return 0;
  // With 40 routes, bytes 1 and 4 give 260 % 40 = 20. Up to 256 routes, the second byte alone can
  // reach each of them, so the first byte's parity rules out no route.
  const http::Route& route = *h.body_routes[(data[0] * 256u + data[1]) % h.body_routes.size()];
  std::string rest(reinterpret_cast<const char*>(data + 2), size - 2);
  // Odd first bytes: the rest builds a JSON body; even ones: the rest is sent as it is.
  if ((data[0] & 1) != 0) {
    JsonMaker maker{data + 2, size - 2};
    // Generated text holds raw input bytes that may not be UTF-8; the default error handler would
    // throw on them, while this one substitutes a replacement character.
    rest = maker.object(0).dump(-1, ' ', false, http::Json::error_handler_t::replace);
  }
  // An optional first line is the path segment; the rest is the body.
  std::string segment = "00000000-0000-4000-8000-000000000000";
  // Only raw input can match: the compact dump escapes newlines inside strings, so a generated
  // body keeps the default segment. "ab", a newline and "{}" give segment "ab" and body "{}".
  if (const auto newline = rest.find('\n'); newline != std::string::npos && newline < 80) {
    segment = rest.substr(0, newline);
    rest.erase(0, newline + 1);
    // An empty segment or one with a slash would change the number of path parts and miss the
    // chosen route.
    if (segment.empty() || segment.find('/') != std::string::npos) segment = "x";
  }
  http::Request request = h.request(std::string(http::method_name(route.method)), filled(route.path, segment), rest);
  const http::Response answer = h.dispatcher->handle(request);
  if (std::getenv("CVL_FUZZ_VERBOSE") != nullptr) {
    std::fprintf(stderr, "%s %s -> %d %.200s\n", request.method.c_str(), request.path.c_str(), answer.status,
                 answer.body.c_str());
  }
  if (answer.status >= 500) {
    std::fprintf(stderr, "%s %s answered %d: %s\n", request.method.c_str(), request.path.c_str(), answer.status,
                 answer.body.c_str());
    // The abort makes the fuzzer keep this input as a crash; the request and answer are printed
    // first because the process ends here.
    std::abort();
  }
  return 0;
}
