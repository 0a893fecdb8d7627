/*
 * Tells the users of purchases that a supplier bill was posted. It reads the bill, asks
 * users_holding for the recipients, builds one subject and body for all of them and calls notify
 * for each, all on the caller's executor.
 */
#include "api/messaging/purchase_events.hpp"

#include "api/messaging/notify.hpp"
#include "http/figures.hpp"

namespace cvl::service::api {

namespace {

constexpr db::Sql kPostedBill =
    "SELECT document_no, supplier_name, supplier_invoice_no, total_paise FROM purchase_invoices "
    "WHERE id = :id AND status = 'POSTED'";

}  // namespace

cvl::Status notify_purchase_posted(db::Executor& tx, const std::string& invoice_id, const std::string& posted_by) {
  CVL_TRY(bill, tx.query_optional(kPostedBill, {{"id", invoice_id}}));
  // The query matches only a POSTED bill, so the posting must set that status before calling this;
  // otherwise nobody is told and the call still succeeds.
  if (!bill) return cvl::ok_status();
  CVL_TRY(users, users_holding(tx, {"PURCHASE_VIEW"}));
  const std::string subject =
      "Purchase " + bill->optional_text("document_no").value_or("") + " from " + bill->text("supplier_name") + " posted";
  const std::string body = "Supplier bill " + bill->text("supplier_invoice_no") + " of ₹" +
                           http::figures::paise_text(bill->int64("total_paise")) + " received into stock.";
  for (const std::string& user : users) {
    if (user == posted_by) continue;
    // The first notify that fails ends the loop, and its error goes back to the caller.
    CVL_CHECK(notify(tx, {.user_id = user,
                          .type = "PURCHASE",
                          .subject = subject,
                          .body = body,
                          .entity_type = "purchase_invoice",
                          .entity_id = invoice_id}));
  }
  return cvl::ok_status();
}

}  // namespace cvl::service::api
