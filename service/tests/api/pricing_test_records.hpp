// Products and customers written straight into a tenant's database for the pricing tests, so
// that those tests depend only on the tables, not on the product and customer endpoints.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "db/db.hpp"
#include "db/ids.hpp"

namespace cvl::service::api::testing {

// products.search_text as the product endpoints store it: lower-cased name, generic name (none
// here) and code, so that searches behave the same on both backends.
inline std::string stored_search_text(std::string_view code, std::string_view name) {
  std::string text = std::string(name) + "\n\n" + std::string(code);
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return text;
}

// An active GST12 tablet; `mrp` in ten-thousandths of a rupee per price pack.
inline std::string add_test_product(db::Db& tenant, std::string_view code, std::string_view name, std::int64_t mrp) {
  static constexpr db::Sql kInsert =
      "INSERT INTO products (id, code, name, dosage_form, hsn_code, tax_profile_id, schedule_code, base_unit, mrp, "
      "search_text, status, created_at, updated_at, version) SELECT :id, :code, :name, 'TABLET', '3004', t.id, "
      "'NONE', 'TAB', :mrp, :search, 'ACTIVE', :now, :now, 1 FROM tax_profiles t WHERE t.code = 'GST12'";
  const std::string id = db::new_id();
  const auto inserted = tenant.execute(kInsert, {{"id", id},
                                                 {"code", code},
                                                 {"name", name},
                                                 {"mrp", mrp},
                                                 {"search", stored_search_text(code, name)},
                                                 {"now", db::timestamp_utc(std::chrono::system_clock::now())}});
  EXPECT_TRUE(inserted.ok() && *inserted == 1) << (inserted.ok() ? "no tax profile" : inserted.error().message);
  return id;
}

inline std::string add_test_customer(db::Db& tenant, std::string_view code, std::string_view name) {
  static constexpr db::Sql kInsert =
      "INSERT INTO customers (id, code, name, customer_type, state_code, state, status, created_at, updated_at, "
      "version) VALUES (:id, :code, :name, 'MEDICAL_SHOP', '27', 'Maharashtra', 'ACTIVE', :now, :now, 1)";
  const std::string id = db::new_id();
  const auto inserted = tenant.execute(kInsert, {{"id", id},
                                                 {"code", code},
                                                 {"name", name},
                                                 {"now", db::timestamp_utc(std::chrono::system_clock::now())}});
  EXPECT_TRUE(inserted.ok()) << inserted.error().message;
  return id;
}

}  // namespace cvl::service::api::testing
