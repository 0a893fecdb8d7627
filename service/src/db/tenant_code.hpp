// A tenant's organisation code, checked once: 3 to 40 characters, a lower-case letter or digit
// followed by lower-case letters, digits or hyphens. Only a TenantCode ever becomes part of a file
// path or a database or role name, so nothing else can reach the file system or the server's
// catalogue through a code.
#pragma once

#include <string>
#include <string_view>

#include "cvl/result.hpp"

namespace cvl::service::db {

// Codes no new workspace may take: names the service uses for its own storage (the control
// database, the tenants folder), PostgreSQL's own databases and roles, names that read as the
// service or its maker, and Windows device names, which cannot be file names there whatever
// their extension.
bool is_reserved_tenant_code(std::string_view code);

class TenantCode {
 public:
  // The code exactly as given; callers trim and lower-case input first, as the forms do.
  static Result<TenantCode> parse(std::string_view text);

  const std::string& str() const { return code_; }

  friend bool operator==(const TenantCode&, const TenantCode&) = default;

 private:
  explicit TenantCode(std::string code) : code_(std::move(code)) {}

  std::string code_;
};

}  // namespace cvl::service::db
