// Small conversions shared by the document stores (sales, purchases): stored integer units to and
// from the calculators' decimals and the JSON texts the API answers with.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db/ids.hpp"
#include "db/row.hpp"
#include "domain/decimal.hpp"
#include "domain/tax/line_tax.hpp"
#include "http/message.hpp"

namespace cvl::service::http::figures {

using domain::Decimal;
using http::Json;


// Stored integer units of a calculator figure (already at `scale`; a wider figure is rounded).
inline std::int64_t units_at(const Decimal& value, int scale) {
  auto rescaled = value.rescaled(scale);
  return rescaled ? rescaled->units() : 0;
}
inline std::string paise_text(std::int64_t paise) { return Decimal::of_units(paise, 2).to_string(); }
inline std::string at_scale(std::int64_t units, int scale) { return Decimal::of_units(units, scale).to_string(); }
inline std::string text_of(const Decimal& value, int scale) { return at_scale(units_at(value, scale), scale); }
inline Json text_or_null(const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); }
inline Json column_or_null(const db::Row& row, std::string_view column) { return text_or_null(row.optional_text(column)); }

// A stored document line's GST rates and figures (columns igst_rate_thousandths …, taxable_paise,
// igst_paise …); its tax and total are the sums of its heads, as when it was priced.
inline domain::tax::LineRates stored_rates(const db::Row& line) {
  auto percent = [&line](std::string_view column) { return Decimal::of_units(line.int64(column), 3); };
  return {.igst_pct = percent("igst_rate_thousandths"),
          .cgst_pct = percent("cgst_rate_thousandths"),
          .sgst_pct = percent("sgst_rate_thousandths"),
          .cess_pct = percent("cess_rate_thousandths")};
}

inline domain::tax::LineTax stored_line_tax(const db::Row& line) {
  auto paise = [&line](std::string_view column) { return Decimal::of_units(line.int64(column), 2); };
  const std::int64_t tax =
      line.int64("igst_paise") + line.int64("cgst_paise") + line.int64("sgst_paise") + line.int64("cess_paise");
  return {.taxable = paise("taxable_paise"),
          .igst = paise("igst_paise"),
          .cgst = paise("cgst_paise"),
          .sgst = paise("sgst_paise"),
          .cess = paise("cess_paise"),
          .tax = Decimal::of_units(tax, 2),
          .total = Decimal::of_units(line.int64("taxable_paise") + tax, 2)};
}

}  // namespace cvl::service::http::figures
