// Reading the forms of the party masters (customers, suppliers, manufacturers): each field taken
// from the JSON body, trimmed, checked as the screens check it, with errors keyed by the form's
// field names ("addresses[1].line1" for lines). Missing and null fields read as blank; blank
// optional texts are stored as NULL and answered as null. No storage here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/row.hpp"
#include "db/value.hpp"
#include "domain/decimal.hpp"
#include "http/error.hpp"
#include "http/message.hpp"

namespace cvl::service::api::masters {

inline constexpr std::string_view kRequiredMessage = "Required";
inline constexpr std::string_view kCodeMessage = "Up to 20 letters, digits or hyphens";
inline constexpr std::string_view kGstinMessage = "Invalid GSTIN";
inline constexpr std::string_view kPanMessage = "Invalid PAN";
inline constexpr std::string_view kEmailMessage = "Invalid email";
inline constexpr std::string_view kStateMessage = "Select a state";
inline constexpr std::string_view kGstinStateMessage = "GSTIN does not match the selected state";
inline constexpr std::string_view kDateMessage = "Enter a date as YYYY-MM-DD";
inline constexpr std::string_view kCreditDaysMessage = "0-365 days";

// Fields checked by a pattern get the pattern's message for a wrong length too, up to this size.
inline constexpr std::size_t kPatternMax = 100;

enum class Case { AsTyped, Upper };

// One text field of a form: its name in the API, its column, its length limits and, when it
// has one, a pattern checked on non-blank text.
struct TextField {
  const char* name;
  const char* column;
  std::size_t min = 0;  // 0: optional
  std::size_t max = 0;
  Case letters = Case::AsTyped;
  bool (*pattern)(std::string_view) = nullptr;
  std::string_view pattern_message = {};
  std::string_view required_message = {};  // when shorter than min; else the length message
};

// The trimmed texts of a form by field name; a field that was refused reads as blank.
using Texts = std::map<std::string, std::string, std::less<>>;

// Errors are keyed `prefix` + field name.
Texts read_texts(const http::Json& object, const std::vector<TextField>& fields, http::FieldErrors& errors,
                 std::string_view prefix = {});

// Params for every field's column: the text, or NULL when blank.
void add_text_params(db::Params& params, const std::vector<TextField>& fields, const Texts& texts);
// The stored texts of a row under the fields' names (null when NULL).
void add_text_json(http::Json& out, const db::Row& row, const std::vector<TextField>& fields);

db::Value text_or_null(const std::string& text);
http::Json text_or_null(const db::Row& row, const char* column);

// 1 to 20 ASCII letters, digits or hyphens.
bool code_shaped(std::string_view code);
// An ISO calendar date that exists: "2027-02-28".
bool date_shaped(std::string_view date);

// The state's name; "Select a state" under `state_field` when the code is not in the state
// table. A GSTIN given must then begin with the code, else kGstinStateMessage under
// `gstin_field`. Either check is skipped when its field already has an error.
std::string check_state_and_gstin(const std::string& state_code, const std::string& gstin,
                                  const std::string& state_field, const std::string& gstin_field,
                                  http::FieldErrors& errors);

// `creditDays`: a whole number 0-365 as a JSON integer or its digits as text; blank → none.
std::optional<std::int64_t> read_credit_days(const http::Json& body, http::FieldErrors& errors);

// An optional decimal (JSON number or decimal string; blank → none) within [min, max] when a
// maximum is given. `message` covers every refusal except too many decimals when
// `decimals_message` is given.
struct DecimalField {
  const char* name;
  domain::DecimalRule rule;
  std::optional<domain::Decimal> max;
  std::string_view message;
  std::string_view decimals_message = {};
};
std::optional<domain::Decimal> read_decimal(const http::Json& body, const DecimalField& field,
                                            http::FieldErrors& errors, std::string_view prefix = {});

// A JSON boolean; missing or null → `absent`.
bool read_flag(const http::Json& object, const char* name, bool absent, http::FieldErrors& errors,
               std::string_view prefix = {});

// One of `allowed`; missing or null → none; anything else → `message`.
std::optional<std::string> read_choice(const http::Json& object, const char* name,
                                       const std::vector<std::string_view>& allowed, std::string_view message,
                                       http::FieldErrors& errors, std::string_view prefix = {});

// A stored decimal column (integer units at `scale`) as a decimal string, or null.
http::Json decimal_or_null(const db::Row& row, const char* column, int scale);
http::Json int_or_null(const db::Row& row, const char* column);

}  // namespace cvl::service::api::masters
