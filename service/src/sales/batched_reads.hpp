// What sales pricing's reads share: the requested products read in groups of ids, and stored
// figures turned into decimals.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/db.hpp"
#include "domain/decimal.hpp"
#include "http/error.hpp"

namespace cvl::service::sales {

// Requested products are read in groups of this many ids, each group with one statement per
// table, so a long bill costs a handful of indexed queries rather than a few per line.
inline constexpr std::size_t kSlots = 32;
inline constexpr std::array<std::string_view, kSlots> kSlotNames = {
    "i0",  "i1",  "i2",  "i3",  "i4",  "i5",  "i6",  "i7",  "i8",  "i9",  "i10", "i11", "i12", "i13", "i14", "i15",
    "i16", "i17", "i18", "i19", "i20", "i21", "i22", "i23", "i24", "i25", "i26", "i27", "i28", "i29", "i30", "i31"};
#define CVL_SLOTS                                                                                                 \
  "(:i0, :i1, :i2, :i3, :i4, :i5, :i6, :i7, :i8, :i9, :i10, :i11, :i12, :i13, :i14, :i15, :i16, :i17, :i18, :i19, " \
  ":i20, :i21, :i22, :i23, :i24, :i25, :i26, :i27, :i28, :i29, :i30, :i31)"

// Runs `sql` once per group of ids, with the extra parameters, and hands every row to `each`.
template <class Each>
http::Status for_each_row(db::Executor& tx, const db::Sql& sql, const std::vector<std::string>& ids,
                          const db::Params& extra, Each&& each) {
  for (std::size_t start = 0; start < ids.size(); start += kSlots) {
    db::Params params = extra;
    for (std::size_t slot = 0; slot < kSlots; ++slot) {
      const std::size_t index = start + slot;
      // Unused slots hold an empty id, which no record has.
      params.push_back({kSlotNames[slot], index < ids.size() ? ids[index] : std::string()});
    }
    CVL_TRY(rows, tx.query(sql, params));
    for (const db::Row& row : rows) each(row);
  }
  return http::ok_status();
}

// Prices are stored in ten-thousandths of a rupee, percentages in thousandths.
inline domain::Decimal price4(std::int64_t units) { return domain::Decimal::of_units(units, 4); }
inline domain::Decimal pct3(std::int64_t units) { return domain::Decimal::of_units(units, 3); }
inline std::optional<domain::Decimal> optional_price(const db::Row& row, std::string_view column) {
  auto value = row.optional_int64(column);
  if (!value) return std::nullopt;
  return price4(*value);
}

}  // namespace cvl::service::sales
