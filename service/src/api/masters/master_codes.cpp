/*
 * Hands out numbered codes from the code_series table and inserts master records under them.
 * insert_with_code drives the work: it tries a typed code once, or draws numbers through
 * take_next_code until an insert goes in. Both run on the executor passed in, so the number and
 * the record belong to the same transaction.
 */
#include "api/masters/master_codes.hpp"

#include <chrono>
#include <vector>

#include "db/ids.hpp"

namespace cvl::service::api::masters {

namespace {

// RETURNING sees the row after the update, hence the minus 1: a stored next_number of 7 becomes 8
// and 7 is handed out.
constexpr db::Sql kTakeNumber =
    "UPDATE code_series SET next_number = next_number + 1, updated_at = :now WHERE kind = :kind "
    "RETURNING prefix, next_number - 1 AS number, digits";

std::string_view kind_name(CodeKind kind) {
  // No default case, so a compiler can warn when a new CodeKind is missing here. These texts must
  // equal the `kind` values in code_series.
  switch (kind) {
    case CodeKind::Product:
      return "PRODUCT";
    case CodeKind::Customer:
      return "CUSTOMER";
    case CodeKind::Supplier:
      return "SUPPLIER";
    case CodeKind::Manufacturer:
      return "MANUFACTURER";
  }
  return "";
}

}  // namespace

cvl::Result<std::string> take_next_code(db::Executor& tx, CodeKind kind) {
  CVL_TRY(row, tx.query_one(kTakeNumber, {{"kind", kind_name(kind)},
                                        {"now", db::timestamp_utc(std::chrono::system_clock::now())}}));
  std::string number = std::to_string(row.int64("number"));
  const std::int64_t digits = row.int64("digits");
  // Pads with zeros up to `digits` and never cuts: with 5 digits, 42 becomes 00042 and 123456
  // stays as it is.
  if (static_cast<std::int64_t>(number.size()) < digits) {
    number.insert(0, static_cast<std::size_t>(digits) - number.size(), '0');
  }
  return row.text("prefix") + number;
}

cvl::Result<bool> insert_with_code(db::Executor& tx, CodeKind kind, const db::Sql& insert, db::Params params,
                                   const std::string& typed_code) {
  const bool numbered = typed_code.empty();
  for (int attempt = 0; attempt < (numbered ? kMaxCodeAttempts : 1); ++attempt) {
    std::string code = typed_code;
    if (numbered) {
      CVL_TRY(next, take_next_code(tx, kind));
      code = std::move(next);
    }
    // The previous round left its code in `params`; it is removed so that :code is bound once, to
    // the current candidate.
    std::erase_if(params, [](const db::Param& param) { return param.name == "code"; });
    params.push_back({"code", code});
    CVL_TRY(count, tx.execute(insert, params));
    if (count == 1) return true;
  }
  // Running out of numbers is an error, while a typed code already in use is an ordinary `false`
  // the caller can report on the field.
  if (numbered) return cvl::Error{"no free code in the series " + std::string(kind_name(kind))};
  return false;
}

}  // namespace cvl::service::api::masters
