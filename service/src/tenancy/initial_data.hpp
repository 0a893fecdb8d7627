// The INITIALIZE step of provisioning: a new workspace's company, head office, default warehouse,
// owner and starting reference data, written in one transaction over the tenant's database.
//
// Every insert skips a row that is already there (ON CONFLICT DO NOTHING, then rows found by
// their codes), so running it again — after a failure, or after it succeeded — changes nothing
// that exists and fills in whatever is missing.
#pragma once

#include "domain/financial_year.hpp"

#include <chrono>
#include <optional>
#include <string>

#include "db/db.hpp"
#include "cvl/result.hpp"

namespace cvl::service::tenancy {

// What INITIALIZE takes from the registration (already validated).
struct InitialTenant {
  std::string legal_name;
  std::string trade_name;           // may be empty
  std::optional<std::string> gstin;
  std::string state_code;
  std::string state;
  std::string city;                 // may be empty
  std::string phone;
  std::string owner_full_name;
  std::string owner_email;
  std::string owner_username;
  std::string owner_password_hash;  // argon2id
};

using domain::FinancialYear;
using domain::financial_year_of;

inline constexpr std::string_view kHeadOfficeCode = "HO";
inline constexpr std::string_view kDefaultWarehouseCode = "MAIN";

// `today` picks the financial year that is opened and from which the tax rates apply.
cvl::Status initialize_tenant(db::Db& tenant, const InitialTenant& data, std::chrono::year_month_day today);

}  // namespace cvl::service::tenancy
