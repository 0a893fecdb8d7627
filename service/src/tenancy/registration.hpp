// The registration form of a new workspace, checked as the form checks it: inputs trimmed, the
// organisation code lower-cased, the GSTIN upper-cased and matched against the state.
#pragma once

#include <string>
#include <string_view>

#include "db/tenant_code.hpp"
#include "http/error.hpp"
#include "http/message.hpp"
#include "tenancy/initial_data.hpp"

namespace cvl::service::tenancy {

struct Registration {
  std::string tenant_code;  // a valid db::TenantCode
  InitialTenant tenant;     // owner_password_hash empty until hashed
  std::string password;     // as typed; hashed before anything is stored
};

// The field errors of the form (422) or the checked registration.
http::Result<Registration> read_registration(const http::Json& body);

// The name of a GST state code, empty for a code not in the table.
std::string_view state_name(std::string_view state_code);

}  // namespace cvl::service::tenancy
