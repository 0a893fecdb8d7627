/*
 * Turns JSON form bodies into checked values and stored rows back into JSON. The readers don't
 * stop at the first bad field: each records a message in the shared FieldErrors and returns a
 * blank, none or default value, so one pass can report several problems. A returned blank or none
 * therefore doesn't prove that the input was fine; callers have to look at the errors before
 * storing. The text helpers walk the same TextField list for reading, binding and answering, which
 * keeps the three in step.
 */
#include "api/masters/master_form.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>

#include "tenancy/fields.hpp"
#include "tenancy/registration.hpp"

namespace cvl::service::api::masters {

namespace {

using http::FieldErrors;
using http::Json;

std::string key(std::string_view prefix, std::string_view name) {
  std::string out(prefix);
  out += name;
  return out;
}

std::string too_short_message(const TextField& field) {
  return "Enter at least " + std::to_string(field.min) + " characters";
}

std::string too_long_message(const TextField& field) { return "At most " + std::to_string(field.max) + " characters"; }

// Lets the number readers treat "" or "  " like a missing field.
bool is_blank_text(const Json& value) {
  return value.is_string() && http::trim_blanks(value.get_ref<const std::string&>()).empty();
}

}  // namespace

// Works field by field in a fixed order: trim, change case, check length, then check the pattern,
// so limits and patterns see the text as it will be stored. The result has an entry for every
// field in the list, refused ones included.
Texts read_texts(const Json& object, const std::vector<TextField>& fields, FieldErrors& errors,
                 std::string_view prefix) {
  Texts texts;
  for (const TextField& field : fields) {
    std::string text;
    const auto found = object.find(field.name);
    if (found != object.end() && !found->is_null()) {
      if (!found->is_string()) {
        errors.emplace(key(prefix, field.name), "Must be text");
        // Creates a blank entry on purpose: add_text_params looks fields up with at(), which
        // throws when the key is missing.
        texts[field.name];
        continue;
      }
      text = std::string(http::trim_blanks(found->get_ref<const std::string&>()));
    }
    if (field.letters == Case::Upper) {
      // toupper is undefined for negative values, which a plain char may hold for non-ASCII bytes,
      // so the cast to unsigned char must stay.
      std::transform(text.begin(), text.end(), text.begin(),
                     [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    }
    const std::size_t length = tenancy::text_length(text);
    std::optional<std::string> problem;
    // With min 0 this is never true, so optional fields may be blank; with min 1 a blank text gets
    // the required message.
    if (length < field.min) {
      problem = field.required_message.empty() ? too_short_message(field) : std::string(field.required_message);
    } else if (length > field.max) {
      // A 101-character code is told "Up to 20 letters, digits or hyphens"; "At most 100
      // characters" would mislead, as code_shaped stops at 20.
      problem = field.pattern != nullptr && !field.pattern_message.empty() ? std::string(field.pattern_message)
                                                                           : too_long_message(field);
    } else if (!text.empty() && field.pattern != nullptr && !field.pattern(text)) {
      problem = std::string(field.pattern_message);
    }
    if (problem) {
      errors.emplace(key(prefix, field.name), std::move(*problem));
      text.clear();
    }
    texts[field.name] = std::move(text);
  }
  return texts;
}

// `texts` must come from read_texts with the same list, or at() throws. Parameters are named after
// the column, so the SQL has to write :short_name, not :shortName.
void add_text_params(db::Params& params, const std::vector<TextField>& fields, const Texts& texts) {
  for (const TextField& field : fields) params.push_back({field.column, text_or_null(texts.at(field.name))});
}

void add_text_json(Json& out, const db::Row& row, const std::vector<TextField>& fields) {
  for (const TextField& field : fields) out[field.name] = text_or_null(row, field.column);
}

// Blank becomes NULL, which statements such as coalesce(:code, code) rely on to keep a stored
// value.
db::Value text_or_null(const std::string& text) { return text.empty() ? db::Value() : db::Value(text); }

Json text_or_null(const db::Row& row, const char* column) {
  auto text = row.optional_text(column);
  return text ? Json(*text) : Json(nullptr);
}

bool code_shaped(std::string_view code) {
  return !code.empty() && code.size() <= 20 && std::all_of(code.begin(), code.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

bool date_shaped(std::string_view date) {
  if (date.size() != 10 || date[4] != '-' || date[7] != '-') return false;
  // Checks every position except the two hyphens, so the arithmetic below only meets digits.
  for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u}) {
    if (date[i] < '0' || date[i] > '9') return false;
  }
  const auto number = [&](std::size_t from, std::size_t count) {
    int value = 0;
    for (std::size_t i = from; i < from + count; ++i) value = value * 10 + (date[i] - '0');
    return value;
  };
  // ok() applies month lengths and leap years: 2028-02-29 passes, while 2027-02-29 and 2027-13-01
  // are refused.
  return std::chrono::year_month_day(std::chrono::year(number(0, 4)), std::chrono::month(static_cast<unsigned>(number(5, 2))),
                                     std::chrono::day(static_cast<unsigned>(number(8, 2))))
      .ok();
}

std::string check_state_and_gstin(const std::string& state_code, const std::string& gstin,
                                  const std::string& state_field, const std::string& gstin_field,
                                  FieldErrors& errors) {
  std::string name(tenancy::state_name(state_code));
  if (name.empty() && !errors.contains(state_field)) errors.emplace(state_field, kStateMessage);
  // An empty name means the state is unknown, so the GSTIN isn't blamed for a mismatch. With state
  // code 27, a GSTIN starting with 29 is refused.
  if (!gstin.empty() && !name.empty() && !errors.contains(gstin_field) && gstin.compare(0, 2, state_code) != 0) {
    errors.emplace(gstin_field, kGstinStateMessage);
  }
  return name;
}

std::optional<std::int64_t> read_credit_days(const Json& body, FieldErrors& errors) {
  const auto found = body.find("creditDays");
  if (found == body.end() || found->is_null() || is_blank_text(*found)) return std::nullopt;
  std::optional<std::int64_t> days;
  if (found->is_number_integer()) {
    days = found->get<std::int64_t>();
  } else if (found->is_string()) {
    const std::string_view text = http::trim_blanks(found->get_ref<const std::string&>());
    // The three-character limit comes before stoll and keeps it from overflowing. "045" reads as
    // 45; "1000", "-5" and "7.5" leave `days` unset.
    if (text.size() <= 3 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      days = std::stoll(std::string(text));
    }
  }
  // One message covers both an unreadable value and one out of range, such as 366.
  if (!days || *days < 0 || *days > 365) {
    errors.emplace("creditDays", kCreditDaysMessage);
    return std::nullopt;
  }
  return days;
}

std::optional<domain::Decimal> read_decimal(const Json& body, const DecimalField& field, FieldErrors& errors,
                                            std::string_view prefix) {
  const auto found = body.find(field.name);
  if (found == body.end() || found->is_null() || is_blank_text(*found)) return std::nullopt;
  const domain::ParsedDecimal parsed = domain::decimal_from_json(*found, field.rule);
  if (!parsed) {
    // The separate message is used only for surplus decimals and only when the field supplies one;
    // other failures share `message`.
    const bool decimals = parsed.error == domain::DecimalError::TooManyDecimals && !field.decimals_message.empty();
    errors.emplace(key(prefix, field.name), std::string(decimals ? field.decimals_message : field.message));
    return std::nullopt;
  }
  if (field.max && *parsed.value > *field.max) {
    errors.emplace(key(prefix, field.name), std::string(field.message));
    return std::nullopt;
  }
  return parsed.value;
}

// A value of the wrong type, such as the text "true", records an error and still returns `absent`,
// so the caller can carry on reading.
bool read_flag(const Json& object, const char* name, bool absent, FieldErrors& errors, std::string_view prefix) {
  const auto found = object.find(name);
  if (found == object.end() || found->is_null()) return absent;
  if (!found->is_boolean()) {
    errors.emplace(key(prefix, name), "Must be true or false");
    return absent;
  }
  return found->get<bool>();
}

std::optional<std::string> read_choice(const Json& object, const char* name,
                                       const std::vector<std::string_view>& allowed, std::string_view message,
                                       FieldErrors& errors, std::string_view prefix) {
  const auto found = object.find(name);
  if (found == object.end() || found->is_null()) return std::nullopt;
  if (found->is_string()) {
    const std::string& text = found->get_ref<const std::string&>();
    // The match is exact, without trimming or case folding: "active" is refused where "ACTIVE" is
    // allowed.
    if (std::find(allowed.begin(), allowed.end(), text) != allowed.end()) return text;
  }
  errors.emplace(key(prefix, name), std::string(message));
  return std::nullopt;
}

// Answers text, not a JSON number, so clients don't round it: 12345 units at scale 2 stand for
// 123.45.
Json decimal_or_null(const db::Row& row, const char* column, int scale) {
  const auto units = row.optional_int64(column);
  return units ? Json(domain::Decimal::of_units(*units, scale).to_string()) : Json(nullptr);
}

Json int_or_null(const db::Row& row, const char* column) {
  const auto number = row.optional_int64(column);
  return number ? Json(*number) : Json(nullptr);
}

}  // namespace cvl::service::api::masters
