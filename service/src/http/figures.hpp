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

}  // namespace cvl::service::http::figures
