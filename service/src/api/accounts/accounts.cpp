/*
 * Lists the chart of accounts and creates or updates single accounts. Both writes parse the body
 * with read_account_form and then share save, which opens a write transaction, checks the rules
 * that need the database, moves the default-bank flag, writes the row, reads the answer back and
 * commits. The update reads the current row before that transaction starts, so the version test in
 * kUpdate is what catches a change made in between.
 */
#include "api/accounts/accounts.hpp"

#include <string>

#include "http/paging.hpp"
#include "http/records.hpp"
#include "api/accounts/account_form.hpp"
#include "api/tenant_routes.hpp"
#include "db/ids.hpp"
#include "books/chart.hpp"
#include "domain/decimal.hpp"

namespace cvl::service::api {

namespace {

using http::ApiError;
using http::FieldErrors;
using http::Json;
using http::Result;

// Balances count the vouchers of the branches the caller may see (see vouchers.hpp).
#define CVL_ACCOUNTS_SELECT                                                                                      \
  "SELECT a.id, a.code, a.name, a.description, a.account_type, a.status, a.is_control, a.system_code, "         \
  "a.is_default_bank, a.bank_name, a.bank_account_number, a.bank_ifsc, a.bank_branch, a.version, "              \
  CVL_ACCOUNT_GROUP_OF_A " AS account_group, "                                                                   \
  "CAST(COALESCE((SELECT SUM(l.debit_paise - l.credit_paise) FROM voucher_lines l "                            \
  "JOIN vouchers v ON v.id = l.voucher_id WHERE l.account_id = a.id AND ("                                      \
  "EXISTS (SELECT 1 FROM users u WHERE u.id = :user_id AND u.is_owner = 1) "                                    \
  "OR NOT EXISTS (SELECT 1 FROM user_branches ub WHERE ub.user_id = :user_id) "                                 \
  "OR EXISTS (SELECT 1 FROM user_branches ub WHERE ub.user_id = :user_id AND ub.branch_id = v.branch_id))), 0) " \
  "AS BIGINT) AS balance FROM ledger_accounts a"

// Both statements need :user_id as well as :id or nothing, because the balance subquery filters
// vouchers by the caller's branches. An owner, or a user with no user_branches rows, has the
// vouchers of every branch counted.
constexpr db::Sql kAccounts = CVL_ACCOUNTS_SELECT " ORDER BY a.code";
constexpr db::Sql kAccount = CVL_ACCOUNTS_SELECT " WHERE a.id = :id";

Json text_or_null(const db::Row& row, const char* column) {
  auto text = row.optional_text(column);
  return text ? Json(*text) : Json(nullptr);
}

// The balance is debits less credits in paise: 50000 debit and 20000 credit give 30000, shown as
// an amount with two decimals, and an account with more credit comes out negative. The four bank
// fields are null outside BANK, whatever the columns hold.
Json account_json(const db::Row& a) {
  const std::string group = a.text("account_group");
  const bool bank = group == "BANK";
  return {{"id", a.text("id")},
          {"code", a.text("code")},
          {"name", a.text("name")},
          {"description", text_or_null(a, "description")},
          {"accountType", a.text("account_type")},
          {"accountGroup", group},
          {"status", a.text("status")},
          {"isControl", a.int64("is_control") != 0},
          {"systemCode", text_or_null(a, "system_code")},
          {"balance", domain::Decimal::of_units(a.int64("balance"), 2).to_string()},
          {"bankName", bank ? text_or_null(a, "bank_name") : Json(nullptr)},
          {"accountNumber", bank ? text_or_null(a, "bank_account_number") : Json(nullptr)},
          {"ifsc", bank ? text_or_null(a, "bank_ifsc") : Json(nullptr)},
          {"bankBranch", bank ? text_or_null(a, "bank_branch") : Json(nullptr)},
          {"isDefaultBank", a.int64("is_default_bank") != 0},
          {"version", a.int64("version")}};
}

Result<http::Response> list_accounts(const http::Request&, TenantContext& context) {
  CVL_TRY(rows, context.db.query(kAccounts, {{"user_id", context.user().user_id}}));
  Json list = Json::array();
  for (const db::Row& row : rows) list.push_back(account_json(row));
  return http::Response::json(200, list);
}

// Compares without regard to case, so "cash" collides with "CASH". Leaving out :id lets an update
// keep its own code; on create the new id matches no row.
constexpr db::Sql kCodeTaken = "SELECT COUNT(*) FROM ledger_accounts WHERE lower(code) = lower(:code) AND id <> :id";

constexpr db::Sql kCurrent =
    "SELECT a.id, a.code, a.account_type, a.status, a.system_code, a.is_default_bank, " CVL_ACCOUNT_GROUP_OF_A
    " AS account_group, a.version FROM ledger_accounts a WHERE a.id = :id";

// The one default bank: the others give it up before this account takes it (a unique index holds
// at most one).
constexpr db::Sql kDropOtherDefault =
    "UPDATE ledger_accounts SET is_default_bank = 0, version = version + 1, updated_at = :now "
    "WHERE is_default_bank = 1 AND id <> :id";

// A new account starts as no control account at version 1, and system_code is not set.
constexpr db::Sql kInsert =
    "INSERT INTO ledger_accounts (id, code, name, description, account_type, account_group, status, is_control, "
    "is_default_bank, bank_name, bank_account_number, bank_ifsc, bank_branch, created_at, updated_at, version) "
    "VALUES (:id, :code, :name, :description, :account_type, :account_group, :status, 0, :is_default_bank, "
    ":bank_name, :bank_account_number, :bank_ifsc, :bank_branch, :now, :now, 1)";

// Control and system codes are never written from the form.
constexpr db::Sql kUpdate =
    "UPDATE ledger_accounts SET code = :code, name = :name, description = :description, account_type = :account_type, "
    "account_group = :account_group, status = :status, is_default_bank = :is_default_bank, bank_name = :bank_name, "
    "bank_account_number = :bank_account_number, bank_ifsc = :bank_ifsc, bank_branch = :bank_branch, "
    "updated_at = :now, version = version + 1 WHERE id = :id AND version = :version";

// The form holds bank details only for the BANK group, so true also means the account is in BANK.
bool makes_default(const accounts::AccountForm& form) { return form.bank && form.bank->is_default; }

// Checks every account shares: a free code, and a default bank that is active.
http::Status check_common(db::Executor& tx, const accounts::AccountForm& form, const std::string& id,
                          FieldErrors& errors) {
  // Broken rules go into `errors`; a failed status from this function means the query itself
  // failed.
  CVL_TRY(taken, tx.query_int64(kCodeTaken, {{"code", form.code}, {"id", id}}));
  if (taken > 0) errors.emplace("code", "Another account has this code");
  if (makes_default(form) && form.status != "ACTIVE") errors.emplace("bank.isDefault", "The default bank must be active");
  return http::ok_status();
}

// A system account keeps its code, type, group and status; the default bank stays the default
// until another account takes its place, so there is always exactly one.
void check_against_current(const db::Row& current, const accounts::AccountForm& form, FieldErrors& errors) {
  // An ordinary account has no system code and skips these checks. A changed type is reported
  // alone, since a new type usually brings a new group with it.
  if (!current.is_null("system_code")) {
    if (form.code != current.text("code")) errors.emplace("code", "The code of a system account cannot change");
    if (form.account_type != current.text("account_type")) {
      errors.emplace("accountType", "The type of a system account cannot change");
    } else if (form.account_group != current.text("account_group")) {
      errors.emplace("accountGroup", "The group of a system account cannot change");
    }
    if (form.status != current.text("status")) errors.emplace("status", "A system account cannot be deactivated");
  }
  // Catches a default bank that is sent without the flag. The error goes to bank.isDefault when
  // bank details came along, and to accountGroup when there are none, as after a move out of BANK.
  // A status error already present is enough, so no second message is added.
  if (current.int64("is_default_bank") != 0 && !makes_default(form) && !errors.contains("status")) {
    errors.emplace(form.bank ? "bank.isDefault" : "accountGroup",
                   "This is the default bank: make another bank account the default first");
  }
}

// Reads through the open transaction, so the row just written is seen before commit, with its new
// version and the caller's own balance.
Result<http::Response> answer(db::Executor& tx, TenantContext& context, const std::string& id, int status) {
  CVL_TRY(row, tx.query_one(kAccount, {{"id", id}, {"user_id", context.user().user_id}}));
  return http::Response::json(status, account_json(row));
}

// `current` is null for a create and otherwise the stored row, which the caller must keep alive
// during the call. It also decides between insert and update and between status 201 and 200.
Result<http::Response> save(TenantContext& context, const accounts::AccountForm& form, const std::string& id,
                            const db::Row* current) {
  CVL_TRY(tx, context.db.begin(db::Access::ReadWrite));
  FieldErrors errors;
  // Runs inside the write transaction, together with the write it guards. Both checks add to one
  // map, so the caller gets their errors in one answer.
  CVL_CHECK(check_common(tx, form, id, errors));
  if (current) check_against_current(*current, form, errors);
  if (!errors.empty()) return ApiError::validation(std::move(errors));

  const std::string now = db::now_text();
  // Also raises the version of the account that loses the flag, so an edit of that account begun
  // earlier is refused as stale.
  if (makes_default(form)) CVL_CHECK(tx.execute(kDropOtherDefault, {{"id", id}, {"now", now}}));
  if (!current) {
    CVL_CHECK(tx.execute(kInsert, accounts::account_params(form, id, now)));
  } else {
    db::Params params = accounts::account_params(form, id, now, form.version.value_or(0));
    CVL_TRY(changed, tx.execute(kUpdate, params));
    // The row is matched on id and version: a form with version 3 changes nothing once the row is
    // at 4. Returning here skips the commit, so the default dropped above is not committed either.
    if (changed == 0) return ApiError::stale_version();
  }
  // Built before the commit, so a failed read returns an error with nothing committed. The log
  // note is set after it and names only saved accounts.
  CVL_TRY(response, answer(tx, context, id, current ? 200 : 201));
  CVL_CHECK(tx.commit());
  context.log_note = "account " + form.code;
  return response;
}

Result<http::Response> create_account(const http::Request& request, TenantContext& context) {
  CVL_TRY(form, accounts::read_account_form(request.json, false));
  return save(context, form, db::new_id(), nullptr);
}

Result<http::Response> update_account(const http::Request& request, TenantContext& context) {
  CVL_TRY(form, accounts::read_account_form(request.json, true));
  const std::string id(request.param("id"));
  CVL_TRY(current, context.db.query_optional(kCurrent, {{"id", id}}));
  if (!current) return ApiError::not_found("No such account");
  // An early answer for a stale form, before a transaction is opened; kUpdate repeats the test at
  // the moment of writing.
  CVL_CHECK(http::check_version(form.version.value_or(0), current->int64("version")));
  return save(context, form, id, &*current);
}

}  // namespace

void add_account_routes(http::Router& router, db::TenantStore& store) {
  TenantRoutes routes(router, store);
  routes.add({http::Method::Get, "/accounting/accounts", http::Access::any_of({"ACCOUNTING_VIEW", "PAYMENT_VIEW"}),
              list_accounts});
  const auto post = http::Access::all_of({"ACCOUNTING_POST"});
  routes.add({http::Method::Post, "/accounting/accounts", post, create_account});
  routes.add({http::Method::Put, "/accounting/accounts/{id}", post, update_account});
}

}  // namespace cvl::service::api
