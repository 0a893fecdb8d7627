/*
 * Serves the day book, single vouchers, manual postings and reversals as JSON over a tenant's
 * database. The queries that fetch vouchers carry the branch test in their SQL, so a voucher
 * outside the user's branches gives the same answer as one that does not exist. A manual posting
 * is read by the form code first; account checks, choice of branch, year check, posting and the
 * read-back for the answer then share one transaction. A reversal looks up its voucher and posts
 * within one transaction too. Errors return before the commit, and amounts stay in whole paise
 * until they are written as text.
 */
#include "api/accounts/vouchers.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "http/paging.hpp"
#include "api/accounts/vouchers_form.hpp"
#include "api/tenant_routes.hpp"
#include "books/number_series.hpp"
#include "books/posting.hpp"
#include "domain/calendar_date.hpp"
#include "domain/decimal.hpp"
#include "tenancy/fields.hpp"

namespace cvl::service::api {

namespace {

using http::ApiError;
using http::FieldErrors;
using http::Json;
using http::Result;

// The caller may see a voucher of branch `v.branch_id`: the owner sees every branch, as does a
// user without branch limits; anyone else only the branches listed for them.
#define CVL_VOUCHER_VISIBLE                                                                     \
  "(EXISTS (SELECT 1 FROM users u WHERE u.id = :user_id AND u.is_owner = 1) "                  \
  "OR NOT EXISTS (SELECT 1 FROM user_branches ub WHERE ub.user_id = :user_id) "                \
  "OR EXISTS (SELECT 1 FROM user_branches ub WHERE ub.user_id = :user_id AND ub.branch_id = v.branch_id))"

// Both ends of the period are included, and a NULL `:type` switches the type filter off. The
// visibility test brings its own outer brackets; without them its ORs would escape the date and
// type conditions.
constexpr db::Sql kDayBook =
    "SELECT v.id, v.voucher_date, v.voucher_no, v.voucher_type, v.source_type, v.narration, v.total_paise, "
    "v.status, b.code AS branch_code FROM vouchers v JOIN branches b ON b.id = v.branch_id "
    "WHERE v.voucher_date >= :from AND v.voucher_date <= :to AND (:type IS NULL OR v.voucher_type = :type) AND "
    CVL_VOUCHER_VISIBLE " ORDER BY v.voucher_date, v.voucher_no";

// `r` is the voucher this one reverses and `x` the voucher that reverses this one. Both are left
// joins, so a voucher with neither still yields its row. Two reversals of one voucher would yield
// two rows here, where the caller expects one at most.
constexpr db::Sql kVoucher =
    "SELECT v.id, v.voucher_no, v.voucher_type, v.voucher_date, v.narration, v.source_type, v.source_id, "
    "v.source_no, v.status, v.reversal_of, v.reversal_reason, v.total_paise, v.created_at, v.version, "
    "b.code AS branch_code, r.voucher_no AS reversal_of_no, x.id AS reversed_by_id, x.voucher_no AS reversed_by_no "
    "FROM vouchers v JOIN branches b ON b.id = v.branch_id LEFT JOIN vouchers r ON r.id = v.reversal_of "
    "LEFT JOIN vouchers x ON x.reversal_of = v.id WHERE v.id = :id AND " CVL_VOUCHER_VISIBLE;

// Has no branch test of its own: run it only after kVoucher has found the voucher for this user.
// The party type is part of each join, so an id present among both customers and suppliers picks
// up the right name, and a line without a party gets NULL.
constexpr db::Sql kVoucherLines =
    "SELECT l.line_no, l.account_id, a.code AS account_code, a.name AS account_name, l.party_type, l.party_id, "
    "COALESCE(c.name, s.name) AS party_name, l.narration, l.debit_paise, l.credit_paise "
    "FROM voucher_lines l JOIN ledger_accounts a ON a.id = l.account_id "
    "LEFT JOIN customers c ON l.party_type = 'CUSTOMER' AND c.id = l.party_id "
    "LEFT JOIN suppliers s ON l.party_type = 'SUPPLIER' AND s.id = l.party_id "
    "WHERE l.voucher_id = :id ORDER BY l.line_no";

// No row means missing or not visible to the user; a row with a NULL source_type is a manual
// voucher, which may be reversed.
constexpr db::Sql kReversible =
    "SELECT v.source_type FROM vouchers v WHERE v.id = :id AND " CVL_VOUCHER_VISIBLE;

#undef CVL_VOUCHER_VISIBLE

// The user's default branch while it is active, else the head office.
constexpr db::Sql kPostingBranch =
    "SELECT COALESCE((SELECT b.id FROM users u JOIN branches b ON b.id = u.default_branch_id "
    "WHERE u.id = :user_id AND b.status = 'ACTIVE'), (SELECT id FROM branches WHERE is_head_office = 1)) AS id";

// Any one of three marks makes an account cash or bank: its system code, its group or the default
// bank flag. A NULL system code does no harm, since the other marks still count and an unknown
// result falls to ELSE 0. Status is returned, not filtered on, so that an inactive account can be
// told from a missing one.
constexpr db::Sql kManualAccount =
    "SELECT id, code, name, status, is_control, "
    "CASE WHEN system_code IN ('CASH', 'BANK') OR account_group IN ('CASH', 'BANK') OR is_default_bank = 1 "
    "THEN 1 ELSE 0 END AS is_cash_or_bank FROM ledger_accounts WHERE id = :id";

// Paise as text with two decimals: 12345 gives "123.45".
std::string money(std::int64_t paise) { return domain::Decimal::of_units(paise, 2).to_string(); }

// Keeps the key in the answer with a JSON null when the column is NULL, so clients find the same
// keys for every voucher.
Json text_or_null(const db::Row& row, const char* column) {
  auto text = row.optional_text(column);
  return text ? Json(*text) : Json(nullptr);
}

// "SALES_INVOICE" → "Sales invoice", as the screens label codes.
std::string code_label(std::string code) {
  for (std::size_t i = 0; i < code.size(); ++i) {
    // Underscores become spaces and capitals after the first character become small; only ASCII
    // letters are touched.
    if (code[i] == '_') {
      code[i] = ' ';
    } else if (i > 0 && code[i] >= 'A' && code[i] <= 'Z') {
      code[i] = static_cast<char>(code[i] - 'A' + 'a');
    }
  }
  return code;
}

// Takes any executor, so it can read within an open transaction: post_manual uses it to read a
// voucher that is not committed yet. The branch test applies there as well.
Result<Json> voucher_json(db::Executor& db, const std::string& id, const std::string& user_id) {
  CVL_TRY(found, db.query_optional(kVoucher, {{"id", id}, {"user_id", user_id}}));
  if (!found) return ApiError::not_found("No such voucher");
  const db::Row& v = *found;
  CVL_TRY(rows, db.query(kVoucherLines, {{"id", id}}));
  Json lines = Json::array();
  for (const db::Row& l : rows) {
    lines.push_back({{"lineNo", l.int64("line_no")},
                     {"accountId", l.text("account_id")},
                     {"accountCode", l.text("account_code")},
                     {"accountName", l.text("account_name")},
                     {"partyType", text_or_null(l, "party_type")},
                     {"partyId", text_or_null(l, "party_id")},
                     {"partyName", text_or_null(l, "party_name")},
                     {"narration", text_or_null(l, "narration")},
                     {"debit", money(l.int64("debit_paise"))},
                     {"credit", money(l.int64("credit_paise"))}});
  }
  return Json{{"id", v.text("id")},
              {"voucherNo", v.text("voucher_no")},
              {"voucherType", v.text("voucher_type")},
              {"voucherDate", v.text("voucher_date")},
              {"branchCode", v.text("branch_code")},
              {"narration", v.text("narration")},
              {"sourceType", text_or_null(v, "source_type")},
              {"sourceId", text_or_null(v, "source_id")},
              {"sourceNo", text_or_null(v, "source_no")},
              {"status", v.text("status")},
              {"reversalOf", text_or_null(v, "reversal_of")},
              {"reversalOfNo", text_or_null(v, "reversal_of_no")},
              {"reversalReason", text_or_null(v, "reversal_reason")},
              {"reversedById", text_or_null(v, "reversed_by_id")},
              {"reversedByNo", text_or_null(v, "reversed_by_no")},
              {"totalAmount", money(v.int64("total_paise"))},
              {"createdAt", v.text("created_at")},
              {"version", v.int64("version")},
              {"lines", std::move(lines)}};
}

// A date query parameter: absent → `fallback`; not a date → 400.
Result<std::string> date_param(const http::Request& request, const char* name, const std::string& fallback) {
  const auto given = request.query_param(name);
  // An empty value, as in `?from=`, counts as absent.
  if (!given || given->empty()) return fallback;
  if (!domain::parse_iso_date(*given)) {
    return ApiError::bad_request(std::string("`") + name + "` must be a date as YYYY-MM-DD");
  }
  return *given;
}

Result<http::Response> day_book(const http::Request& request, TenantContext& context) {
  const std::string today = context.today();
  // `to` is read first because it is the default for `from`. With neither given the book covers
  // today; with only `to=2024-03-31` it covers that one day; with only `from` it runs from that
  // day to today.
  CVL_TRY(to, date_param(request, "to", today));
  CVL_TRY(from, date_param(request, "from", to));
  // Text comparison is enough, as YYYY-MM-DD sorts in calendar order. Equal dates pass and give
  // one day; a future `from` without a `to` is refused here, because `to` is then today.
  if (from > to) return ApiError::bad_request("`from` must not be after `to`");
  std::optional<std::string> type;
  if (const auto given = request.query_param("type"); given && !given->empty()) {
    // A mistyped type is refused rather than answered with an empty list, which would look like a
    // period without vouchers.
    if (std::find(std::begin(books::kVoucherTypes), std::end(books::kVoucherTypes), *given) ==
        std::end(books::kVoucherTypes)) {
      return ApiError::bad_request("Unknown voucher type");
    }
    type = *given;
  }
  // When no type was asked for, `type` is still empty here and binds as NULL, which lets every
  // type through.
  CVL_TRY(rows, context.db.query(kDayBook, {{"from", from}, {"to", to}, {"type", type}, {"user_id", context.user().user_id}}));
  Json list = Json::array();
  for (const db::Row& v : rows) {
    list.push_back({{"id", v.text("id")},
                    {"voucherDate", v.text("voucher_date")},
                    {"voucherNo", v.text("voucher_no")},
                    {"voucherType", v.text("voucher_type")},
                    {"sourceType", text_or_null(v, "source_type")},
                    {"narration", v.text("narration")},
                    {"totalAmount", money(v.int64("total_paise"))},
                    {"status", v.text("status")},
                    {"branchCode", v.text("branch_code")}});
  }
  return http::Response::json(200, list);
}

Result<http::Response> one_voucher(const http::Request& request, TenantContext& context) {
  CVL_TRY(voucher, voucher_json(context.db, std::string(request.param("id")), context.user().user_id));
  return http::Response::json(200, voucher);
}

// Account checks of a manual voucher: each account exists, is active and not a control account,
// and the cash and bank accounts sit where the voucher type needs them.
http::Status check_manual_accounts(db::Executor& tx, const vouchers::ManualVoucher& voucher) {
  FieldErrors errors;
  bool cash_or_bank_debited = false;
  bool cash_or_bank_credited = false;
  for (std::size_t i = 0; i < voucher.lines.size(); ++i) {
    const vouchers::ManualLine& line = voucher.lines[i];
    // The form refuses a request with any unreadable line, so positions in `voucher.lines` are the
    // positions in the request and the key points at the right row.
    const std::string field = "lines[" + std::to_string(i) + "].accountId";
    // A failed query ends the check at once, whereas faults of the accounts are gathered so the
    // user sees them together.
    CVL_TRY(found, tx.query_optional(kManualAccount, {{"id", line.account_id}}));
    if (!found) {
      errors.emplace(field, "No such account");
      continue;
    }
    const db::Row& account = *found;
    // A line gets one message at most, the first that applies: control account, then inactive,
    // then not cash or bank on a contra.
    if (account.int64("is_control") != 0) {
      errors.emplace(field, "Control accounts are kept by documents and cannot be used in manual vouchers");
    } else if (account.text("status") != "ACTIVE") {
      errors.emplace(field, "This account is inactive");
    } else if (voucher.voucher_type == "CONTRA" && account.int64("is_cash_or_bank") == 0) {
      errors.emplace(field, "A contra voucher moves money between cash and bank accounts only");
    }
    // Noted for every voucher type, but read below only for PAYMENT and RECEIPT. A payment that
    // debits BANK and credits CASH passes, since one credited cash or bank line is enough; one
    // that only debits BANK does not.
    if (account.int64("is_cash_or_bank") != 0) {
      cash_or_bank_debited = cash_or_bank_debited || line.debit > 0;
      cash_or_bank_credited = cash_or_bank_credited || line.credit > 0;
    }
  }
  // Asked only when each line is sound: with an account missing or refused, the side it was meant
  // to fill is unknown and this message could mislead.
  if (errors.empty() && voucher.voucher_type == "PAYMENT" && !cash_or_bank_credited) {
    errors.emplace("lines", "A payment is paid out of a cash or bank account: credit one");
  }
  if (errors.empty() && voucher.voucher_type == "RECEIPT" && !cash_or_bank_debited) {
    errors.emplace("lines", "A receipt is received into a cash or bank account: debit one");
  }
  if (!errors.empty()) {
    // A single fault becomes the overall message itself; several get a general one. The text is
    // copied before `errors` is moved away below.
    std::string detail = errors.size() == 1 ? errors.begin()->second : "Some voucher lines are not valid";
    return ApiError::validation(std::move(errors), std::move(detail));
  }
  return http::ok_status();
}

Result<http::Response> post_manual(const http::Request& request, TenantContext& context) {
  // Checked before the transaction is opened, so a malformed request never starts a write.
  CVL_TRY(voucher, vouchers::read_manual_voucher(request.json, context.today()));
  const std::string& user_id = context.user().user_id;
  CVL_TRY(tx, context.db.begin(db::Access::ReadWrite));
  CVL_CHECK(check_manual_accounts(tx, voucher));
  CVL_TRY(branch, tx.query_one(kPostingBranch, {{"user_id", user_id}}));
  // The query always gives one row, so a missing head office shows as a NULL id and not as an
  // absent row.
  if (branch.is_null("id")) return ApiError::internal("the workspace has no head office");

  books::VoucherDraft draft;
  draft.voucher_type = voucher.voucher_type;
  draft.voucher_date = voucher.voucher_date;
  draft.branch_id = branch.text("id");
  draft.narration = voucher.narration;
  draft.created_by = user_id;
  for (const vouchers::ManualLine& line : voucher.lines) {
    books::VoucherLine posted;
    posted.account_id = line.account_id;
    // The form's amounts are whole paise, so scale 2 restores them: 150050 becomes 1500.50.
    posted.debit = domain::Decimal::of_units(line.debit, 2);
    posted.credit = domain::Decimal::of_units(line.credit, 2);
    posted.narration = line.narration;
    draft.lines.push_back(std::move(posted));
  }
  // A closed year is a fault of the date chosen: say so beside the date field.
  if (auto year = books::open_financial_year(tx, voucher.voucher_date); !year) {
    // Only a validation error is tied to the date field; other errors, such as a failed query, go
    // back unchanged.
    ApiError error = std::move(year).error();
    if (error.code == http::ErrorCode::Validation) error.errors.emplace("voucherDate", error.detail);
    return error;
  }
  CVL_TRY(posted, books::post_voucher(tx, draft));
  // Read back before the commit, so that the answer shows the stored voucher and a failed read
  // returns without committing it.
  CVL_TRY(answer, voucher_json(tx, posted.id, user_id));
  CVL_CHECK(tx.commit());
  // Set after the commit, so the note names only a voucher that was really stored.
  context.log_note = "voucher " + posted.voucher_no;
  return http::Response::json(201, answer);
}

Result<http::Response> reverse(const http::Request& request, TenantContext& context) {
  const std::string id(request.param("id"));
  const auto reason = request.json.find("reason");
  // Only a value of another type, such as a number, is refused here; a missing or null reason goes
  // on to the blank test and gets the message asking for one.
  if (reason != request.json.end() && !reason->is_null() && !reason->is_string()) {
    return ApiError::validation({{"reason", "Must be text"}});
  }
  // The end test must come first, as the iterator may not be dereferenced there. By now any other
  // value is a string.
  const std::string why = reason == request.json.end() || reason->is_null() ? std::string() : reason->get<std::string>();
  if (http::trim_blanks(why).empty()) return ApiError::validation({{"reason", "Enter a reason for the reversal"}});
  // The trimmed copy serves only the blank test; the length limit and the posting use the reason
  // as typed.
  if (tenancy::text_length(why) > 500) return ApiError::validation({{"reason", "Must be at most 500 characters"}});

  const std::string& user_id = context.user().user_id;
  CVL_TRY(tx, context.db.begin(db::Access::ReadWrite));
  CVL_TRY(found, tx.query_optional(kReversible, {{"id", id}, {"user_id", user_id}}));
  if (!found) return ApiError::not_found("No such voucher");
  // A source type marks a voucher posted by a document. Reversing it here would leave that
  // document and the books disagreeing.
  if (const auto source = found->optional_text("source_type")) {
    return ApiError::validation({}, "This voucher was posted automatically from " + code_label(*source) +
                                        "; correct it through that document.");
  }
  // The reversal carries today's date, not that of the voucher it reverses.
  CVL_TRY(reversal, books::post_reversal(tx, id, context.today(), why, user_id));
  CVL_CHECK(tx.commit());
  context.log_note = "reversal " + reversal.voucher_no;
  return http::Response::json(201, Json{{"id", reversal.id}, {"voucherNo", reversal.voucher_no}});
}

}  // namespace

// Binds each path to its handler: the two reading routes share one permission and the two writing
// routes the other.
void add_voucher_routes(http::Router& router, db::TenantStore& store, const domain::Clock& clock) {
  TenantRoutes routes(router, store, clock);
  const auto view = http::Access::all_of({"ACCOUNTING_VIEW"});
  const auto post = http::Access::all_of({"ACCOUNTING_POST"});
  routes.add({http::Method::Get, "/accounting/vouchers", view, day_book});
  routes.add({http::Method::Get, "/accounting/vouchers/{id}", view, one_voucher});
  routes.add({http::Method::Post, "/accounting/vouchers", post, post_manual});
  routes.add({http::Method::Post, "/accounting/vouchers/{id}/reverse", post, reverse});
}

}  // namespace cvl::service::api
