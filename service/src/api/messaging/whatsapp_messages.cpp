/*
 * Shows the WhatsApp messages of a sales invoice and queues a new one. Sending here means
 * inserting a QUEUED row; this code does not contact WhatsApp. The send handler works in one
 * read-write transaction: it checks the invoice, the settings, consent, the number and the latest
 * message in that order, then inserts, reads the row back and commits. A refusal on the way
 * returns before the commit, so it leaves no message behind.
 */
#include "api/messaging/whatsapp_messages.hpp"

#include <optional>
#include <string>

#include "api/inventory/inventory_common.hpp"
#include "api/tenant_routes.hpp"
#include "messaging/whatsapp_queue.hpp"
#include "messaging/whatsapp_settings.hpp"
#include "sales/sales_invoice_store.hpp"

namespace cvl::service::api {

namespace {

using http::ApiError;
using http::Json;
using http::Result;

constexpr db::Sql kMessages =
    "SELECT id, invoice_id, status, source, recipient, attempts, last_error, created_at, updated_at "
    "FROM whatsapp_messages WHERE invoice_id = :id ORDER BY created_at DESC, id DESC";

// Selects the same columns as kMessages because message_json reads the rows of both.
constexpr db::Sql kMessage =
    "SELECT id, invoice_id, status, source, recipient, attempts, last_error, created_at, updated_at "
    "FROM whatsapp_messages WHERE id = :id";

// Only the newest message decides whether another may be sent; older failures or successes do not
// count.
constexpr db::Sql kLatestStatus =
    "SELECT status FROM whatsapp_messages WHERE invoice_id = :id ORDER BY created_at DESC, id DESC LIMIT 1";

// The left join keeps an invoice that has no customer record. Its profile_phone and
// whatsapp_opt_in are then null, which send treats as no profile number and no consent.
constexpr db::Sql kRecipientFacts =
    "SELECT i.customer_id, i.customer_phone, c.phone AS profile_phone, c.whatsapp_opt_in "
    "FROM sales_invoices i LEFT JOIN customers c ON c.id = i.customer_id WHERE i.id = :id";

Json optional_json(const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); }

Json message_json(const db::Row& row) {
  return {{"id", row.text("id")},
          {"invoiceId", row.text("invoice_id")},
          {"status", row.text("status")},
          {"source", row.text("source")},
          {"recipient", optional_json(row.optional_text("recipient"))},
          {"attempts", row.int64("attempts")},
          {"lastError", optional_json(row.optional_text("last_error"))},
          {"createdAt", row.text("created_at")},
          {"updatedAt", row.text("updated_at")}};
}

// An absent key and an explicit null both mean false. A number or a text such as "true" is refused
// as a field error, so consent is never inferred from a loosely typed value.
Result<bool> optional_flag(const Json& body, const char* name) {
  const auto found = body.find(name);
  if (found == body.end() || found->is_null()) return false;
  if (!found->is_boolean()) return ApiError::validation({{name, "Must be true or false"}});
  return found->get<bool>();
}

// The separator goes in front of each part once the text is non-empty, so "a" and "b" give "a, b"
// with nothing trailing.
std::string joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const auto& part : parts) text += (text.empty() ? "" : ", ") + part;
  return text;
}

Result<http::Response> list(const http::Request& request, TenantContext& context) {
  const std::string id(request.param("id"));
  // Called for its check alone: the header is dropped, but a failure for this invoice and user
  // ends the request before messages are read.
  CVL_CHECK(sales::stored_header(context.db, id, context.user()));
  CVL_TRY(rows, context.db.query(kMessages, {{"id", id}}));
  Json out = Json::array();
  for (const db::Row& row : rows) out.push_back(message_json(row));
  return http::Response::json(200, out);
}

