// The INITIALIZE step of provisioning: a new workspace's company, head office, default warehouse,
// owner and starting reference data, written in one transaction over the tenant's database.
//
// Every insert skips a row that is already there (ON CONFLICT DO NOTHING, then rows found by
// their codes), so running it again — after a failure, or after it succeeded — changes nothing
// that exists and fills in whatever is missing.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "db/db.hpp"
#include "lib/result.hpp"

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

struct FinancialYear {
  std::string code;        // FY2026-27
  std::string start_date;  // 2026-04-01
  std::string end_date;    // 2027-03-31
  std::string short_code;  // 26-27, as document numbers show it
};

// The April-to-March year holding `day`.
FinancialYear financial_year_of(std::chrono::year_month_day day);

inline constexpr std::string_view kHeadOfficeCode = "HO";
inline constexpr std::string_view kDefaultWarehouseCode = "MAIN";

// `today` picks the financial year that is opened and from which the tax rates apply.
cvl::Status initialize_tenant(db::Db& tenant, const InitialTenant& data, std::chrono::year_month_day today);

}  // namespace cvl::service::tenancy
