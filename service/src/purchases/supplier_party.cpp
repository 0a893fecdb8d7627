/*
 * Looks up a supplier by id and hands back the fields a purchase document copies, with failures
 * reported under the field name the caller passes.
 */
#include "purchases/supplier_party.hpp"

namespace cvl::service::purchases {

namespace {

constexpr db::Sql kSupplier = "SELECT id, name, status, state_code, gstin FROM suppliers WHERE id = :id";

}  // namespace

http::Result<SupplierParty> supplier_party(db::Executor& tx, std::string_view supplier_id, SupplierUse use,
                                           std::string_view field) {
  CVL_TRY(row, tx.query_optional(kSupplier, {{"id", supplier_id}}));
  if (!row) return http::ApiError::validation({{std::string(field), "No such supplier"}});
  SupplierParty party{.id = row->text("id"),
                      .name = row->text("name"),
                      .status = row->text("status"),
                      .state_code = row->text("state_code"),
                      .gstin = row->optional_text("gstin")};
  // The status test applies to Buying alone, so a blocked or inactive supplier still resolves for
  // Paying. The refusal carries one sentence twice, as the field's error and as the overall
  // message.
  if (use == SupplierUse::Buying && party.status != "ACTIVE") {
    const std::string detail = "The supplier " + party.name + " is " +
                               (party.status == "BLOCKED" ? "blocked" : "inactive") + "; nothing can be bought from them.";
    return http::ApiError::validation({{std::string(field), detail}}, detail);
  }
  return party;
}

}  // namespace cvl::service::purchases
