// The product master data that sales pricing reads, kept per tenant between requests.
//
// What a preview reads of a product (its row, packs, schemes and dated tax rates) changes rarely
// and is read on every keystroke of a bill. Every write of that data calls
// note_pricing_masters_changed() inside its own transaction, which sets a new random stamp in
// pricing_masters_stamp. A reader reads the stamp first, in its own transaction, and takes only
// products kept under that same stamp; whatever it loads it keeps under the stamp it read. A
// product kept under a stamp was read no earlier than the write that set the stamp, and a later
// write sets a new stamp, so a kept product is never older than what the reader's stamp says.
// A restored or recreated tenant carries a stamp no kept product has.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "db/db.hpp"
#include "domain/sales/sales_pricing.hpp"
#include "http/error.hpp"

namespace cvl::service::sales {

// Call inside every transaction that writes products, packs, schemes, tax profiles or tax rates.
http::Status note_pricing_masters_changed(db::Executor& tx);

struct MasterProduct {
  domain::sales::Product product;  // with packings, schemes and tax rates
  bool active = false;
};

// The requested products' master data, in the order of `ids`; an absent id has no product. Read
// from the tenant's kept products under the stamp `tx` sees, the rest from storage.
http::Result<std::vector<std::optional<MasterProduct>>> master_products(db::Executor& tx, const std::string& tenant,
                                                                        const std::vector<std::string>& ids);

}  // namespace cvl::service::sales
