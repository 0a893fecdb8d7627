/*
 * Serves the company profile, the branches and the warehouses of a tenant. Tables of TextField
 * describe the forms and drive both the checks in read_texts and the parameters of the SQL
 * statements, which use the column names. A PUT checks its body first, then works in one write
 * transaction: compare the version, update under a version guard, read the record back for the
 * answer. Branches and warehouses share their list, read and status routes through RecordResource,
 * while the company has handlers of its own.
 */
#include "api/admin/organisation.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/audit_note.hpp"
#include "api/tenant_routes.hpp"
#include "db/ids.hpp"
#include "domain/calendar_date.hpp"
#include "http/paging.hpp"
#include "http/records.hpp"
#include "tenancy/fields.hpp"
#include "tenancy/registration.hpp"

namespace cvl::service::api {

namespace {

using http::ApiError;
using http::FieldErrors;
using http::Json;
using http::Result;

// ---- Reading and checking a form's fields.

enum class Case { AsTyped, Upper };

// One text field of a form: its name in the API, its column, its length limits and, when it
// has one, a pattern check with its own message.
struct TextField {
  // Also the key under which the text is kept in Texts and under which an error is reported, so it
  // must be unique within a form.
  const char* name;
  // Doubles as the name of the SQL parameter: the column `legal_name` fills `:legal_name`. A field
  // added to a form therefore needs the same name in the INSERT and UPDATE statements.
  const char* column;
  std::size_t min = 0;  // 0: optional
  // Inclusive, and measured after trimming. Each entry must set it, because the default of 0 would
  // refuse any text at all.
  std::size_t max = 0;
  // Applied before the length and pattern checks, and the changed text is the one stored.
  Case letters = Case::AsTyped;
  bool (*pattern)(std::string_view) = nullptr;  // checked when the text is not empty
  std::string_view pattern_message = {};
  std::string_view required_message = {};  // when shorter than min; else the length message
};

// With limits 2 and 200 this reads "Enter 2 to 200 characters"; an optional field with limit 200
// gets "Must be at most 200 characters".
std::string length_message(const TextField& field) {
  if (field.min > 0) return "Enter " + std::to_string(field.min) + " to " + std::to_string(field.max) + " characters";
  return "Must be at most " + std::to_string(field.max) + " characters";
}

// The trimmed texts of a form, by field name; missing and null fields read as empty.
using Texts = std::map<std::string, std::string, std::less<>>;

// Goes through the whole form even after a failure, so the user sees the faulty fields together,
// with one message each. Each field gets an entry in the result, refused or not, which is what
// lets later code use `texts.at()` without testing for the key.
Texts read_texts(const Json& body, const std::vector<TextField>& fields, FieldErrors& errors) {
  Texts texts;
  for (const TextField& field : fields) {
    std::string text;
    const auto found = body.find(field.name);
    if (found != body.end() && !found->is_null()) {
      if (!found->is_string()) {
        errors.emplace(field.name, "Must be text");
        // Creates an empty entry for the refused field; without it check_state_and_gstin would
        // throw on a `stateCode` sent as a number.
        texts[field.name];
        continue;
      }
      text = std::string(http::trim_blanks(found->get_ref<const std::string&>()));
    }
    if (field.letters == Case::Upper) {
      // The cast to unsigned char matters: std::toupper is undefined for negative values, which
      // the bytes of non-ASCII text can be where char is signed.
      std::transform(text.begin(), text.end(), text.begin(),
                     [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    }
    const std::size_t length = tenancy::text_length(text);
    // Length is judged before the pattern, and only the first failure is reported. A blank text in
    // a required field stops here, while a blank optional field passes all three tests without its
    // pattern being run.
    if (length < field.min) {
      errors.emplace(field.name, field.required_message.empty() ? length_message(field)
                                                                : std::string(field.required_message));
    } else if (length > field.max) {
      errors.emplace(field.name, length_message(field));
    } else if (!text.empty() && field.pattern != nullptr && !field.pattern(text)) {
      errors.emplace(field.name, std::string(field.pattern_message));
    }
    texts[field.name] = std::move(text);
  }
  return texts;
}

// Blank form fields are stored as NULL, not as empty text, so that reading them back gives null in
// the JSON. Required fields cannot arrive here empty, as read_texts has refused them by then.
db::Value text_or_null(const std::string& text) { return text.empty() ? db::Value() : db::Value(text); }

// The opposite direction of the overload above: a NULL column becomes a JSON null.
Json text_or_null(const db::Row& row, const char* column) {
  auto text = row.optional_text(column);
  return text ? Json(*text) : Json(nullptr);
}

// 1 to 20 letters, digits or hyphens (the form's one message covers the length too).
bool code_shaped(std::string_view code) {
  // An empty code would pass this test; the `min = 1` of the code fields refuses it before the
  // pattern is tried.
  return code.size() <= 20 && std::all_of(code.begin(), code.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// Accepts only real calendar days: 2024-02-29 passes, 2023-02-29 has the right shape but fails the
// final ok().
bool date_shaped(std::string_view date) {
  if (date.size() != 10 || date[4] != '-' || date[7] != '-') return false;
  // All eight digit positions are checked before std::stoi is called, which would throw on letters
  // and would accept a sign or leading blanks.
  for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u}) {
    if (date[i] < '0' || date[i] > '9') return false;
  }
  const int year = std::stoi(std::string(date.substr(0, 4)));
  const unsigned month = static_cast<unsigned>(std::stoi(std::string(date.substr(5, 2))));
  const unsigned day = static_cast<unsigned>(std::stoi(std::string(date.substr(8, 2))));
  return std::chrono::year_month_day(std::chrono::year(year), std::chrono::month(month), std::chrono::day(day)).ok();
}

// Tests the layout only, groups of 8, 4, 4, 4 and 12 hex digits, and takes either letter case.
// Whether such a record exists is for check_branch to find out.
bool uuid_shaped(std::string_view id) {
  if (id.size() != 36) return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    const char c = id[i];
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    // The four separator positions must hold a hyphen and the other 32 a hex digit; one character
    // out of place refuses the text.
    if ((i == 8 || i == 13 || i == 18 || i == 23) ? c != '-' : !hex) return false;
  }
  return true;
}

// Fields with a pattern: a wrong length gets the pattern's message, not a length message.
constexpr std::size_t kPatternMax = 100;

constexpr std::string_view kGstinMessage = "Invalid GSTIN";
constexpr std::string_view kStateMessage = "Select a state";
constexpr std::string_view kEmailMessage = "Invalid email";
constexpr std::string_view kCodeMessage = "1-20 letters, digits or hyphens";

// The state code must be one of the state table's; the GSTIN, when given, must start with it.
// Answers the state's name (empty when the code is refused).
std::string check_state_and_gstin(const Texts& texts, FieldErrors& errors) {
  // Works only for forms that have both `stateCode` and `gstin`, as the company and branch forms
  // do; with the warehouse form `at()` would throw.
  const std::string& code = texts.at("stateCode");
  std::string name(tenancy::state_name(code));
  // A code can have the right shape and still be missing from the state table, and that case is
  // caught here. A code already refused keeps its first message.
  if (!errors.contains("stateCode") && name.empty()) errors.emplace("stateCode", kStateMessage);
  const std::string& gstin = texts.at("gstin");
  // A GSTIN beginning with 27 beside state code 29 is refused. The comparison is skipped when
  // either field already has an error, because a mismatch would then only repeat the same mistake
  // under another name.
  if (!gstin.empty() && !errors.contains("gstin") && !errors.contains("stateCode") && gstin.substr(0, 2) != code) {
    errors.emplace("gstin", "GSTIN state code does not match the selected state");
  }
  return name;
}


// ---- Storage helpers.

// A PUT's guarded UPDATE changed nothing: the record is gone (404) or was changed since (409).
template <class Exec>
ApiError missing_or_stale(Exec& db, const db::Sql& exists, const std::string& id, std::string_view what) {
  // Runs only after the UPDATE has matched no row, since the row count alone cannot tell a missing
  // record from a newer version.
  CVL_TRY(found, db.query_optional(exists, {{"id", id}}));
  if (!found) return ApiError::not_found("No such " + std::string(what));
  return ApiError::stale_version();
}

// ---- The company profile.

const std::vector<TextField>& company_fields() {
  // Built once and shared by reading, writing and answering. A new field also needs its column in
  // kSelectCompany and kUpdateCompany, because company_json reads each listed column from the row
  // and put_company binds a parameter for each.
  static const std::vector<TextField> fields = {
      {.name = "legalName", .column = "legal_name", .min = 2, .max = 200},
      {.name = "tradeName", .column = "trade_name", .max = 200},
      {.name = "gstin", .column = "gstin", .max = kPatternMax, .letters = Case::Upper, .pattern = tenancy::valid_gstin,
       .pattern_message = kGstinMessage},
      {.name = "pan", .column = "pan", .max = kPatternMax, .letters = Case::Upper, .pattern = tenancy::valid_pan,
       .pattern_message = "Invalid PAN"},
      {.name = "drugLicenceNo", .column = "drug_licence_no", .max = 100},
      {.name = "drugLicenceNo2", .column = "drug_licence_no2", .max = 100},
      {.name = "drugLicenceValidTo", .column = "drug_licence_valid_to", .max = kPatternMax, .pattern = date_shaped,
       .pattern_message = "Enter a date as YYYY-MM-DD"},
      {.name = "addressLine1", .column = "address_line1", .max = 200},
      {.name = "addressLine2", .column = "address_line2", .max = 200},
      {.name = "city", .column = "city", .max = 100},
      {.name = "pincode", .column = "pincode", .max = kPatternMax, .pattern = tenancy::six_digit_pin,
       .pattern_message = "Six-digit PIN"},
      {.name = "stateCode", .column = "state_code", .min = 2, .max = 2, .pattern = tenancy::state_code_shaped,
       .pattern_message = kStateMessage, .required_message = kStateMessage},
      {.name = "phone", .column = "phone", .max = 30},
      {.name = "email", .column = "email", .max = 254, .pattern = tenancy::email_shaped, .pattern_message = kEmailMessage},
      {.name = "bankName", .column = "bank_name", .max = 120},
      {.name = "bankAccountNo", .column = "bank_account_no", .max = 40},
      {.name = "bankIfsc", .column = "bank_ifsc", .max = kPatternMax, .letters = Case::Upper, .pattern = tenancy::valid_ifsc,
       .pattern_message = "Invalid IFSC"},
      {.name = "bankBranch", .column = "bank_branch", .max = 120},
      {.name = "invoiceTerms", .column = "invoice_terms", .max = 2000},
      {.name = "invoiceFooter", .column = "invoice_footer", .max = 1000},
  };
  return fields;
}

// No WHERE clause: the table is read as holding at most one row. `state`, `books_locked_until` and
// `version` are selected although they are not in company_fields, because company_json adds them
// separately.
constexpr db::Sql kSelectCompany =
    "SELECT legal_name, trade_name, gstin, pan, drug_licence_no, drug_licence_no2, drug_licence_valid_to, "
    "address_line1, address_line2, city, pincode, state_code, state, phone, email, bank_name, bank_account_no, "
    "bank_ifsc, bank_branch, invoice_terms, invoice_footer, books_locked_until, version FROM company";

// Has no version guard of its own. It relies on running after kUpdateCompany in the same
// transaction, where the version has already been checked and raised.
constexpr db::Sql kSetBooksLock = "UPDATE company SET books_locked_until = :until";

constexpr db::Sql kCompanyVersion = "SELECT version FROM company";

// The guard and the increment work together: of two editors who both loaded version 7, the first
// save makes it 8, and the second, still asking for 7, matches no row.
constexpr db::Sql kUpdateCompany =
    "UPDATE company SET legal_name = :legal_name, trade_name = :trade_name, gstin = :gstin, pan = :pan, "
    "drug_licence_no = :drug_licence_no, drug_licence_no2 = :drug_licence_no2, "
    "drug_licence_valid_to = :drug_licence_valid_to, address_line1 = :address_line1, "
    "address_line2 = :address_line2, city = :city, pincode = :pincode, state_code = :state_code, state = :state, "
    "phone = :phone, email = :email, bank_name = :bank_name, bank_account_no = :bank_account_no, "
    "bank_ifsc = :bank_ifsc, bank_branch = :bank_branch, invoice_terms = :invoice_terms, "
    "invoice_footer = :invoice_footer, updated_at = :now, version = version + 1 WHERE version = :version";

// The form fields come from the same table that reads the form. The three values added after the
// loop are handled outside it: the state name follows from the code, and the lock and version have
// readers of their own.
Json company_json(const db::Row& row) {
  Json out = Json::object();
  for (const TextField& field : company_fields()) out[field.name] = text_or_null(row, field.column);
  out["state"] = row.text("state");
  out["booksLockedUntil"] = text_or_null(row, "books_locked_until");
  out["version"] = row.int64("version");
  return out;
}

// booksLockedUntil: absent keeps the lock as it is (a client that does not know it cannot lift
// it by accident); null or blank lifts it; otherwise a calendar date.
struct BooksLock {
  // Separates the two meanings of an empty `until`: with `given` false the lock is left alone,
  // with `given` true it is lifted.
  bool given = false;
  std::optional<std::string> until;
};

BooksLock read_books_lock(const Json& body, FieldErrors& errors) {
  const auto found = body.find("booksLockedUntil");
  if (found == body.end()) return {};
  if (found->is_null()) return {.given = true, .until = std::nullopt};
  // A value that is neither null nor text, such as a number, becomes an empty text here and fails
  // the date check below. The is_string test on the next line keeps it from being mistaken for a
  // blank, which would lift the lock.
  const std::string text = found->is_string() ? std::string(http::trim_blanks(found->get_ref<const std::string&>())) : "";
  if (found->is_string() && text.empty()) return {.given = true, .until = std::nullopt};
  if (!domain::parse_iso_date(text)) {
    errors.emplace("booksLockedUntil", "Enter a date as YYYY-MM-DD");
    // This result is not acted on, since put_company stops as soon as `errors` holds anything.
    return {};
  }
  return {.given = true, .until = text};
}

Result<http::Response> get_company(TenantContext& context) {
  CVL_TRY(row, context.db.query_optional(kSelectCompany));
  if (!row) return ApiError::not_found("The company profile has not been set up");
  return http::Response::json(200, company_json(*row));
}

// Text fields, state, lock and version are all checked before the transaction opens, so a refused
// form costs no write lock and reports its problems in one answer. The profile and the lock are
// then saved together or not at all.
Result<http::Response> put_company(const http::Request& request, TenantContext& context) {
  FieldErrors errors;
  const Texts texts = read_texts(request.json, company_fields(), errors);
  const std::string state = check_state_and_gstin(texts, errors);
  const BooksLock lock = read_books_lock(request.json, errors);
  // Kept as a result and not unwrapped with CVL_TRY, which would return at once and hide the
  // errors found in the other fields. It is safe to dereference later because a missing version
  // has by then ended the request.
  auto version = http::required_version(request.json);
  if (!version) errors.insert(version.error().errors.begin(), version.error().errors.end());
  if (!errors.empty()) return ApiError::validation(std::move(errors));

  return db::write_transaction(context.db, [&](db::Transaction& tx) -> Result<http::Response> {
    CVL_TRY(stored, tx.query_optional(kCompanyVersion));
    if (!stored) return ApiError::not_found("The company profile has not been set up");
    // Refuses an outdated form before anything is written. The UPDATE below repeats the condition
    // in its WHERE clause, and its row count is checked as well.
    CVL_CHECK(http::check_version(*version, stored->int64("version")));

    db::Params params;
    for (const TextField& field : company_fields()) {
      params.push_back({field.column, text_or_null(texts.at(field.name))});
    }
    // The state name is the one looked up from the code; a `state` sent in the body is ignored, so
    // code and name cannot disagree.
    params.push_back({"state", state});
    params.push_back({"now", db::now_text()});
    params.push_back({"version", *version});
    CVL_TRY(changed, tx.execute(kUpdateCompany, params));
    if (changed == 0) return ApiError::stale_version();
    // Recorded through the same transaction, so the audit event and the change it describes are
    // committed or rolled back together.
    CVL_CHECK(record_change(tx, context, {.action = "SETTINGS_CHANGED", .entity_type = "COMPANY"}));
    // A body that names the lock writes a second audit event even when the date equals the stored
    // one, as the old value is not compared.
    if (lock.given) {
      CVL_CHECK(tx.execute(kSetBooksLock, {{"until", lock.until}}));
      CVL_CHECK(record_change(tx, context, {.action = "SETTINGS_CHANGED", .entity_type = "BOOKS_LOCK",
                                            .detail = lock.until ? "Locked until " + *lock.until : "Lifted"}));
    }
    // Read again so that the answer carries the raised version, which the client must send with
    // its next PUT.
    CVL_TRY(row, tx.query_one(kSelectCompany));
    return http::Response::json(200, company_json(row));
  });
}

// ---- Lists.

struct ListStatements {
  // Must apply the same `:status` and `:pattern` conditions as `select`, otherwise the total would
  // not fit the pages.
  db::Sql count;
  db::Sql select;  // ordered by the list's sort whitelist
};

// Serves any table whose two statements take `:status` and `:pattern`. http::page_statement
// completes the select for the requested page, which is why `:limit` and `:offset` are bound
// although the statements in this file do not mention them.
Result<http::Response> list(db::Db& tenant, const http::Request& request, const http::SortWhitelist& whitelist,
                            const ListStatements& statements, Json (*to_json)(const db::Row&)) {
  CVL_TRY(page, http::parse_page_request(request, whitelist));
  std::optional<std::string> status;
  // An empty `status` means no filter. Other values must match exactly, so "active" in lower case
  // is refused and does not quietly return an empty list.
  if (auto wanted = request.query_param("status"); wanted && !wanted->empty()) {
    if (*wanted != "ACTIVE" && *wanted != "INACTIVE") return ApiError::bad_request("status must be ACTIVE or INACTIVE");
    status = *wanted;
  }
  // Without a search text the pattern is bound as NULL, which switches the LIKE conditions off.
  const std::optional<std::string> pattern =
      page.q.empty() ? std::nullopt : std::optional<std::string>(db::like_contains(page.q));
  CVL_TRY(total, tenant.query_int64(statements.count, {{"status", status}, {"pattern", pattern}}));
  const http::SqlPage sql_page = http::to_sql_page(page);
  CVL_TRY(rows, tenant.query(http::page_statement(statements.select, page, whitelist),
                           {{"status", status},
                            {"pattern", pattern},
                            {"limit", sql_page.limit},
                            {"offset", sql_page.offset}}));
  Json items = Json::array();
  for (const db::Row& row : rows) items.push_back(to_json(row));
  return http::Response::json(200, http::page_envelope(std::move(items), page, total));
}

// ---- Branches.

const std::vector<TextField>& branch_fields() {
  // Unlike the company form, `pincode` is limited here only in length and has no pattern. `code`
  // has a length limit of 100 so that 21 characters still reach code_shaped and get its message
  // about 1 to 20.
  static const std::vector<TextField> fields = {
      {.name = "code", .column = "code", .min = 1, .max = kPatternMax, .pattern = code_shaped, .pattern_message = kCodeMessage,
       .required_message = kCodeMessage},
      {.name = "name", .column = "name", .min = 1, .max = 150, .required_message = "Required"},
      {.name = "gstin", .column = "gstin", .max = kPatternMax, .letters = Case::Upper, .pattern = tenancy::valid_gstin,
       .pattern_message = kGstinMessage},
      {.name = "addressLine1", .column = "address_line1", .max = 200},
      {.name = "addressLine2", .column = "address_line2", .max = 200},
      {.name = "city", .column = "city", .max = 100},
      {.name = "stateCode", .column = "state_code", .min = 2, .max = 2, .pattern = tenancy::state_code_shaped,
       .pattern_message = kStateMessage, .required_message = kStateMessage},
      {.name = "pincode", .column = "pincode", .max = 10},
      {.name = "phone", .column = "phone", .max = 30},
      {.name = "email", .column = "email", .max = 254, .pattern = tenancy::email_shaped, .pattern_message = kEmailMessage},
  };
  return fields;
}

constexpr db::Sql kSelectBranch =
    "SELECT id, code, name, gstin, address_line1, address_line2, city, state_code, state, pincode, phone, email, "
    "status, is_head_office, version FROM branches WHERE id = :id";

// Serves two purposes: telling a missing branch from a stale one after an update, and checking the
// branch that a warehouse names.
constexpr db::Sql kBranchExists = "SELECT id FROM branches WHERE id = :id";

// The WHERE clause is repeated word for word in kListBranches; a change to one must be made in the
// other.
constexpr db::Sql kCountBranches =
    "SELECT COUNT(*) FROM branches WHERE (:status IS NULL OR status = :status) AND (:pattern IS NULL OR "
    "lower(code) LIKE :pattern ESCAPE '\\' OR lower(name) LIKE :pattern ESCAPE '\\' OR "
    "lower(coalesce(gstin, '')) LIKE :pattern ESCAPE '\\' OR lower(coalesce(city, '')) LIKE :pattern ESCAPE '\\')";

constexpr db::Sql kListBranches =
    "SELECT id, code, name, gstin, address_line1, address_line2, city, state_code, state, pincode, phone, email, "
    "status, is_head_office, version FROM branches WHERE (:status IS NULL OR status = :status) AND "
    "(:pattern IS NULL OR lower(code) LIKE :pattern ESCAPE '\\' OR lower(name) LIKE :pattern ESCAPE '\\' OR "
    "lower(coalesce(gstin, '')) LIKE :pattern ESCAPE '\\' OR lower(coalesce(city, '')) LIKE :pattern ESCAPE '\\')";

// A new branch starts ACTIVE, at version 1 and never as head office, whatever the body says. ON
// CONFLICT DO NOTHING turns a clash with a unique key into a count of 0 rows, which create_branch
// reports as a taken code.
constexpr db::Sql kInsertBranch =
    "INSERT INTO branches (id, code, name, gstin, address_line1, address_line2, city, state_code, state, pincode, "
    "phone, email, status, is_head_office, created_at, updated_at, version) VALUES (:id, :code, :name, :gstin, "
    ":address_line1, :address_line2, :city, :state_code, :state, :pincode, :phone, :email, 'ACTIVE', 0, :now, "
    ":now, 1) ON CONFLICT DO NOTHING";

// Codes that differ only in case count as the same, so "north" clashes with "NORTH". The test on
// `id` lets a branch keep its own code when it is saved again.
constexpr db::Sql kBranchCodeTaken = "SELECT id FROM branches WHERE lower(code) = lower(:code) AND id <> :id";

constexpr db::Sql kUpdateBranch =
    "UPDATE branches SET code = :code, name = :name, gstin = :gstin, address_line1 = :address_line1, "
    "address_line2 = :address_line2, city = :city, state_code = :state_code, state = :state, pincode = :pincode, "
    "phone = :phone, email = :email, updated_at = :now, version = version + 1 WHERE id = :id AND version = :version";

// For the head office the row matches only when the new status is ACTIVE, so an attempt to
// deactivate it changes 0 rows. The version is raised but not compared: a status change makes edit
// forms opened earlier stale.
constexpr db::Sql kBranchStatus =
    "UPDATE branches SET status = :status, updated_at = :now, version = version + 1 "
    "WHERE id = :id AND (is_head_office = 0 OR :status = 'ACTIVE')";

Json branch_json(const db::Row& row) {
  return {{"id", row.text("id")},
          {"code", row.text("code")},
          {"name", row.text("name")},
          {"gstin", text_or_null(row, "gstin")},
          {"addressLine1", text_or_null(row, "address_line1")},
          {"addressLine2", text_or_null(row, "address_line2")},
          {"city", text_or_null(row, "city")},
          {"stateCode", row.text("state_code")},
          {"state", row.text("state")},
          {"pincode", text_or_null(row, "pincode")},
          {"phone", text_or_null(row, "phone")},
          {"email", text_or_null(row, "email")},
          {"status", row.text("status")},
          {"isHeadOffice", row.int64("is_head_office") != 0},
          {"version", row.int64("version")}};
}

// Clients choose among these keys, and the SQL expressions come from here. The final `id ASC`
// settles ties, such as several branches in one city, so that a row does not move between pages.
const http::SortWhitelist& branch_sorts() {
  static const http::SortWhitelist whitelist({{"code", "lower(code)"},
                                              {"name", "lower(name)"},
                                              {"city", "lower(coalesce(city, ''))"},
                                              {"status", "status"}},
                                             "code", http::SortDirection::Ascending, "id ASC");
  return whitelist;
}

// Turns an empty result into a 404 that names the record. It takes an Executor, so the same
// function reads both inside a transaction and directly from the tenant's database.
Result<db::Row> read_one(db::Executor& db, const db::Sql& select, const std::string& id, std::string_view what) {
  CVL_TRY(row, db.query_optional(select, {{"id", id}}));
  if (!row) return ApiError::not_found("No such " + std::string(what));
  return std::move(*row);
}

struct CheckedBranch {
  Texts texts;
  // The name that belongs to the checked `stateCode`, kept apart from the texts because it is not
  // a field of the form.
  std::string state;
};

// Needs no database, so callers run it before opening a transaction. What depends on other rows,
// such as a code already in use, is checked later.
Result<CheckedBranch> read_branch(const Json& body) {
  FieldErrors errors;
  CheckedBranch out;
  out.texts = read_texts(body, branch_fields(), errors);
  out.state = check_state_and_gstin(out.texts, errors);
  if (!errors.empty()) return ApiError::validation(std::move(errors));
  return out;
}

// Serves both INSERT and UPDATE; the update adds `version` itself. In the INSERT the single `:now`
// fills `created_at` and `updated_at`, so the two are equal on a new record.
db::Params branch_params(const CheckedBranch& branch, const std::string& id) {
  db::Params params;
  for (const TextField& field : branch_fields()) {
    params.push_back({field.column, text_or_null(branch.texts.at(field.name))});
  }
  params.push_back({"id", id});
  params.push_back({"state", branch.state});
  params.push_back({"now", db::now_text()});
  return params;
}

// Reported as an error on the `code` field, so both the create and the update form can show it
// beside the input.
ApiError code_taken() { return ApiError::validation({{"code", "This code is already in use"}}); }

Result<http::Response> create_branch(const http::Request& request, TenantContext& context) {
  CVL_TRY(branch, read_branch(request.json));
  return db::write_transaction(context.db, [&](db::Transaction& tx) -> Result<http::Response> {
    const std::string id = db::new_id();
    CVL_TRY(inserted, tx.execute(kInsertBranch, branch_params(branch, id)));
    // The id was generated just above, so a conflict is put down to the code.
    if (inserted == 0) return code_taken();
    CVL_TRY(row, read_one(tx, kSelectBranch, id, "branch"));
    return http::Response::json(201, branch_json(row));
  });
}

// The order of checks decides which answer the client gets: form errors first, then a missing
// version, an unknown id, a stale version and last a code in use.
Result<http::Response> update_branch(const http::Request& request, TenantContext& context) {
  const std::string id(request.param("id"));
  CVL_TRY(branch, read_branch(request.json));
  CVL_TRY(version, http::required_version(request.json));
  return db::write_transaction(context.db, [&](db::Transaction& tx) -> Result<http::Response> {
    CVL_TRY(current, read_one(tx, kSelectBranch, id, "branch"));
    CVL_CHECK(http::check_version(version, current.int64("version")));
    // The UPDATE has no ON CONFLICT clause, so a duplicate is looked for beforehand; this also
    // gives the error a field to point at. It runs in the same transaction as the update.
    CVL_TRY(taken, tx.query_optional(kBranchCodeTaken, {{"code", branch.texts.at("code")}, {"id", id}}));
    if (taken) return code_taken();
    db::Params params = branch_params(branch, id);
    params.push_back({"version", version});
    CVL_TRY(changed, tx.execute(kUpdateBranch, params));
    if (changed == 0) return missing_or_stale(tx, kBranchExists, id, "branch");
    CVL_TRY(row, read_one(tx, kSelectBranch, id, "branch"));
    return http::Response::json(200, branch_json(row));
  });
}

// ---- Warehouses.

const std::vector<TextField>& warehouse_fields() {
  // A warehouse has no state or GSTIN of its own, which is why read_warehouse does not call
  // check_state_and_gstin.
  static const std::vector<TextField> fields = {
      {.name = "branchId", .column = "branch_id", .min = 1, .max = 36, .pattern = uuid_shaped,
       .pattern_message = "Select a branch", .required_message = "Select a branch"},
      {.name = "code", .column = "code", .min = 1, .max = kPatternMax, .pattern = code_shaped, .pattern_message = kCodeMessage,
       .required_message = kCodeMessage},
      {.name = "name", .column = "name", .min = 1, .max = 150, .required_message = "Required"},
      {.name = "addressLine1", .column = "address_line1", .max = 200},
      {.name = "addressLine2", .column = "address_line2", .max = 200},
      {.name = "city", .column = "city", .max = 100},
      {.name = "pincode", .column = "pincode", .max = 10},
  };
  return fields;
}

constexpr db::Sql kSelectWarehouse =
    "SELECT id, branch_id, code, name, address_line1, address_line2, city, pincode, status, is_default, version "
    "FROM warehouses WHERE id = :id";

constexpr db::Sql kWarehouseExists = "SELECT id FROM warehouses WHERE id = :id";

constexpr db::Sql kCountWarehouses =
    "SELECT COUNT(*) FROM warehouses WHERE (:status IS NULL OR status = :status) AND (:pattern IS NULL OR "
    "lower(code) LIKE :pattern ESCAPE '\\' OR lower(name) LIKE :pattern ESCAPE '\\' OR "
    "lower(coalesce(city, '')) LIKE :pattern ESCAPE '\\')";

constexpr db::Sql kListWarehouses =
    "SELECT id, branch_id, code, name, address_line1, address_line2, city, pincode, status, is_default, version "
    "FROM warehouses WHERE (:status IS NULL OR status = :status) AND (:pattern IS NULL OR "
    "lower(code) LIKE :pattern ESCAPE '\\' OR lower(name) LIKE :pattern ESCAPE '\\' OR "
    "lower(coalesce(city, '')) LIKE :pattern ESCAPE '\\')";

// New warehouses are ACTIVE and never the default one. As with branches, a unique key clash shows
// up as 0 inserted rows.
constexpr db::Sql kInsertWarehouse =
    "INSERT INTO warehouses (id, branch_id, code, name, address_line1, address_line2, city, pincode, status, "
    "is_default, created_at, updated_at, version) VALUES (:id, :branch_id, :code, :name, :address_line1, "
    ":address_line2, :city, :pincode, 'ACTIVE', 0, :now, :now, 1) ON CONFLICT DO NOTHING";

constexpr db::Sql kWarehouseCodeTaken = "SELECT id FROM warehouses WHERE lower(code) = lower(:code) AND id <> :id";

// `branch_id` is among the columns set, so a PUT can move a warehouse to another branch.
constexpr db::Sql kUpdateWarehouse =
    "UPDATE warehouses SET branch_id = :branch_id, code = :code, name = :name, address_line1 = :address_line1, "
    "address_line2 = :address_line2, city = :city, pincode = :pincode, updated_at = :now, version = version + 1 "
    "WHERE id = :id AND version = :version";

// The same guard as for branches, with the default warehouse in place of the head office.
constexpr db::Sql kWarehouseStatus =
    "UPDATE warehouses SET status = :status, updated_at = :now, version = version + 1 "
    "WHERE id = :id AND (is_default = 0 OR :status = 'ACTIVE')";

Json warehouse_json(const db::Row& row) {
  return {{"id", row.text("id")},
          {"branchId", row.text("branch_id")},
          {"code", row.text("code")},
          {"name", row.text("name")},
          {"addressLine1", text_or_null(row, "address_line1")},
          {"addressLine2", text_or_null(row, "address_line2")},
          {"city", text_or_null(row, "city")},
          {"pincode", text_or_null(row, "pincode")},
          {"status", row.text("status")},
          {"isDefault", row.int64("is_default") != 0},
          {"version", row.int64("version")}};
}

const http::SortWhitelist& warehouse_sorts() {
  static const http::SortWhitelist whitelist({{"code", "lower(code)"},
                                              {"name", "lower(name)"},
                                              {"city", "lower(coalesce(city, ''))"},
                                              {"status", "status"}},
                                             "code", http::SortDirection::Ascending, "id ASC");
  return whitelist;
}

// Returns the branch id in lower case, the form in which check_branch compares it and in which it
// is stored.
Result<Texts> read_warehouse(const Json& body) {
  FieldErrors errors;
  Texts texts = read_texts(body, warehouse_fields(), errors);
  if (!errors.empty()) return ApiError::validation(std::move(errors));
  // The form checks the branch as a UUID; the service's own ids are lower case.
  std::string& branch = texts["branchId"];
  // Only the letters A to F can change here, since uuid_shaped has already limited the text to hex
  // digits and hyphens.
  std::transform(branch.begin(), branch.end(), branch.begin(),
                 [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  return texts;
}

db::Params warehouse_params(const Texts& texts, const std::string& id) {
  db::Params params;
  for (const TextField& field : warehouse_fields()) params.push_back({field.column, text_or_null(texts.at(field.name))});
  params.push_back({"id", id});
  params.push_back({"now", db::now_text()});
  return params;
}

// The warehouse's branch must be one of this tenant's.
http::Status check_branch(db::Executor& tx, const std::string& branch_id) {
  // An unknown branch is an error on the `branchId` field and not a 404, because the id comes from
  // the body and not from the path. Only existence is tested, so the branch's status plays no
  // part.
  CVL_TRY(found, tx.query_optional(kBranchExists, {{"id", branch_id}}));
  if (!found) return ApiError::validation({{"branchId", "Select a branch"}});
  return http::ok_status();
}

Result<http::Response> create_warehouse(const http::Request& request, TenantContext& context) {
  CVL_TRY(texts, read_warehouse(request.json));
  return db::write_transaction(context.db, [&](db::Transaction& tx) -> Result<http::Response> {
    // Checked inside the transaction that inserts the warehouse, so the check and the insert see
    // the same state of the branches table.
    CVL_CHECK(check_branch(tx, texts.at("branchId")));
    const std::string id = db::new_id();
    CVL_TRY(inserted, tx.execute(kInsertWarehouse, warehouse_params(texts, id)));
    if (inserted == 0) return code_taken();
    CVL_TRY(row, read_one(tx, kSelectWarehouse, id, "warehouse"));
    return http::Response::json(201, warehouse_json(row));
  });
}

Result<http::Response> update_warehouse(const http::Request& request, TenantContext& context) {
  const std::string id(request.param("id"));
  CVL_TRY(texts, read_warehouse(request.json));
  CVL_TRY(version, http::required_version(request.json));
  return db::write_transaction(context.db, [&](db::Transaction& tx) -> Result<http::Response> {
    CVL_TRY(current, read_one(tx, kSelectWarehouse, id, "warehouse"));
    CVL_CHECK(http::check_version(version, current.int64("version")));
    // Repeated on update because the PUT may name a different branch from the stored one.
    CVL_CHECK(check_branch(tx, texts.at("branchId")));
    CVL_TRY(taken, tx.query_optional(kWarehouseCodeTaken, {{"code", texts.at("code")}, {"id", id}}));
    if (taken) return code_taken();
    db::Params params = warehouse_params(texts, id);
    params.push_back({"version", version});
    CVL_TRY(changed, tx.execute(kUpdateWarehouse, params));
    if (changed == 0) return missing_or_stale(tx, kWarehouseExists, id, "warehouse");
    CVL_TRY(row, read_one(tx, kSelectWarehouse, id, "warehouse"));
    return http::Response::json(200, warehouse_json(row));
  });
}

// ---- Status changes.

struct StatusRule {
  // Receives `:id`, `:status` and `:now`, and must change 0 rows exactly when the record is
  // protected, since change_status reads that count as a refusal.
  db::Sql update;
  // Must select every column that `to_json` reads; it is also used by the GET route for a single
  // record.
  db::Sql select;
  std::string_view what;
  std::string_view refusal;  // when the guarded UPDATE keeps a protected record ACTIVE
  Json (*to_json)(const db::Row&);
};

// Asks for no version, so a status change goes through even if the record was edited meanwhile.
// Setting the status a record already has also succeeds and raises its version.
Result<http::Response> change_status(const http::Request& request, TenantContext& context, const StatusRule& rule) {
  const std::string id(request.param("id"));
  CVL_TRY(status, http::required_status(request.json));
  return db::write_transaction(context.db, [&](db::Transaction& tx) -> Result<http::Response> {
    CVL_CHECK(read_one(tx, rule.select, id, rule.what));  // 404 for an id this tenant lacks
    CVL_TRY(changed, tx.execute(rule.update, {{"id", id}, {"status", status}, {"now", db::now_text()}}));
    // The record was found a moment ago in the same transaction, so 0 rows can only mean that the
    // guard in the statement held. The refusal is given both as the field's error and as the
    // overall message.
    if (changed == 0) return ApiError::validation({{"status", std::string(rule.refusal)}}, std::string(rule.refusal));
    CVL_TRY(row, read_one(tx, rule.select, id, rule.what));
    return http::Response::json(200, rule.to_json(row));
  });
}

// ---- Routes.

// A record kept like a branch: a paged list, one record, create, update and a status change.
// The status rule's select statement also reads the one record.
struct RecordResource {
  std::string_view path;
  // Enough for reading only; `manage_code` opens the reads as well as the writes.
  std::string_view view_code;
  std::string_view manage_code;
  // A function and not a reference, so the whitelist is built when a request first needs it.
  const http::SortWhitelist& (*sorts)();
  ListStatements list;
  StatusRule status;
  TenantHandler create;
  TenantHandler update;
};

// `resource` must outlive the router (the handlers keep a reference to it).
void add_record_routes(TenantRoutes& routes, const RecordResource& resource) {
  // For "/branches" the single record path becomes "/branches/{id}", and the handlers read that
  // `{id}` with request.param("id").
  const std::string path(resource.path);
  const std::string one = path + "/{id}";
  // Either code opens the reads, so a user who may manage records need not be given the view
  // permission too.
  const auto reads = http::Access::any_of({resource.view_code, resource.manage_code});
  const auto writes = http::Access::all_of({resource.manage_code});
  routes.add({.method = http::Method::Get,
              .path = path,
              .access = reads,
              .handler = [&resource](const http::Request& request, TenantContext& context) {
                // `to_json` is taken from the status rule, so the list, the single record and the
                // status change all show a record in the same form.
                return list(context.db, request, resource.sorts(), resource.list, resource.status.to_json);
              }});
  routes.add({.method = http::Method::Get,
              .path = one,
              .access = reads,
              .handler = [&resource](const http::Request& request, TenantContext& context) -> Result<http::Response> {
                CVL_TRY(row, read_one(context.db, resource.status.select, std::string(request.param("id")),
                                      resource.status.what));
                return http::Response::json(200, resource.status.to_json(row));
              }});
  routes.add({.method = http::Method::Post, .path = path, .access = writes, .handler = resource.create});
  routes.add({.method = http::Method::Put, .path = one, .access = writes, .handler = resource.update});
  routes.add({.method = http::Method::Patch,
              .path = http::status_path(one),
              .access = writes,
              .handler = [&resource](const http::Request& request, TenantContext& context) {
                return change_status(request, context, resource.status);
              }});
}

}  // namespace

void add_organisation_routes(http::Router& router, db::TenantStore& store) {
  TenantRoutes routes(router, store);
  using http::Access;
  using http::Method;

  routes.add({.method = Method::Get,
              .path = "/company",
              .access = Access::any_of({"COMPANY_VIEW", "COMPANY_MANAGE"}),
              .handler = [](const http::Request&, TenantContext& c) {
                return get_company(c);
              }});
  routes.add({.method = Method::Put,
              .path = "/company",
              .access = Access::all_of({"COMPANY_MANAGE"}),
              .handler = put_company});

  // Static because the handlers registered below keep references to it and run long after this
  // function has returned; a plain local would leave them dangling.
  static const RecordResource kBranches{
      .path = "/branches",
      .view_code = "BRANCH_VIEW",
      .manage_code = "BRANCH_MANAGE",
      .sorts = branch_sorts,
      .list = {kCountBranches, kListBranches},
      .status = {kBranchStatus, kSelectBranch, "branch", "The head office cannot be deactivated.",
                 branch_json},
      .create = create_branch,
      .update = update_branch,
  };
  static const RecordResource kWarehouses{
      .path = "/warehouses",
      .view_code = "WAREHOUSE_VIEW",
      .manage_code = "WAREHOUSE_MANAGE",
      .sorts = warehouse_sorts,
      .list = {kCountWarehouses, kListWarehouses},
      .status = {kWarehouseStatus, kSelectWarehouse, "warehouse",
                 "The default warehouse cannot be deactivated.", warehouse_json},
      .create = create_warehouse,
      .update = update_warehouse,
  };
  add_record_routes(routes, kBranches);
  add_record_routes(routes, kWarehouses);
}

}  // namespace cvl::service::api
