/*
 * Serves supplier bills over HTTP: drafting, editing, posting, cancelling, reading and listing
 * them, and showing where a product was bought. The handlers read the request and shape the reply,
 * and leave pricing, storage and posting to the purchases functions. Those given a bill's id call
 * check_visible first, while the register and the purchase history apply the warehouse limit
 * inside their SQL. Editing, posting and cancelling each do their check, their change and the
 * reading of the reply in one write transaction, so the reply shows the bill as that transaction
 * left it.
 */
#include "api/purchases/purchase_invoices.hpp"

#include <array>
#include <optional>
#include <string>

#include "api/document_keys.hpp"
#include "api/inventory/inventory_common.hpp"
#include "api/messaging/purchase_events.hpp"
#include "api/tenant_routes.hpp"
#include "db/sql.hpp"
#include "http/figures.hpp"
#include "http/paging.hpp"
#include "purchases/purchase_figures.hpp"
#include "purchases/purchase_invoice_request.hpp"
#include "purchases/purchase_invoice_store.hpp"
#include "purchases/purchase_posting.hpp"
#include "stock/warehouse_access.hpp"

namespace cvl::service::api {

namespace {

using namespace http::figures;  // NOLINT(google-build-using-namespace)
using http::ApiError;
using http::Result;

// Finds the bill's own warehouse and asks whether the user may use it. The refusal is replaced by
// the not-found error, because a "forbidden" would confirm that the id exists. Call it before
// touching a stored bill: update_draft, for one, is not told who the user is, so it cannot make
// this check itself.
http::Status check_visible(db::Executor& tx, const std::string& id, const TenantContext& context) {
  CVL_TRY(warehouse, purchases::invoice_warehouse(tx, id));
  auto allowed = stock::allowed_warehouse(tx, context.user().user_id, warehouse);
  if (!allowed) return ApiError::not_found("No such purchase invoice");  // another branch's bills stay unseen
  return http::ok_status();
}

// Takes any Executor: the writing handlers pass their transaction, so the JSON includes changes
// not yet committed, and get_one passes the tenant database.
Result<http::Response> answer(db::Executor& tx, const std::string& id, int status) {
  CVL_TRY(out, purchases::purchase_invoice_json(tx, id));
  return http::Response::json(status, out);
}

// Gives create_holding_key two steps: the first prices and inserts the draft and returns its id,
// the second renders the bill with a given id. There is no check_visible, as no stored bill exists
// yet; the user id goes to pricing and insertion instead.
Result<http::Response> create(const http::Request& request, TenantContext& context) {
  CVL_TRY(body, purchases::read_purchase_invoice_request(request.json, context.today()));
  const std::string& user_id = context.user().user_id;
  return create_holding_key(
      context.db, context, "PURCHASE_INVOICE",
      [&](db::Transaction& tx) -> Result<std::string> {
        // Priced in the transaction that inserts the draft, so the stored figures rest on the same
        // data the insert sees.
        CVL_TRY(priced, purchases::price_purchase(tx, body, user_id));
        return purchases::insert_draft(tx, body, priced, user_id);
      },
      [](db::Executor& tx, const std::string& id) { return purchases::purchase_invoice_json(tx, id); });
}

Result<http::Response> update(const http::Request& request, TenantContext& context) {
  CVL_TRY(body, purchases::read_purchase_invoice_request(request.json, context.today()));
  // The request reader is shared with create, where a draft has no version yet, so it leaves the
  // version optional. It must be refused here when absent, because *body.version is dereferenced
  // below.
  if (!body.version) return ApiError::validation({{"version", "Required"}});
  const std::string id(request.param("id"));
  const std::string& user_id = context.user().user_id;
  return db::write_transaction(context.db, [&](db::Transaction& tx) -> Result<http::Response> {
    // Comes before pricing, so that a caller from another branch gets "not found" and not a
    // pricing error that would reveal the bill.
    CVL_CHECK(check_visible(tx, id, context));
    CVL_TRY(priced, purchases::price_purchase(tx, body, user_id));
    CVL_CHECK(purchases::update_draft(tx, id, body, priced, *body.version));
    return answer(tx, id, 200);
  });
}

Result<http::Response> post(const http::Request& request, TenantContext& context) {
  const std::string id(request.param("id"));
  return db::write_transaction(context.db, [&](db::Transaction& tx) -> Result<http::Response> {
    CVL_CHECK(check_visible(tx, id, context));
    CVL_CHECK(purchases::post_purchase_invoice(tx, id, context.user().user_id));
    // Runs after posting and on the same transaction. If it fails, the handler returns that error
    // and not the 200, so a posting is not reported as done without its notice.
    CVL_CHECK(notify_purchase_posted(tx, id, context.user().user_id));
    // Set only after both steps have succeeded, so a refused posting leaves no note.
    context.log_note = "purchase invoice " + id;
    return answer(tx, id, 200);
  });
}

// Takes no version, unlike update: it acts on the bill as it stands when the transaction reads it.
Result<http::Response> cancel(const http::Request& request, TenantContext& context) {
  const std::string id(request.param("id"));
  return db::write_transaction(context.db, [&](db::Transaction& tx) -> Result<http::Response> {
    CVL_CHECK(check_visible(tx, id, context));
    CVL_CHECK(purchases::cancel_purchase_draft(tx, id, context.user().user_id));
    return answer(tx, id, 200);
  });
}

Result<http::Response> get_one(const http::Request& request, TenantContext& context) {
  const std::string id(request.param("id"));
  CVL_CHECK(check_visible(context.db, id, context));
  return answer(context.db, id, 200);
}

// ---- The register.

const http::SortWhitelist& register_sorts() {
  // Maps the sort names a client may send to SQL expressions. A column cannot be bound as a
  // parameter, so the ORDER BY must come from this fixed list and not from request text. Drafts
  // without a number sort as an empty string, and supplier names sort without regard to case. The
  // tie-break ends in the id, so bills with equal keys keep one order and do not repeat or vanish
  // between pages.
  static const http::SortWhitelist whitelist({{"date", "i.supplier_invoice_date"},
                                              {"documentNo", "coalesce(i.document_no, '')"},
                                              {"supplier", "lower(i.supplier_name)"},
                                              {"total", "i.total_paise"}},
                                             "date", http::SortDirection::Descending,
                                             "i.created_at DESC, i.id DESC");
  return whitelist;
}

// Shared by the count and the list, so that the total and the rows obey the same filters. It is a
// macro because adjacent string literals join at compile time, which the constexpr statements
// need. A null parameter switches its filter off. ESCAPE makes a backslash in the pattern mark the
// next % or _ as an ordinary character. The warehouse condition also needs :user_id bound.
#define CVL_PURCHASE_REGISTER_WHERE                                                                        \
  "FROM purchase_invoices i JOIN warehouses w ON w.id = i.warehouse_id WHERE "                           \
  CVL_WAREHOUSE_ALLOWED("i.warehouse_id")                                                                 \
  " AND (:status IS NULL OR i.status = :status) AND (:supplier_id IS NULL OR i.supplier_id = :supplier_id) " \
  "AND (:pattern IS NULL OR lower(coalesce(i.document_no, '')) LIKE :pattern ESCAPE '\\' OR "             \
  "lower(i.supplier_invoice_no) LIKE :pattern ESCAPE '\\' OR lower(i.supplier_name) LIKE :pattern ESCAPE '\\') "

constexpr db::Sql kCountRegister = "SELECT COUNT(*) " CVL_PURCHASE_REGISTER_WHERE;
constexpr db::Sql kListRegister =
    "SELECT i.id, i.document_no, i.grn_no, i.supplier_invoice_date, i.supplier_invoice_no, i.supplier_id, "
    "i.supplier_name, w.code AS warehouse_code, i.total_paise, i.amount_paid_paise, i.amount_debited_paise, "
    "i.status " CVL_PURCHASE_REGISTER_WHERE;

constexpr std::array<std::string_view, 3> kStatuses = {"DRAFT", "POSTED", "CANCELLED"};

Result<http::Response> list(const http::Request& request, TenantContext& context) {
  CVL_TRY(page, http::parse_page_request(request, register_sorts()));
  CVL_TRY(status, inventory::query_choice(request, "status", kStatuses));
  // An empty q binds null, which turns the text filter off in the WHERE clause.
  const std::optional<std::string> pattern =
      page.q.empty() ? std::nullopt : std::optional<std::string>(db::like_contains(page.q));
  db::Params params = {{"user_id", context.user().user_id},
                       {"status", status},
                       {"supplier_id", inventory::query_text(request, "supplierId")},
                       {"pattern", pattern}};
  // Counted before the page parameters are added, since the count statement has no use for them.
  CVL_TRY(total, context.db.query_int64(kCountRegister, params));
  inventory::add_page_params(params, page);
  // kListRegister stops after its WHERE clause; page_statement completes it with the order and the
  // page.
  CVL_TRY(rows, context.db.query(http::page_statement(kListRegister, page, register_sorts()), params));
  Json items = Json::array();
  for (const db::Row& r : rows) {
    const std::int64_t amount = r.int64("total_paise");
    // Only a posted bill is owed, so drafts and cancelled bills show 0 outstanding whatever their
    // total. For a posted bill of 118000 paise with 50000 paid and 18000 debited, 50000 paise
    // remain.
    const bool posted = r.text("status") == "POSTED";
    items.push_back({{"id", r.text("id")},
                     {"documentNo", column_or_null(r, "document_no")},
                     {"grnNo", column_or_null(r, "grn_no")},
                     {"supplierInvoiceDate", r.text("supplier_invoice_date")},
                     {"supplierInvoiceNo", r.text("supplier_invoice_no")},
                     {"supplierId", r.text("supplier_id")},
                     {"supplierName", r.text("supplier_name")},
                     {"warehouseCode", r.text("warehouse_code")},
                     {"totalAmount", paise_text(amount)},
                     {"outstanding", paise_text(posted ? amount - r.int64("amount_paid_paise") -
                                                             r.int64("amount_debited_paise")
                                                       : 0)},
                     {"status", r.text("status")}});
  }
  return http::Response::json(200, http::page_envelope(std::move(items), page, total));
}

// ---- Purchase history of a product.

constexpr db::Sql kHistory =
    "SELECT i.id AS invoice_id, i.document_no, i.supplier_invoice_date, i.supplier_name, l.batch_no, "
    "l.quantity_thousandths, l.packing_label, l.free_quantity_thousandths, l.rate, l.discount_thousandths, l.mrp, "
    "l.unit_cost FROM purchase_invoice_lines l JOIN purchase_invoices i ON i.id = l.invoice_id "
    "WHERE l.product_id = :product_id AND i.status = 'POSTED' AND " CVL_WAREHOUSE_ALLOWED("i.warehouse_id")
    " ORDER BY i.supplier_invoice_date DESC, i.posted_at DESC, l.line_no LIMIT 100";

// Returns at most the 100 newest lines, and an empty array, not an error, for a product that was
// never bought. Only posted bills are read, which is why the document number is taken as plain
// text here while the register allows it to be null.
Result<http::Response> purchase_history(const http::Request& request, TenantContext& context) {
  CVL_TRY(rows, context.db.query(kHistory, {{"product_id", request.param("id")}, {"user_id", context.user().user_id}}));
  Json items = Json::array();
  for (const db::Row& r : rows) {
    // Free quantity and discount may be null in the table and stay null in the reply, so a missing
    // value is not shown as zero. The other figures are scaled integers: a quantity of 12500 at
    // scale 3 is 12.5, and a rate of 1234500 at scale 4 is 123.45.
    auto free = r.optional_int64("free_quantity_thousandths");
    auto discount = r.optional_int64("discount_thousandths");
    items.push_back({{"purchaseInvoiceId", r.text("invoice_id")},
                     {"documentNo", r.text("document_no")},
                     {"date", r.text("supplier_invoice_date")},
                     {"supplierName", r.text("supplier_name")},
                     {"batchNo", r.text("batch_no")},
                     {"quantity", at_scale(r.int64("quantity_thousandths"), 3)},
                     {"packing", r.text("packing_label")},
                     {"freeQuantity", free ? Json(at_scale(*free, 3)) : Json(nullptr)},
                     {"rate", at_scale(r.int64("rate"), 4)},
                     {"discountPct", discount ? Json(at_scale(*discount, 3)) : Json(nullptr)},
                     {"mrp", at_scale(r.int64("mrp"), 4)},
                     {"landedCost", at_scale(r.int64("unit_cost"), 4)}});
  }
  return http::Response::json(200, items);
}

}  // namespace

void add_purchase_invoice_routes(http::Router& router, db::TenantStore& store, const domain::Clock& clock) {
  TenantRoutes routes(router, store, clock);
  using http::Access;
  using http::Method;
  const auto view = Access::all_of({"PURCHASE_VIEW"});
  const auto create_access = Access::all_of({"PURCHASE_CREATE"});
  routes.add({.method = Method::Get, .path = "/purchase-invoices", .access = view, .handler = list});
  routes.add({.method = Method::Get, .path = "/purchase-invoices/{id}", .access = view, .handler = get_one});
  // HeldByDocument goes with create_holding_key in the handler; change the two together.
  routes.add({.method = Method::Post,
              .path = "/purchase-invoices",
              .access = create_access,
              .handler = create,
              .idempotency = http::IdempotencyKeys::HeldByDocument});
  routes.add({.method = Method::Put, .path = "/purchase-invoices/{id}", .access = create_access, .handler = update});
  // Posting has a permission of its own, while editing and cancelling a draft share the one for
  // creating it, so drafting and posting can be given to different people.
  routes.add({.method = Method::Post,
              .path = "/purchase-invoices/{id}/post",
              .access = Access::all_of({"PURCHASE_POST"}),
              .handler = post,
              .body = http::Body::None});
  routes.add({.method = Method::Post,
              .path = "/purchase-invoices/{id}/cancel",
              .access = create_access,
              .handler = cancel,
              .body = http::Body::None});
  // Either permission is enough, so stock staff can see buying rates and landed costs without
  // access to the bills themselves.
  routes.add({.method = Method::Get,
              .path = "/products/{id}/purchase-history",
              .access = Access::any_of({"PURCHASE_VIEW", "INVENTORY_VIEW"}),
              .handler = purchase_history});
}

}  // namespace cvl::service::api
