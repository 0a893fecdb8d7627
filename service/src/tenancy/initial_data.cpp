/*
 * Writes the starting rows of a new tenant's database and commits them together. Control begins in
 * initialize_tenant, which opens one read-write transaction, writes the company, head office and
 * default warehouse, hands the same transaction to write_reference_data for the fixed lists, and
 * then adds the financial year, its number series and the owner. Parent rows are written and read
 * back before the rows that point to them, so the order of the steps matters. The lists are
 * constexpr tables, and the SQL sits in constants below them. A step that fails returns its error
 * before the commit at the end is reached.
 */
#include "tenancy/initial_data.hpp"

#include <array>
#include <cstdio>

#include "db/ids.hpp"
#include "tenancy/permissions.hpp"

namespace cvl::service::tenancy {

namespace {

using db::Params;
using db::Sql;

// Runs a statement and passes its error up.
#define CVL_DB(expression)                                  \
  do {                                                      \
    auto cvl_db_result_ = (expression);                     \
    if (!cvl_db_result_) return cvl_db_result_.error();     \
  } while (false)

// Both views point at string literals, which live as long as the program, so copying an entry is
// cheap and leaves nothing dangling.
struct Named {
  std::string_view code;
  std::string_view name;
};

// Position counts: it becomes sort_order, from 1 for TAB to 12 for PCS. A later run leaves
// existing rows with their old numbers, so a unit inserted after TAB would get 2, the number CAP
// already holds; a unit added at the end avoids that. The array's length is deduced from its
// entries, which is why each one spells out Named.
constexpr std::array kUnits = {
    Named{"TAB", "Tablet"},   Named{"CAP", "Capsule"},   Named{"STRIP", "Strip"},     Named{"BOX", "Box"},
    Named{"BOTTLE", "Bottle"}, Named{"VIAL", "Vial"},     Named{"AMP", "Ampoule"},     Named{"TUBE", "Tube"},
    Named{"SACHET", "Sachet"}, Named{"ML", "Millilitre"}, Named{"GM", "Gram"},         Named{"PCS", "Piece"},
};

// SACHET is both a unit and a dosage form; the two lists go to separate tables, so the equal codes
// do not clash.
constexpr std::array kDosageForms = {
    Named{"TABLET", "Tablet"},       Named{"CAPSULE", "Capsule"}, Named{"SYRUP", "Syrup"},
    Named{"SUSPENSION", "Suspension"}, Named{"INJECTION", "Injection"}, Named{"OINTMENT", "Ointment"},
    Named{"CREAM", "Cream"},         Named{"GEL", "Gel"},         Named{"DROPS", "Drops"},
    Named{"INHALER", "Inhaler"},     Named{"POWDER", "Powder"},   Named{"LOTION", "Lotion"},
    Named{"SPRAY", "Spray"},         Named{"SOLUTION", "Solution"}, Named{"SACHET", "Sachet"},
    Named{"DEVICE", "Device"},       Named{"OTHER", "Other"},
};

// Named with one more flag, which is stored as in_schedule_register.
struct Schedule {
  std::string_view code;
  std::string_view name;
  bool in_register;
};

// The flag is true for H1 and X only; NARCOTIC, G, H and NONE are stored with it off.
constexpr std::array kSchedules = {
    Schedule{"NONE", "Not scheduled", false}, Schedule{"G", "Schedule G", false},
    Schedule{"H", "Schedule H", false},       Schedule{"H1", "Schedule H1", true},
    Schedule{"X", "Schedule X", true},        Schedule{"NARCOTIC", "Narcotic (NDPS)", false},
};

constexpr std::array kCustomerTypes = {
    Named{"MEDICAL_SHOP", "Medical shop"}, Named{"PHARMACY", "Pharmacy"}, Named{"HOSPITAL", "Hospital"},
    Named{"CLINIC", "Clinic"}, Named{"DISTRIBUTOR", "Distributor"}, Named{"INSTITUTION", "Institution"},
};

// The element type has to be written out, since deduction from bare literals would give const
// char*, and with it the count. Raise the count together with the list: a count that is too high
// compiles and leaves empty names at the end, which would be inserted as a category.
constexpr std::array<std::string_view, 10> kCategories = {
    "Antibiotics", "Analgesics", "Cardiac", "Diabetic", "Gastro", "Respiratory",
    "Vitamins and supplements", "Dermatology", "Surgical and devices", "OTC and wellness",
};

// `percent` is the whole GST rate in whole percent; write_reference_data turns it into
// thousandths. As an integer it cannot hold a rate such as 0.25%.
struct TaxProfile {
  std::string_view code;
  std::string_view name;
  std::int64_t percent;
};

constexpr std::array kTaxProfiles = {
    TaxProfile{"GST0", "GST 0%", 0},   TaxProfile{"GST5", "GST 5%", 5},   TaxProfile{"GST12", "GST 12%", 12},
    TaxProfile{"GST18", "GST 18%", 18}, TaxProfile{"GST28", "GST 28%", 28},
};

// `system_code` is a fixed name beside the account number, `control` goes to is_control, and
// `default_bank` marks the account stored as the default bank.
struct Account {
  std::string_view code;
  std::string_view name;
  std::string_view type;
  std::string_view system_code;  // empty: an ordinary account
  bool control;
  bool default_bank;
};

// The first digit follows the type: 1 ASSET, 2 LIABILITY, 3 EQUITY, 4 INCOME, 5 EXPENSE. Returns
// keep the type of the side they reduce, so 4010 is INCOME beside Sales and 5010 is EXPENSE. A
// system code does not imply a control account: CASH, BANK, CAPITAL and ROUND_OFF have one with
// `control` off. Only 1010 is the default bank.
constexpr std::array kAccounts = {
    Account{"1000", "Cash in hand", "ASSET", "CASH", false, false},
    Account{"1010", "Bank account", "ASSET", "BANK", false, true},
    Account{"1100", "Sundry debtors", "ASSET", "DEBTORS", true, false},
    Account{"1200", "Stock in hand", "ASSET", "STOCK", true, false},
    Account{"1300", "Input CGST", "ASSET", "INPUT_CGST", true, false},
    Account{"1301", "Input SGST", "ASSET", "INPUT_SGST", true, false},
    Account{"1302", "Input IGST", "ASSET", "INPUT_IGST", true, false},
    Account{"1303", "Input cess", "ASSET", "INPUT_CESS", true, false},
    Account{"1400", "Advances to suppliers", "ASSET", "SUPPLIER_ADVANCES", true, false},
    Account{"2000", "Sundry creditors", "LIABILITY", "CREDITORS", true, false},
    Account{"2100", "Output CGST", "LIABILITY", "OUTPUT_CGST", true, false},
    Account{"2101", "Output SGST", "LIABILITY", "OUTPUT_SGST", true, false},
    Account{"2102", "Output IGST", "LIABILITY", "OUTPUT_IGST", true, false},
    Account{"2103", "Output cess", "LIABILITY", "OUTPUT_CESS", true, false},
    Account{"2200", "Advances from customers", "LIABILITY", "CUSTOMER_ADVANCES", true, false},
    Account{"3000", "Capital", "EQUITY", "CAPITAL", false, false},
    Account{"3100", "Retained earnings", "EQUITY", "RETAINED_EARNINGS", false, false},
    Account{"4000", "Sales", "INCOME", "SALES", true, false},
    Account{"4010", "Sales returns", "INCOME", "SALES_RETURNS", true, false},
    Account{"4100", "Discount received", "INCOME", "", false, false},
    Account{"4200", "Other income", "INCOME", "", false, false},
    Account{"5000", "Cost of goods sold", "EXPENSE", "COGS", true, false},
    Account{"5010", "Purchase returns", "EXPENSE", "PURCHASE_RETURNS", true, false},
    Account{"5100", "Stock adjustment", "EXPENSE", "STOCK_ADJUSTMENT", false, false},
    Account{"5110", "Round off", "EXPENSE", "ROUND_OFF", false, false},
    Account{"5200", "Rent", "EXPENSE", "", false, false},
    Account{"5210", "Salaries and wages", "EXPENSE", "", false, false},
    Account{"5220", "Electricity", "EXPENSE", "", false, false},
    Account{"5230", "Freight and transport", "EXPENSE", "", false, false},
    Account{"5240", "Bank charges", "EXPENSE", "", false, false},
    Account{"5250", "Discount allowed", "EXPENSE", "", false, false},
    Account{"5260", "Office expenses", "EXPENSE", "", false, false},
};

// Each kind gets its own number series and is also the first part of that series' prefix. As with
// kCategories, the count must match the entries, or an empty kind would get a series too.
constexpr std::array<std::string_view, 14> kDocumentKinds = {
    "INV", "RCT", "CRN", "SRN", "PUR", "GRN", "PRN", "PO", "PAY", "TRF", "ADJ", "CNT", "DLV", "JV",
};

// Here `code` holds the kind and `name` holds the prefix, not a label: PRODUCT has the prefix P.
constexpr std::array kCodeSeries = {
    Named{"PRODUCT", "P"}, Named{"CUSTOMER", "C"}, Named{"SUPPLIER", "S"}, Named{"MANUFACTURER", "M"},
};

// DO NOTHING names no conflict target, so a clash on any unique key skips the row without an
// error. The id is new on every run and will not clash, so skipping a repeat rests on the table's
// other unique keys. The same holds for the other inserts that take an :id.
constexpr Sql kInsertCompany =
    "INSERT INTO company (id, legal_name, trade_name, gstin, city, state_code, state, phone, email, "
    "created_at, updated_at) VALUES (:id, :legal_name, :trade_name, :gstin, :city, :state_code, :state, "
    ":phone, :email, :now, :now) ON CONFLICT DO NOTHING";
constexpr Sql kInsertHeadOffice =
    "INSERT INTO branches (id, code, name, gstin, city, state_code, state, phone, email, is_head_office, "
    "created_at, updated_at) VALUES (:id, :code, 'Head office', :gstin, :city, :state_code, :state, :phone, "
    ":email, 1, :now, :now) ON CONFLICT DO NOTHING";
// Finds the branch by its flag, not by kHeadOfficeCode, so the row is still found after its code
// has been changed.
constexpr Sql kHeadOffice = "SELECT id, code FROM branches WHERE is_head_office = 1";
constexpr Sql kInsertDefaultWarehouse =
    "INSERT INTO warehouses (id, branch_id, code, name, city, is_default, created_at, updated_at) "
    "VALUES (:id, :branch_id, :code, 'Main warehouse', :city, 1, :now, :now) ON CONFLICT DO NOTHING";
// The flag is looked up over the whole table and not within a branch, so the code counts on a
// single default warehouse per tenant.
constexpr Sql kDefaultWarehouse = "SELECT id FROM warehouses WHERE is_default = 1";

constexpr Sql kInsertUnit =
    "INSERT INTO units (code, name, sort_order, created_at, updated_at) "
    "VALUES (:code, :name, :sort_order, :now, :now) ON CONFLICT DO NOTHING";
constexpr Sql kInsertDosageForm =
    "INSERT INTO dosage_forms (code, name, sort_order, created_at, updated_at) "
    "VALUES (:code, :name, :sort_order, :now, :now) ON CONFLICT DO NOTHING";
constexpr Sql kInsertSchedule =
    "INSERT INTO drug_schedules (code, name, in_schedule_register, sort_order, created_at, updated_at) "
    "VALUES (:code, :name, :in_register, :sort_order, :now, :now) ON CONFLICT DO NOTHING";
constexpr Sql kInsertCustomerType =
    "INSERT INTO customer_types (code, name, sort_order, created_at, updated_at) "
    "VALUES (:code, :name, :sort_order, :now, :now) ON CONFLICT DO NOTHING";
constexpr Sql kInsertCategory =
    "INSERT INTO categories (id, name, created_at, updated_at) VALUES (:id, :name, :now, :now) "
    "ON CONFLICT DO NOTHING";
constexpr Sql kInsertTaxProfile =
    "INSERT INTO tax_profiles (id, code, name, tax_category, created_at, updated_at) VALUES (:id, :code, :name, "
    ":category, :now, :now) ON CONFLICT DO NOTHING";
// GST began on this day: the starting rates reach back to it, so that bills and returns of any
// earlier month can still be entered.
constexpr std::string_view kGstStart = "2017-07-01";
// Only a profile without any rate gets its first one.
constexpr Sql kInsertFirstTaxRate =
    "INSERT INTO tax_rates (id, tax_profile_id, effective_from, igst_thousandths, cgst_thousandths, "
    "sgst_thousandths, cess_thousandths, created_at, updated_at) "
    "SELECT :id, p.id, :effective_from, :igst, :half, :half, 0, :now, :now FROM tax_profiles p "
    "WHERE p.code = :code AND NOT EXISTS (SELECT 1 FROM tax_rates r WHERE r.tax_profile_id = p.id) "
    "ON CONFLICT DO NOTHING";
// is_system is fixed at 1 here, which sets these roles apart from roles stored without the flag.
constexpr Sql kInsertRole =
    "INSERT INTO roles (id, code, name, description, is_system, created_at, updated_at) "
    "VALUES (:id, :code, :name, :description, 1, :now, :now) ON CONFLICT DO NOTHING";
// The role id comes from a SELECT by code, so the role must be inserted first. With an unknown
// role code the SELECT yields no row, and the statement succeeds without writing anything.
constexpr Sql kInsertRolePermission =
    "INSERT INTO role_permissions (role_id, permission_code) SELECT id, :permission FROM roles "
    "WHERE code = :role ON CONFLICT DO NOTHING";
constexpr Sql kInsertAccount =
    "INSERT INTO ledger_accounts (id, code, name, account_type, system_code, is_control, is_default_bank, "
    "created_at, updated_at) VALUES (:id, :code, :name, :type, :system_code, :control, :default_bank, :now, "
    ":now) ON CONFLICT DO NOTHING";
constexpr Sql kInsertFinancialYear =
    "INSERT INTO financial_years (id, code, start_date, end_date, status, created_at, updated_at) "
    "VALUES (:id, :code, :start_date, :end_date, 'OPEN', :now, :now) ON CONFLICT DO NOTHING";
constexpr Sql kFinancialYear = "SELECT id FROM financial_years WHERE code = :code";
constexpr Sql kInsertNumberSeries =
    "INSERT INTO number_series (id, branch_id, document_kind, financial_year_id, prefix, created_at, "
    "updated_at) VALUES (:id, :branch_id, :kind, :financial_year_id, :prefix, :now, :now) "
    "ON CONFLICT DO NOTHING";
constexpr Sql kInsertCodeSeries =
    "INSERT INTO code_series (kind, prefix, created_at, updated_at) VALUES (:kind, :prefix, :now, :now) "
    "ON CONFLICT DO NOTHING";
// A skipped insert leaves the stored password hash and contact data as they are; running again
// does not reset the owner's password.
constexpr Sql kInsertOwner =
    "INSERT INTO users (id, username, email, full_name, phone, password_hash, is_owner, default_branch_id, "
    "default_warehouse_id, password_changed_at, created_at, updated_at) VALUES (:id, :username, :email, "
    ":full_name, :phone, :password_hash, 1, :branch_id, :warehouse_id, :now, :now, :now) "
    "ON CONFLICT DO NOTHING";
constexpr Sql kOwner = "SELECT id FROM users WHERE is_owner = 1";
// Like the role permissions, this writes nothing and reports no error when the role code is not in
// the table, so the roles have to be there before it runs.
constexpr Sql kGrantOwnerRole =
    "INSERT INTO user_roles (user_id, role_id) SELECT :user_id, id FROM roles WHERE code = :role "
    "ON CONFLICT DO NOTHING";
constexpr Sql kOwnerBranch =
    "INSERT INTO user_branches (user_id, branch_id) VALUES (:user_id, :branch_id) ON CONFLICT DO NOTHING";
constexpr Sql kOwnerWarehouse =
    "INSERT INTO user_warehouses (user_id, warehouse_id) VALUES (:user_id, :warehouse_id) "
    "ON CONFLICT DO NOTHING";

// Turns empty text into nullopt, so that a field left out is not stored as an empty string. Unlike
// the function of the same name in body_fields.hpp it does not trim: text of blanks only comes
// back unchanged.
std::optional<std::string> optional_text(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return text;
}

// Writes the lists that are the same for every tenant. It works in the caller's transaction and
// does not commit, so an error here also stops the company and branch rows written before it from
// being committed.
cvl::Status write_reference_data(db::Transaction& tx, const std::string& now) {
  // Incremented before use, so each list is numbered from 1; it is set back to 0 before the next
  // list that has a sort_order.
  std::int64_t order = 0;
  for (const auto& unit : kUnits) {
    CVL_DB(tx.execute(kInsertUnit, {{"code", unit.code}, {"name", unit.name}, {"sort_order", ++order}, {"now", now}}));
  }
  order = 0;
  for (const auto& form : kDosageForms) {
    CVL_DB(tx.execute(kInsertDosageForm,
                      {{"code", form.code}, {"name", form.name}, {"sort_order", ++order}, {"now", now}}));
  }
  order = 0;
  for (const auto& schedule : kSchedules) {
    CVL_DB(tx.execute(kInsertSchedule, {{"code", schedule.code},
                                        {"name", schedule.name},
                                        {"in_register", schedule.in_register},
                                        {"sort_order", ++order},
                                        {"now", now}}));
  }
  order = 0;
  for (const auto& type : kCustomerTypes) {
    CVL_DB(tx.execute(kInsertCustomerType,
                      {{"code", type.code}, {"name", type.name}, {"sort_order", ++order}, {"now", now}}));
  }
  // Categories have no code and no sort_order, so the counter is not used here.
  for (const auto& category : kCategories) {
    CVL_DB(tx.execute(kInsertCategory, {{"id", db::new_id()}, {"name", category}, {"now", now}}));
  }
  for (const auto& profile : kTaxProfiles) {
    // The profile goes in before its rate, because kInsertFirstTaxRate finds the profile by code
    // and would write nothing without it. Only the 0% profile is NIL_RATED.
    CVL_DB(tx.execute(kInsertTaxProfile,
                      {{"id", db::new_id()},
                       {"code", profile.code},
                       {"name", profile.name},
                       {"category", profile.percent == 0 ? "NIL_RATED" : "TAXABLE"},
                       {"now", now}}));
    // Rates are in thousandths of a percent, and the IGST rate is split evenly between CGST and
    // SGST. For GST5, igst is 5 * 1000 = 5000 and half is 5 * 500 = 2500, so the two halves add up
    // to the whole; for GST18 they are 18000 and 9000. The start date is the fixed kGstStart and
    // does not depend on `today`.
    CVL_DB(tx.execute(kInsertFirstTaxRate, {{"id", db::new_id()},
                                            {"effective_from", kGstStart},
                                            {"igst", profile.percent * 1000},
                                            {"half", profile.percent * 500},
                                            {"code", profile.code},
                                            {"now", now}}));
  }
  for (const auto& role : system_roles()) {
    CVL_DB(tx.execute(kInsertRole, {{"id", db::new_id()},
                                    {"code", role.code},
                                    {"name", role.name},
                                    {"description", role.description},
                                    {"now", now}}));
    // A role with the flag gets one row for each catalogue code, and its own list is not read.
    // Since missing rows are added on every run, a code new to the catalogue reaches these roles
    // the next time, and a permission taken away from a system role comes back.
    if (role.every_permission) {
      for (const auto& permission : permission_catalogue()) {
        CVL_DB(tx.execute(kInsertRolePermission, {{"permission", permission.code}, {"role", role.code}}));
      }
    } else {
      for (const auto& permission : role.permissions) {
        CVL_DB(tx.execute(kInsertRolePermission, {{"permission", permission}, {"role", role.code}}));
      }
    }
  }
  for (const auto& account : kAccounts) {
    // An empty code becomes nullopt, so that ordinary accounts do not all share the same text.
    // Under a unique key, the second empty string would count as a conflict, and DO NOTHING would
    // drop that account without a word.
    const std::optional<std::string> system_code =
        account.system_code.empty() ? std::nullopt : std::optional<std::string>(account.system_code);
    CVL_DB(tx.execute(kInsertAccount, {{"id", db::new_id()},
                                       {"code", account.code},
                                       {"name", account.name},
                                       {"type", account.type},
                                       {"system_code", system_code},
                                       {"control", account.control},
                                       {"default_bank", account.default_bank},
                                       {"now", now}}));
  }
  for (const auto& series : kCodeSeries) {
    CVL_DB(tx.execute(kInsertCodeSeries, {{"kind", series.code}, {"prefix", series.name}, {"now", now}}));
  }
  return cvl::ok_status();
}

}  // namespace


// Every error leaves through an early return, so success is reported only by the commit at the
// end. The caller supplies the date, which makes the choice of financial year independent of the
// clock.
cvl::Status initialize_tenant(db::Db& tenant, const InitialTenant& data, std::chrono::year_month_day today) {
  // Read once, so that all timestamps written in one run are equal.
  const std::string now = db::timestamp_utc(std::chrono::system_clock::now());
  // If a repeated run gets a `today` in another financial year, it adds that year and its number
  // series beside the ones already there.
  const FinancialYear year = financial_year_of(today);
  const auto city = optional_text(data.city);
  const auto trade_name = optional_text(data.trade_name);

  CVL_TRY(tx, tenant.begin(db::Access::ReadWrite));

  CVL_DB(tx.execute(kInsertCompany, {{"id", db::new_id()},
                                      {"legal_name", data.legal_name},
                                      {"trade_name", trade_name},
                                      {"gstin", data.gstin},
                                      {"city", city},
                                      {"state_code", data.state_code},
                                      {"state", data.state},
                                      {"phone", data.phone},
                                      {"email", data.owner_email},
                                      {"now", now}}));
  // The head office starts with the company's own GSTIN, state, phone and email.
  CVL_DB(tx.execute(kInsertHeadOffice, {{"id", db::new_id()},
                                         {"code", kHeadOfficeCode},
                                         {"gstin", data.gstin},
                                         {"city", city},
                                         {"state_code", data.state_code},
                                         {"state", data.state},
                                         {"phone", data.phone},
                                         {"email", data.owner_email},
                                         {"now", now}}));
  // Read back because the insert may have been skipped; the id made for it would then belong to no
  // row. The warehouse, the number series and the owner all need the stored id.
  CVL_TRY(branch, tx.query_one(kHeadOffice));
  const std::string branch_id = branch.text("id");
  // Taken from the row and not from the constant, so the prefixes below carry the code the branch
  // really has.
  const std::string branch_code = branch.text("code");

  CVL_DB(tx.execute(kInsertDefaultWarehouse, {{"id", db::new_id()},
                                               {"branch_id", branch_id},
                                               {"code", kDefaultWarehouseCode},
                                               {"city", city},
                                               {"now", now}}));
  CVL_TRY(warehouse, tx.query_one(kDefaultWarehouse));
  const std::string warehouse_id = warehouse.text("id");

  // Has to come before the owner's role is granted, since that grant looks the role up in the
  // table filled here.
  CVL_CHECK(write_reference_data(tx, now));

  CVL_DB(tx.execute(kInsertFinancialYear, {{"id", db::new_id()},
                                            {"code", year.code},
                                            {"start_date", year.start_date},
                                            {"end_date", year.end_date},
                                            {"now", now}}));
  // Looked up by code for the same reason as the branch: the year may have been there already,
  // under another id.
  CVL_TRY(year_row, tx.query_one(kFinancialYear, {{"code", year.code}}));
  const std::string year_id = year_row.text("id");
  for (const auto& kind : kDocumentKinds) {
    // The parts are joined with slashes and the prefix ends in one: kind INV at branch HO gives
    // INV/HO/, then the year's short code and a last slash.
    std::string prefix = std::string(kind) + "/" + branch_code + "/" + year.short_code + "/";
    CVL_DB(tx.execute(kInsertNumberSeries, {{"id", db::new_id()},
                                             {"branch_id", branch_id},
                                             {"kind", kind},
                                             {"financial_year_id", year_id},
                                             {"prefix", prefix},
                                             {"now", now}}));
  }

  // Comes after the branch and the warehouse because the row stores both as the owner's defaults.
  CVL_DB(tx.execute(kInsertOwner, {{"id", db::new_id()},
                                    {"username", data.owner_username},
                                    {"email", data.owner_email},
                                    {"full_name", data.owner_full_name},
                                    {"phone", data.phone},
                                    {"password_hash", data.owner_password_hash},
                                    {"branch_id", branch_id},
                                    {"warehouse_id", warehouse_id},
                                    {"now", now}}));
  CVL_TRY(owner, tx.query_one(kOwner));
  const std::string owner_id = owner.text("id");
  // The defaults on the user row are not the only link: the role, the branch and the warehouse
  // each also get a row in a table of their own, tied to the owner's stored id.
  CVL_DB(tx.execute(kGrantOwnerRole, {{"user_id", owner_id}, {"role", kOwnerRole}}));
  CVL_DB(tx.execute(kOwnerBranch, {{"user_id", owner_id}, {"branch_id", branch_id}}));
  CVL_DB(tx.execute(kOwnerWarehouse, {{"user_id", owner_id}, {"warehouse_id", warehouse_id}}));

  // Until this succeeds nothing of the run is kept, and its result is what the caller receives.
  return tx.commit();
}

}  // namespace cvl::service::tenancy
