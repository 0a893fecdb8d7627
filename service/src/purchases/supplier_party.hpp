// The supplier a purchase document names, as the document copies it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "db/db.hpp"
#include "http/error.hpp"

namespace cvl::service::purchases {

struct SupplierParty {
  std::string id;
  std::string name;
  std::string status;      // ACTIVE, BLOCKED, INACTIVE
  std::string state_code;  // two-digit GST state code: the place the goods are supplied from
  std::optional<std::string> gstin;
};

enum class SupplierUse {
  Buying,  // orders and bills: only an ACTIVE supplier
  Paying,  // payments and returns: what is owed is settled whatever the supplier's status
};

// 422 keyed by `field` when the supplier does not exist, or is not ACTIVE and the use is Buying.
http::Result<SupplierParty> supplier_party(db::Executor& tx, std::string_view supplier_id, SupplierUse use,
                                           std::string_view field = "supplierId");

}  // namespace cvl::service::purchases
