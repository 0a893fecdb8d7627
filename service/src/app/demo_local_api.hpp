// The API's own routes called in-process as a workspace's owner, for loading the demo
// workspace: the same router, access checks, body parsing, Idempotency-Key handling and handlers
// a request over the network meets, without a socket or a token leaving the process.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/tenant_store.hpp"
#include "http/message.hpp"
#include "http/principal.hpp"
#include "http/router.hpp"
#include "cvl/result.hpp"

namespace cvl::service::app {

// An answer the API refused (4xx), kept apart from failures so that a loader can pass over a
// refused document (a blocked customer, short stock) and still stop on a broken one.
struct LocalAnswer {
  int status = 0;
  http::Json body;
  bool refused() const { return status >= 400 && status < 500; }
};

class LocalApi {
 public:
  LocalApi(db::TenantStore& store, http::Principal owner);
  ~LocalApi();
  LocalApi(const LocalApi&) = delete;
  LocalApi& operator=(const LocalApi&) = delete;

  // Any answer below 300 as its JSON; anything else as an error naming the call.
  cvl::Result<http::Json> call(http::Method method, const std::string& path, const http::Json* body = nullptr,
                               const std::map<std::string, std::string>& query = {},
                               const std::optional<std::string>& idempotency_key = std::nullopt) const;

  // As call, but a 4xx answer comes back as a LocalAnswer instead of an error.
  cvl::Result<LocalAnswer> send(http::Method method, const std::string& path, const http::Json* body,
                                const std::optional<std::string>& idempotency_key,
                                const std::map<std::string, std::string>& query = {}) const;

  cvl::Result<http::Json> post(const std::string& path, const http::Json& body) const {
    return call(http::Method::Post, path, &body);
  }

  // Every row of a paged list.
  cvl::Result<std::vector<http::Json>> list_all(const std::string& path) const;

  const http::Principal& owner() const { return owner_; }

 private:
  class Verifier;
  http::Principal owner_;
  std::unique_ptr<Verifier> verifier_;
  std::unique_ptr<http::IdempotencyStore> idempotency_;
  std::unique_ptr<http::Router> router_;
};

// The workspace's owner with the permissions the owner's roles give.
cvl::Result<http::Principal> workspace_owner(db::TenantStore& store, std::string_view tenant_code);

// The text member `key` of an object, or "".
std::string text_of(const http::Json& object, const char* key);

// A decimal amount ("118.50", 118.5 as text) in paise; 0 when it is not one.
std::int64_t paise_of(const http::Json& amount);

}  // namespace cvl::service::app
