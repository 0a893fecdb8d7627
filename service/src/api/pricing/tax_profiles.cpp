/*
 * Serves a tenant's tax profiles with their dated GST rates, and lets a caller add a profile,
 * change its category or schedule a rate. Bodies are checked in full before a transaction opens,
 * and all the field errors found go back together. Each write runs in one transaction that also
 * calls note_pricing_masters_changed, then reads the profile back through read_profile, so its
 * answer has the same shape as a GET. Rates are stored with a start only; end dates and the
 * current rate are worked out on each read and depend on the rates being listed newest first.
 */
#include "api/pricing/tax_profiles.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "api/pricing/dated_rates.hpp"
#include "api/tenant_routes.hpp"
#include "db/ids.hpp"
#include "domain/calendar_date.hpp"
#include "domain/decimal.hpp"
#include "http/records.hpp"
#include "sales/pricing_masters.hpp"
#include "tenancy/fields.hpp"

namespace cvl::service::api {

namespace {

using dated_rates::FieldLabel;
using dated_rates::invalid;
using domain::Decimal;
using domain::DecimalError;
using domain::DecimalRule;
using http::ApiError;
using http::FieldErrors;
using http::Json;
using http::Result;

// Has no ORDER BY because list_profiles sorts by the current rate, which is known only after the
// rates are read.
constexpr db::Sql kSelectProfiles = "SELECT id, code, name, status, tax_category, version FROM tax_profiles";
constexpr db::Sql kSelectProfile =
    "SELECT id, code, name, status, tax_category, version FROM tax_profiles WHERE id = :id";
// The descending order is a contract with profile_json, which takes the row before a rate as the
// one that follows it in time.
constexpr db::Sql kSelectRates =
    "SELECT id, tax_profile_id, effective_from, igst_thousandths, cgst_thousandths, sgst_thousandths, "
    "cess_thousandths, notification_ref FROM tax_rates ORDER BY tax_profile_id, effective_from DESC";
constexpr db::Sql kSelectProfileRates =
    "SELECT id, tax_profile_id, effective_from, igst_thousandths, cgst_thousandths, sgst_thousandths, "
    "cess_thousandths, notification_ref FROM tax_rates WHERE tax_profile_id = :id ORDER BY effective_from DESC";
// A clash with a unique key inserts no row instead of raising an error; create_profile reads a
// count of 0 as a code already in use.
constexpr db::Sql kInsertProfile =
    "INSERT INTO tax_profiles (id, code, name, status, tax_category, created_at, updated_at, version) "
    "VALUES (:id, :code, :name, 'ACTIVE', :category, :now, :now, 1) ON CONFLICT DO NOTHING";
// Guarded by the version read, so a change made meanwhile is refused rather than overwritten.
constexpr db::Sql kUpdateCategory =
    "UPDATE tax_profiles SET tax_category = :category, updated_at = :now, version = version + 1 "
    "WHERE id = :id AND version = :version";
// Guarded by the latest start, so the check and the write are one statement on both backends.
constexpr db::Sql kInsertRate =
    "INSERT INTO tax_rates (id, tax_profile_id, effective_from, igst_thousandths, cgst_thousandths, "
    "sgst_thousandths, cess_thousandths, notification_ref, created_at, updated_at, version) "
    "SELECT :id, p.id, :effective_from, :igst, :half, :half, :cess, :notification_ref, :now, :now, 1 "
    "FROM tax_profiles p WHERE p.id = :profile_id AND NOT EXISTS (SELECT 1 FROM tax_rates r "
    "WHERE r.tax_profile_id = p.id AND r.effective_from >= :effective_from) ON CONFLICT DO NOTHING";
// An aggregate without GROUP BY yields one row even for a profile without rates, with a null
// `latest`.
constexpr db::Sql kLatestStart = "SELECT max(effective_from) AS latest FROM tax_rates WHERE tax_profile_id = :id";

// The keys must match the field names used in read_rate_form and add_rate, since the labels are
// looked up for those errors.
constexpr FieldLabel kRateLabels[] = {{"igstRate", "IGST rate (%)"},
                                      {"cessRate", "Cess (%)"},
                                      {"effectiveFrom", "Effective from"},
                                      {"notificationRef", "Notification reference"}};
constexpr FieldLabel kProfileLabels[] = {{"code", "Code"}, {"name", "Name"}, {"taxCategory", "Tax category"}};

// How GST treats supplies under the profile; the returns report each apart (nil-rated, exempt,
// non-GST) from taxable supplies.
constexpr std::string_view kTaxCategories[] = {"TAXABLE", "NIL_RATED", "EXEMPT", "NON_GST"};
// Taken by position, so TAXABLE must stay first in the array or profiles created without a
// category would get another one.
constexpr std::string_view kDefaultCategory = kTaxCategories[0];

// Negative numbers are let through the parser so that read_rate_form can answer them with its own
// range message. Three integer digits cap a value at 999.999.
constexpr DecimalRule kPercent{.scale = 3, .integer_digits = 3, .allow_negative = true};
// The limit is also written out in the error text in read_rate_form; change both together.
constexpr std::size_t kMaxNotificationRef = 200;

// ---- Answers.

std::string percent(const db::Row& row, const char* column) {
  return Decimal::of_units(row.int64(column), 3).to_string();
}

// `next` is the rate that starts after this one, or null for the latest, which stays open. With a
// next start of 2025-04-01 this rate's effectiveTo is 2025-03-31.
Json rate_json(const db::Row& row, const db::Row* next) {
  Json effective_to = nullptr;
  if (next != nullptr) {
    if (auto to = domain::day_before(next->text("effective_from"))) effective_to = *to;
  }
  const auto reference = row.optional_text("notification_ref");
  return {{"id", row.text("id")},
          {"effectiveFrom", row.text("effective_from")},
          {"effectiveTo", std::move(effective_to)},
          {"igstRate", percent(row, "igst_thousandths")},
          {"cgstRate", percent(row, "cgst_thousandths")},
          {"sgstRate", percent(row, "sgst_thousandths")},
          {"cessRate", percent(row, "cess_thousandths")},
          {"notificationRef", reference ? Json(*reference) : Json(nullptr)}};
}

// The IGST rate is kept beside the JSON as a number so that list_profiles can sort by it without
// reading it back from text.
struct Profile {
  Json json;
  std::optional<std::int64_t> current_igst;  // thousandths; none when no rate is in force
};

// `rates`: the profile's rates, newest first.
Profile profile_json(const db::Row& profile, const std::vector<const db::Row*>& rates, const std::string& today) {
  Profile out;
  Json listed = Json::array();
  Json current = nullptr;
  for (std::size_t i = 0; i < rates.size(); ++i) {
    // With the newest first, the rate at i - 1 is the one that ends the rate at i.
    Json rate = rate_json(*rates[i], i == 0 ? nullptr : rates[i - 1]);
    // The first start not after today is the rate in force. With starts 2025-10-01, 2025-04-01 and
    // 2024-01-01 and today 2025-06-15, the first is passed over and the second is current, ending
    // 2025-09-30. Dates compare correctly as text because they are YYYY-MM-DD. If all rates start
    // later, currentRate stays null.
    if (current.is_null() && rates[i]->text("effective_from") <= today) {
      current = rate;
      out.current_igst = rates[i]->int64("igst_thousandths");
    }
    listed.push_back(std::move(rate));
  }
  out.json = {{"id", profile.text("id")},
              {"code", profile.text("code")},
              {"name", profile.text("name")},
              {"status", profile.text("status")},
              {"taxCategory", profile.text("tax_category")},
              {"rates", std::move(listed)},
              {"currentRate", std::move(current)},
              {"version", profile.int64("version")}};
  return out;
}

// Takes an Executor so that it works both on the plain database and inside a write's transaction,
// where it sees the rows just written.
Result<Json> read_profile(db::Executor& db, const std::string& id, const std::string& today) {
  CVL_TRY(profile, db.query_optional(kSelectProfile, {{"id", id}}));
  if (!profile) return ApiError::not_found("No such tax profile");
  CVL_TRY(rates, db.query(kSelectProfileRates, {{"id", id}}));
  // The pointers refer to rows owned by `rates`, which must stay alive and unchanged until
  // profile_json returns.
  std::vector<const db::Row*> listed;
  for (const db::Row& row : rates) listed.push_back(&row);
  return profile_json(*profile, listed, today).json;
}

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// bytes of non-ASCII names can be.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  return text;
}

Result<http::Response> list_profiles(TenantContext& context) {
  CVL_TRY(profiles, context.db.query(kSelectProfiles));
  CVL_TRY(rates, context.db.query(kSelectRates));
  // All rates come from one query and are grouped here, rather than running a query for each
  // profile. Appending keeps the newest-first order within a profile.
  std::map<std::string, std::vector<const db::Row*>, std::less<>> by_profile;
  for (const db::Row& row : rates) by_profile[row.text("tax_profile_id")].push_back(&row);

  const std::string today = context.today();
  std::vector<std::pair<Profile, std::string>> listed;  // with the name's sort key
  for (const db::Row& row : profiles) {
    // A profile without rates gets an empty list from operator[], and so no current rate.
    listed.emplace_back(profile_json(row, by_profile[row.text("id")], today), lower(row.text("name")));
  }
  std::sort(listed.begin(), listed.end(), [](const auto& a, const auto& b) {
    // Lowest current IGST rate first; profiles with no rate in force get the largest integer and
    // go last. Ties fall to the lower-cased name and then the id, so the order is the same on each
    // call.
    const auto rank = [](const Profile& p) { return p.current_igst.value_or(INT64_MAX); };
    if (rank(a.first) != rank(b.first)) return rank(a.first) < rank(b.first);
    if (a.second != b.second) return a.second < b.second;
    return a.first.json["id"].template get<std::string>() < b.first.json["id"].template get<std::string>();
  });
  Json out = Json::array();
  // The JSON may be moved out only after sorting, because the comparison reads the id from it.
  for (auto& entry : listed) out.push_back(std::move(entry.first.json));
  return http::Response::json(200, out);
}

// ---- A new profile.

bool profile_code_shaped(std::string_view code) {
  // Lower case is refused here, so create_profile must upper-case the code first: "gst-18" passes
  // as "GST-18". Only ASCII is allowed, so the byte count equals the number of characters.
  return !code.empty() && code.size() <= 20 && std::all_of(code.begin(), code.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
  });
}

