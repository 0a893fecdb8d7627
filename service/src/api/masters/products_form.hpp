// The product form as the service checks it: every field of the request body read, trimmed and
// checked as the form checks it, with errors keyed by the form's field names ("packings[1].label").
// References to other records (manufacturer, category, units, ...) are checked against the
// tenant's database by products.cpp; this module needs no storage.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "domain/decimal.hpp"
#include "http/error.hpp"
#include "http/message.hpp"

namespace cvl::service::api::products {

struct PackingForm {
  std::optional<std::string> id;  // null for a packing added in this edit
  std::string unit_code;
  std::string label;
  std::int64_t units_per_pack = 0;
  bool is_price_unit = false;
  bool is_default_sale = false;
  bool is_default_purchase = false;
};

struct ProductForm {
  std::string code;  // empty: the service numbers it
  std::string name;
  std::string generic_name;
  std::string brand_name;
  std::string manufacturer_id;
  std::string composition;
  std::string category_id;
  std::string dosage_form;
  std::string strength;
  std::string hsn_code;
  std::string tax_profile_id;
  std::string schedule_code;  // NONE when left out
  std::string base_unit;
  domain::Decimal mrp;  // prices at 4 dp
  std::optional<domain::Decimal> ptr;
  std::optional<domain::Decimal> pts;
  std::optional<domain::Decimal> purchase_price;
  std::optional<domain::Decimal> selling_price;
  std::optional<domain::Decimal> max_discount_pct;  // 3 dp
  std::optional<domain::Decimal> reorder_level;     // 3 dp, base units
  bool is_batch_tracked = true;
  std::vector<PackingForm> packings;
  std::vector<std::string> barcodes;  // trimmed, distinct in any case, in the order given
};

// Reads and checks the body; every problem found at once, as 422 field errors.
http::Result<ProductForm> read_product_form(const http::Json& body);

// The lower-cased (ASCII) text the search matches: name, generic name and code, in that order so
// that it also sorts the list by name.
std::string search_text(const ProductForm& form);

// ASCII lower-casing, as the database's lower() and the search patterns do it.
std::string ascii_lower(std::string text);

struct SchemeForm {
  std::string name;
  domain::Decimal min_qty;       // 3 dp, > 0
  domain::Decimal free_qty;      // 3 dp, ≥ 0
  domain::Decimal discount_pct;  // 3 dp, 0-100
  std::string customer_type;     // empty: every customer
  std::string valid_from;
  std::string valid_to;  // empty: open-ended
  bool active = true;
};

// The new-scheme body, or (with `whole`) the whole scheme of a PUT, which also carries `active`.
http::Result<SchemeForm> read_scheme_form(const http::Json& body, bool whole);

}  // namespace cvl::service::api::products
