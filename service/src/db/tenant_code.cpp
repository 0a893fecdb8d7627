#include "db/tenant_code.hpp"

namespace cvl::service::db {
namespace {

bool is_lower_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

}  // namespace

Result<TenantCode> TenantCode::parse(std::string_view text) {
  const bool valid_length = text.size() >= 3 && text.size() <= 40;
  bool valid = valid_length && is_lower_alnum(text.front());
  for (std::size_t i = 1; valid && i < text.size(); ++i) {
    valid = is_lower_alnum(text[i]) || text[i] == '-';
  }
  if (!valid) return Error{"3-40 lowercase letters, digits or hyphens"};
  return TenantCode(std::string(text));
}

}  // namespace cvl::service::db