// Absent and null both give an empty string without an error, leaving the caller to decide whether
// that is allowed; a value of another type records the error itself.
std::string trimmed_text(const Json& body, const char* field, FieldErrors& errors) {
  const auto found = body.find(field);
  if (found == body.end() || found->is_null()) return {};
  if (!found->is_string()) {
    errors.emplace(field, "Must be text");
    return {};
  }
  return std::string(http::trim_blanks(found->get_ref<const std::string&>()));
}

// The category named in the body; absent, the default when `required` is false.
std::optional<std::string> read_category(const Json& body, bool required, FieldErrors& errors) {
  const auto found = body.find("taxCategory");
  if (found == body.end() || found->is_null()) {
    if (required) errors.emplace("taxCategory", "Required");
    return required ? std::nullopt : std::optional<std::string>(kDefaultCategory);
  }
  if (found->is_string()) {
    const auto& text = found->get_ref<const std::string&>();
    for (std::string_view known : kTaxCategories) {
      if (text == known) return std::string(known);
    }
  }
  // The message spells out the values of kTaxCategories and has to be kept in step with it.
  errors.emplace("taxCategory", "One of TAXABLE, NIL_RATED, EXEMPT, NON_GST");
  return std::nullopt;
}

Result<http::Response> create_profile(const http::Request& request, TenantContext& context) {
  FieldErrors errors;
  std::string code = trimmed_text(request.json, "code", errors);
  std::transform(code.begin(), code.end(), code.begin(),
                 [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
  const std::string name = trimmed_text(request.json, "name", errors);
  // The shape is judged only if the field was readable, so a non-text code keeps its "Must be
  // text" message.
  if (!errors.contains("code") && !profile_code_shaped(code)) {
    errors.emplace("code", "1-20 letters, digits, hyphens or underscores");
  }
  if (!errors.contains("name") && (name.empty() || tenancy::text_length(name) > 100)) {
    errors.emplace("name", name.empty() ? "Required" : "Must be at most 100 characters");
  }
  const auto category = read_category(request.json, false, errors);
  if (!errors.empty()) return invalid(std::move(errors), kProfileLabels);

  return db::write_transaction(context.db, [&](db::Transaction& tx) -> Result<http::Response> {
    CVL_CHECK(sales::note_pricing_masters_changed(tx));
    const std::string id = db::new_id();
    CVL_TRY(inserted, tx.execute(kInsertProfile, {{"id", id},
                                                 {"code", code},
                                                 {"name", name},
                                                 {"category", *category},
                                                 {"now", db::timestamp_utc(std::chrono::system_clock::now())}}));
    // The uniqueness check is the insert itself, so two requests with the same code cannot both
    // pass a check made beforehand.
    if (inserted == 0) return invalid({{"code", "This code is already in use"}}, kProfileLabels);
    CVL_TRY(profile, read_profile(tx, id, context.today()));
    return http::Response::json(201, profile);
  });
}

// ---- The category of a profile.

Result<http::Response> change_category(const http::Request& request, TenantContext& context) {
  const std::string id(request.param("id"));
  CVL_TRY(version, http::required_version(request.json));
  FieldErrors errors;
  const auto category = read_category(request.json, true, errors);
  if (!errors.empty()) return invalid(std::move(errors), kProfileLabels);
  return db::write_transaction(context.db, [&](db::Transaction& tx) -> Result<http::Response> {
    // Reading first tells an unknown profile from an outdated version; the update alone would
    // report 0 rows for both.
    CVL_TRY(current, tx.query_optional(kSelectProfile, {{"id", id}}));
    if (!current) return ApiError::not_found("No such tax profile");
    CVL_CHECK(http::check_version(version, current->int64("version")));
    CVL_TRY(changed, tx.execute(kUpdateCategory, {{"id", id},
                                                 {"category", *category},
                                                 {"version", version},
                                                 {"now", db::timestamp_utc(std::chrono::system_clock::now())}}));
    // The version matched when read, so no changed row means that another write came in between.
    if (changed == 0) return ApiError::stale_version();
    CVL_CHECK(sales::note_pricing_masters_changed(tx));  // a tax profile is master data pricing keeps
    CVL_TRY(saved, read_profile(tx, id, context.today()));
    return http::Response::json(200, saved);
  });
}

// ---- A new rate.

struct RateForm {
  std::int64_t igst = 0;  // thousandths of a percent, even
  // Thousandths of a percent as well, but it is not halved, so it may be odd.
  std::int64_t cess = 0;
  std::string effective_from;
  std::optional<std::string> notification_ref;
};

// A number is never blank, so a typed 0 counts as an entered rate.
bool blank(const Json& value) {
  return value.is_null() || (value.is_string() && http::trim_blanks(value.get_ref<const std::string&>()).empty());
}

// Empty means that an error was recorded. A blank optional field is not an error and gives zero.
std::optional<Decimal> read_percent(const Json& body, const char* field, bool required, FieldErrors& errors) {
  const auto found = body.find(field);
  if (found == body.end() || blank(*found)) {
    if (required) errors.emplace(field, "Required");
    return required ? std::nullopt : std::optional<Decimal>(Decimal::of_units(0, 3));
  }
  const domain::ParsedDecimal parsed = domain::decimal_from_json(*found, kPercent);
  if (!parsed) {
    errors.emplace(field, parsed.error == DecimalError::TooManyDecimals ? "Up to 3 decimals"
                          : parsed.error == DecimalError::TooManyDigits ? "Too large"
                                                                        : "Enter a number");
    return std::nullopt;
  }
  return parsed.value;
}

Result<RateForm> read_rate_form(const Json& body) {
  FieldErrors errors;
  RateForm form;
  if (auto igst = read_percent(body, "igstRate", true, errors)) {
    if (igst->is_negative() || *igst > Decimal::of_units(100, 0)) {
      // The range is checked before evenness, so at most one of these messages is recorded for the
      // field.
      errors.emplace("igstRate", "0-100");
    } else if (igst->units() % 2 != 0) {
      errors.emplace("igstRate", "Its half, the CGST and SGST rate, must have at most 3 decimals");
    } else {
      form.igst = igst->units();
    }
  }
  if (auto cess = read_percent(body, "cessRate", false, errors)) {
    // There is no cap of 100 as for IGST; only the digit limit of kPercent bounds the cess.
    if (cess->is_negative()) {
      errors.emplace("cessRate", "Must be 0 or more");
    } else {
      form.cess = cess->units();
    }
  }
  // Fields that failed keep their defaults in `form`, which does no harm because the form is
  // returned only when no error was recorded.
  if (auto from = dated_rates::read_date(body, "effectiveFrom", errors)) form.effective_from = *from;
  if (const auto found = body.find("notificationRef"); found != body.end() && !blank(*found)) {
    if (!found->is_string()) {
      errors.emplace("notificationRef", "Must be text");
    } else {
      std::string reference(http::trim_blanks(found->get_ref<const std::string&>()));
      if (tenancy::text_length(reference) > kMaxNotificationRef) {
        errors.emplace("notificationRef", "Must be at most 200 characters");
      } else {
        form.notification_ref = std::move(reference);
      }
    }
  }
  if (!errors.empty()) return invalid(std::move(errors), kRateLabels);
  return form;
}

Result<http::Response> add_rate(const http::Request& request, TenantContext& context) {
  const std::string profile_id(request.param("id"));
  CVL_TRY(form, read_rate_form(request.json));
  return db::write_transaction(context.db, [&](db::Transaction& tx) -> Result<http::Response> {
    CVL_CHECK(sales::note_pricing_masters_changed(tx));
    // Looked up before the insert, which would also write no row for an unknown profile; that case
    // must answer 404, not an error on the date.
    CVL_TRY(profile, tx.query_optional(kSelectProfile, {{"id", profile_id}}));
    if (!profile) return ApiError::not_found("No such tax profile");

    CVL_TRY(inserted, tx.execute(kInsertRate, {{"id", db::new_id()},
                                              {"profile_id", profile_id},
                                              {"effective_from", form.effective_from},
                                              {"igst", form.igst},
                                              {"half", form.igst / 2},
                                              {"cess", form.cess},
                                              {"notification_ref", form.notification_ref},
                                              {"now", db::timestamp_utc(std::chrono::system_clock::now())}}));
    if (inserted == 0) {
      CVL_TRY(latest, tx.query_one(kLatestStart, {{"id", profile_id}}));
      // Names the latest existing start in the message; the requested date stands in if the
      // profile turns out to have no rates.
      const std::string start = latest.optional_text("latest").value_or(form.effective_from);
      return invalid({{"effectiveFrom", dated_rates::start_not_after(start, "rate")}}, kRateLabels);
    }
    // The whole profile is answered, not just the new rate, because adding it also changes the
    // effectiveTo of the rate before it.
    CVL_TRY(saved, read_profile(tx, profile_id, context.today()));
    return http::Response::json(201, saved);
  });
}

// ---- Routes.

}  // namespace

void add_tax_profile_routes(http::Router& router, db::TenantStore& store, const domain::Clock& clock) {
  TenantRoutes routes(router, store, clock);
  using http::Access;
  using http::Method;
  // Any one of these permissions is enough to read, while the writes below ask for TAX_MANAGE.
  const auto reads = Access::any_of({"TAX_MANAGE", "GST_VIEW", "PRODUCT_VIEW"});
  const auto writes = Access::all_of({"TAX_MANAGE"});

  routes.add({.method = Method::Get,
              .path = "/tax-profiles",
              .access = reads,
              .handler = [](const http::Request&, TenantContext& c) {
                return list_profiles(c);
              }});
  routes.add({.method = Method::Get,
              .path = "/tax-profiles/{id}",
              .access = reads,
              .handler = [](const http::Request& request, TenantContext& context) -> Result<http::Response> {
                CVL_TRY(profile, read_profile(context.db, std::string(request.param("id")), context.today()));
                return http::Response::json(200, profile);
              }});
  routes.add({.method = Method::Post, .path = "/tax-profiles", .access = writes, .handler = create_profile});
  routes.add(
      {.method = Method::Post, .path = "/tax-profiles/{id}/rates", .access = writes, .handler = add_rate});
  routes.add({.method = Method::Patch, .path = "/tax-profiles/{id}", .access = writes, .handler = change_category});
}

}  // namespace cvl::service::api
