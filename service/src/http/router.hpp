// The API's routes under /api/v1. Each route declares who may call it; the router checks that
// (401 without a valid token, 403 without the permission), reads the JSON body, applies the
// Idempotency-Key rule to creates, and only then runs the handler.
#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/error.hpp"
#include "http/idempotency.hpp"
#include "http/message.hpp"
#include "http/principal.hpp"

namespace cvl::service::http {

inline constexpr std::string_view kApiPrefix = "/api/v1";

// What one request carries through the router into its handler.
// The Idempotency-Key of a HeldByDocument create, with the hash of its request.
struct DocumentKey {
  std::string key;
  std::string request_hash;
};

struct Context {
  std::string reference;                 // the request's support reference (error bodies, log)
  std::optional<Principal> principal;    // set for every route that is not public
  std::string log_note;                  // extra text for the request's log line; never sent
  std::optional<DocumentKey> document_key;  // set on HeldByDocument routes when a key was sent

  // The signed-in caller; only for routes that are not public.
  const Principal& user() const { return *principal; }
};

using Handler = std::function<Result<Response>(const Request&, Context&)>;

// Who may call a route. There is no default: every route says it.
class Access {
 public:
  static Access public_route();                                            // no token needed
  static Access signed_in();                                               // any valid token
  static Access all_of(std::initializer_list<std::string_view> codes);     // every code
  static Access any_of(std::initializer_list<std::string_view> codes);     // at least one

  bool is_public() const { return kind_ == Kind::Public; }
  bool allows(const Principal& principal) const;
  // The permission codes named; none for public and signed-in routes.
  const std::vector<std::string>& codes() const { return codes_; }

 private:
  enum class Kind { Public, SignedIn, AllOf, AnyOf };
  Access(Kind kind, std::vector<std::string> codes) : kind_(kind), codes_(std::move(codes)) {}

  Kind kind_;
  std::vector<std::string> codes_;
};

enum class Method { Get, Post, Put, Patch, Delete };

enum class Body {
  ByMethod,            // JsonObject for POST, PUT and PATCH; None otherwise
  None,                // any body is ignored
  JsonObject,          // a JSON object is required
  OptionalJsonObject,  // a JSON object, or no body at all ({})
  JsonArray,           // a JSON array is required (a list of entries)
};

enum class IdempotencyKeys {
  Honoured,  // POST only: the Idempotency-Key rule applies when the header is sent
  Ignored,   // for answers that must never be stored, such as those holding tokens
  // POST only, for creates of business documents: the handler stores the key with the document,
  // in the document's own transaction (see api/document_keys.hpp), so a crash between the commit
  // and the answer can never book the document twice. Concurrent and recent repeats are
  // coordinated in memory, which spares each create two commits of its own.
  HeldByDocument,
};


struct Route {
  Method method;
  std::string path;  // below /api/v1, with {name} for a whole segment: "/products/{id}/status"
  Access access;
  Handler handler;
  Body body = Body::ByMethod;
  IdempotencyKeys idempotency = IdempotencyKeys::Honoured;
};

struct RouterOptions {
  const TokenVerifier* verifier = nullptr;      // none: every route that is not public answers 401
  IdempotencyStore* idempotency = nullptr;      // none: Idempotency-Key is ignored
  std::chrono::milliseconds idempotency_wait{30'000};
  std::optional<RequestHashKey> request_hash_key{};  // see request_hash()
};

class Router {
 public:
  explicit Router(RouterOptions options)
      : options_(options), document_keys_(std::make_shared<MemoryIdempotencyStore>(kDocumentAnswerRetention)) {}

  // How long a document create's answer is replayed from memory. Later repeats are answered by the
  // document, which holds its key, so this only spares a look-up for a retry within seconds; each
  // answer kept costs its body in memory, so at hundreds of postings a second ten minutes' worth
  // would hold gigabytes.
  static constexpr std::chrono::seconds kDocumentAnswerRetention{30};

  // Routes may be added in any order: at each segment a literal beats a {name}.
  void add(Route route);

  // Answers a request whose path starts with /api/v1. Unknown paths → 404, a known path with
  // another method → 405 with Allow. HEAD is answered as GET.
  Result<Response> dispatch(Request& request, Context& context) const;

  // Every route added, in the order added.
  std::vector<const Route*> routes() const;

 private:
  struct Compiled {
    Route route;
    std::vector<std::string> segments;
  };

  const Compiled* match(std::string_view method, std::string_view path, Request& request,
                        std::string& allowed) const;
  Status authorise(const Route& route, const Request& request, Context& context) const;
  Result<Response> run(const Route& route, const Request& request, Context& context) const;

  RouterOptions options_;
  // Coordinates repeats of HeldByDocument creates; the documents themselves hold their keys.
  std::shared_ptr<MemoryIdempotencyStore> document_keys_;
  std::vector<Compiled> routes_;
};

std::string_view method_name(Method method);

// Runs `run`, turning anything it throws (a programming error) into an Internal error.
template <class Run>
Result<Response> guarded(Run&& run) {
  try {
    return run();
  } catch (const std::exception& thrown) {
    return ApiError::internal(std::string("unhandled exception: ") + thrown.what());
  } catch (...) {
    return ApiError::internal("unhandled exception");
  }
}

}  // namespace cvl::service::http