// Both flags are read before the transaction begins, so a malformed body costs no database work.
Result<http::Response> send(const http::Request& request, TenantContext& context) {
  CVL_TRY(resend, optional_flag(request.json, "resend"));
  CVL_TRY(consent_confirmed, optional_flag(request.json, "consentConfirmed"));
  const std::string id(request.param("id"));
  CVL_TRY(tx, context.db.begin(db::Access::ReadWrite));
  CVL_TRY(header, sales::stored_header(tx, id, context.user()));
  if (header.status != "POSTED") {
    return ApiError::conflict("Only a posted invoice can be sent on WhatsApp; this invoice is " + header.status + ".");
  }
  CVL_TRY(settings, messaging::read_whatsapp_settings(tx));
  if (const auto lacking = settings.missing(); !lacking.empty()) {
    return ApiError::conflict("WhatsApp sending is not set up yet. Still needed: " + joined(lacking) + ".");
  }

  CVL_TRY(facts, tx.query_one(kRecipientFacts, {{"id", id}}));
  // A null opt-in counts as no. The caller's confirmation then stands in for it on this one
  // message; the customer's record is not changed.
  const bool opted_in = facts.optional_int64("whatsapp_opt_in").value_or(0) != 0;
  if (!opted_in && !consent_confirmed) {
    return ApiError::validation({{"consentConfirmed", "Confirm that the customer agreed to receive it"}},
                                "The customer has not agreed to receive invoices on WhatsApp. Confirm their "
                                "consent to send this one.");
  }
  // An account customer's number as their profile holds it now; a walk-in's as written on the bill.
  std::optional<std::string> phone = facts.optional_text("profile_phone");
  // This also covers an account customer whose profile has no phone: the number on the invoice is
  // used instead.
  if (!phone) phone = facts.optional_text("customer_phone");
  const std::optional<std::string> recipient = phone ? messaging::whatsapp_recipient(*phone) : std::nullopt;
  if (!recipient) {
    return ApiError::validation({{"customerPhone", "No usable mobile number"}},
                                "This invoice has no customer mobile number that WhatsApp can reach.");
  }

  CVL_TRY(latest, tx.query_optional(kLatestStatus, {{"id", id}}));
  if (latest) {
    const std::string status = latest->text("status");
    // Tested before resend is considered, so even a resend cannot put a second message beside one
    // that is still waiting or being sent.
    if (status == "QUEUED" || status == "SENDING") {
      return ApiError::conflict("This invoice is already on its way on WhatsApp.");
    }
    // After FAILED or SKIPPED a plain send may try again and is stored as MANUAL. After another
    // finished status it gets a 409 unless resend is true, and then the new row is stored as
    // RESEND.
    if (!resend && status != "FAILED" && status != "SKIPPED") {
      return ApiError::conflict("This invoice was already sent on WhatsApp. Choose resend to send it again.");
    }
  }
  CVL_TRY(inserted, messaging::insert_message(tx, {.invoice_id = id,
                                                  .source = resend ? "RESEND" : "MANUAL",
                                                  .recipient = recipient,
                                                  .requested_by = context.user().user_id,
                                                  .status = "QUEUED",
                                                  .last_error = std::nullopt}));
  // No id means that nothing was inserted although the status check above passed, so the caller
  // gets the same answer as for a message already waiting.
  if (!inserted) return ApiError::conflict("This invoice is already on its way on WhatsApp.");
  // Read back inside the transaction, so the answer carries the stored timestamps and attempts.
  // The 201 is returned only after the commit has succeeded.
  CVL_TRY(row, tx.query_one(kMessage, {{"id", *inserted}}));
  Json out = message_json(row);
  CVL_CHECK(tx.commit());
  return http::Response::json(201, out);
}

}  // namespace

void add_whatsapp_message_routes(http::Router& router, db::TenantStore& store) {
  TenantRoutes routes(router, store);
  // Reading the messages needs SALES_VIEW, while queuing one needs SALES_POST. The body of the
  // POST may be left out, as both of its flags default to false.
  routes.add({.method = http::Method::Get,
              .path = "/sales-invoices/{id}/whatsapp",
              .access = http::Access::all_of({"SALES_VIEW"}),
              .handler = list});
  routes.add({.method = http::Method::Post,
              .path = "/sales-invoices/{id}/whatsapp",
              .access = http::Access::all_of({"SALES_POST"}),
              .handler = send,
              .body = http::Body::OptionalJsonObject});
}

}  // namespace cvl::service::api
