/*
 * Decides which texts may become a tenant code, in two separate checks. Parsing tests only length
 * and characters, while the reserved list is a question the caller asks on its own. A code such as
 * "admin" therefore parses, and refusing it for a new workspace is up to the caller.
 */
#include "db/tenant_code.hpp"

#include <algorithm>
#include <array>

namespace cvl::service::db {
namespace {

bool is_lower_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

constexpr std::array<std::string_view, 17> kReserved = {
    "control", "tenants", "tenant", "admin", "administrator", "root", "system", "api", "public", "www",
    "postgres", "template0", "template1", "corvandel", "nostrafin", "support", "localhost",
};

// CON, PRN, AUX, NUL, COM1-COM9 and LPT1-LPT9 (COM0 and LPT0 too, as newer Windows reserves them).
bool is_windows_device_name(std::string_view code) {
  if (code == "con" || code == "prn" || code == "aux" || code == "nul") return true;
  // The exact length matters: "com1" matches, while "com10" and "company" do not.
  return code.size() == 4 && (code.starts_with("com") || code.starts_with("lpt")) && code[3] >= '0' &&
         code[3] <= '9';
}

}  // namespace

// The comparison is exact, so the code must already be in lower case.
bool is_reserved_tenant_code(std::string_view code) {
  return is_windows_device_name(code) || std::find(kReserved.begin(), kReserved.end(), code) != kReserved.end();
}

Result<TenantCode> TenantCode::parse(std::string_view text) {
  const bool valid_length = text.size() >= 3 && text.size() <= 40;
  // The length is tested first because front() on an empty text is undefined.
  bool valid = valid_length && is_lower_alnum(text.front());
  for (std::size_t i = 1; valid && i < text.size(); ++i) {
    valid = is_lower_alnum(text[i]) || text[i] == '-';
  }
  if (!valid) return Error{"3-40 lowercase letters, digits or hyphens"};
  return TenantCode(std::string(text));
}

}  // namespace cvl::service::db
