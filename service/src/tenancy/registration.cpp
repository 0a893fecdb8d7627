/*
 * Turns the JSON body of a sign-up into a checked Registration, or into one answer that carries
 * the field errors found. read_registration takes each field through a Reader, which shares a
 * single FieldErrors with the check helper, so a bad field does not stop the later ones from being
 * examined. The order of the blocks matters: the state is read before the GSTIN and the password
 * before its confirmation, because the later value is compared with the earlier one. The state's
 * name is filled in only after the form has passed without an error.
 */
#include "tenancy/registration.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "tenancy/fields.hpp"

namespace cvl::service::tenancy {

namespace {

using http::FieldErrors;
using http::Json;

// Codes are text because the leading zero counts: "07" finds Delhi, "7" finds nothing. The
// numbering has gaps (25 and 28 are absent), so a position in the array is not a code. The size is
// part of the type and must change together with the entries.
constexpr std::array<std::pair<std::string_view, std::string_view>, 37> kStates = {{
    {"01", "Jammu and Kashmir"}, {"02", "Himachal Pradesh"}, {"03", "Punjab"}, {"04", "Chandigarh"},
    {"05", "Uttarakhand"}, {"06", "Haryana"}, {"07", "Delhi"}, {"08", "Rajasthan"}, {"09", "Uttar Pradesh"},
    {"10", "Bihar"}, {"11", "Sikkim"}, {"12", "Arunachal Pradesh"}, {"13", "Nagaland"}, {"14", "Manipur"},
    {"15", "Mizoram"}, {"16", "Tripura"}, {"17", "Meghalaya"}, {"18", "Assam"}, {"19", "West Bengal"},
    {"20", "Jharkhand"}, {"21", "Odisha"}, {"22", "Chhattisgarh"}, {"23", "Madhya Pradesh"}, {"24", "Gujarat"},
    {"26", "Dadra and Nagar Haveli and Daman and Diu"}, {"27", "Maharashtra"}, {"29", "Karnataka"},
    {"30", "Goa"}, {"31", "Lakshadweep"}, {"32", "Kerala"}, {"33", "Tamil Nadu"}, {"34", "Puducherry"},
    {"35", "Andaman and Nicobar Islands"}, {"36", "Telangana"}, {"37", "Andhra Pradesh"}, {"38", "Ladakh"},
    {"97", "Other Territory"},
}};

std::size_t length(std::string_view text) { return text_length(text); }

bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Plain ASCII ranges keep the answer independent of the locale. A byte of an accented or non-Latin
// UTF-8 letter is therefore not a letter here.
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Expects text that is already lower-cased; a capital is refused. A hyphen may stand anywhere but
// first: "a-1" passes, "-a1" does not.
bool tenant_code_shaped(std::string_view code) {
  if (code.size() < 3 || code.size() > 40) return false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    const bool alnum = is_digit(c) || (c >= 'a' && c <= 'z');
    if (!alnum && (i == 0 || c != '-')) return false;
  }
  return true;
}

// Counting bytes is enough here, since a name with any non-ASCII byte is refused anyway.
bool username_shaped(std::string_view name) {
  const std::size_t n = name.size();
  return n >= 3 && n <= 100 && std::all_of(name.begin(), name.end(), [](char c) {
           return is_digit(c) || is_letter(c) || c == '.' || c == '_' || c == '-';
         });
}

// "abcdefg1" just passes with eight characters; "abcdefgh" fails for want of a digit. The letter
// has to be an ASCII one.
bool password_ok(std::string_view password) {
  const std::size_t n = length(password);
  return n >= 8 && n <= 128 && std::any_of(password.begin(), password.end(), is_letter) &&
         std::any_of(password.begin(), password.end(), is_digit);
}

// A string field; a missing or null one reads as empty, any other kind is refused.
struct Reader {
  // Both members are references, so the body and the error set must outlive the Reader.
  const Json& body;
  FieldErrors& errors;

  // The result has two kinds of nothing. An empty string means absent or null, and the caller's
  // own check decides whether that is allowed. nullopt means the wrong kind, with the error
  // already recorded, so the caller skips its block.
  std::optional<std::string> raw(const char* name, std::string_view message) {
    const auto found = body.find(name);
    if (found == body.end() || found->is_null()) return std::string();
    if (!found->is_string()) {
      errors.emplace(name, message);
      return std::nullopt;
    }
    return found->get<std::string>();
  }
  std::optional<std::string> trimmed(const char* name, std::string_view message) {
    auto text = raw(name, message);
    if (text) *text = std::string(http::trim_blanks(*text));
    return text;
  }
};

void check(FieldErrors& errors, const char* field, bool ok, std::string_view message) {
  if (!ok) errors.emplace(field, message);
}

}  // namespace

// The view points at string literals, so it stays valid for the life of the program.
std::string_view state_name(std::string_view state_code) {
  for (const auto& [code, name] : kStates) {
    if (code == state_code) return name;
  }
  return {};
}

http::Result<Registration> read_registration(const Json& body) {
  FieldErrors errors;
  Reader read{body, errors};

  constexpr std::string_view kCodeMessage = "3-40 lowercase letters, digits or hyphens";
  constexpr std::string_view kLegalMessage = "Enter the registered business name";
  constexpr std::string_view kGstinMessage = "Invalid GSTIN";
  constexpr std::string_view kStateMessage = "Select a state";
  constexpr std::string_view kPhoneMessage = "Enter a contact number";
  constexpr std::string_view kNameMessage = "Enter your name";
  constexpr std::string_view kEmailMessage = "Enter a valid email";
  constexpr std::string_view kUsernameMessage = "3+ letters, digits, dot, underscore or hyphen";
  constexpr std::string_view kPasswordMessage = "Use 8+ characters with at least one letter and one digit";

  Registration out;
  if (auto code = read.trimmed("tenantCode", kCodeMessage)) {
    // The cast to unsigned char is needed because std::tolower is undefined for a negative char,
    // which a UTF-8 byte can be.
    std::transform(code->begin(), code->end(), code->begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    check(errors, "tenantCode", tenant_code_shaped(*code) && db::TenantCode::parse(*code).ok(), kCodeMessage);
    // The reserved list is consulted only for a well-formed code, so a malformed one gets the
    // message about its shape.
    if (!errors.contains("tenantCode")) {
      check(errors, "tenantCode", !db::is_reserved_tenant_code(*code), "This organization code is reserved.");
    }
    out.tenant_code = std::move(*code);
  }
  InitialTenant& t = out.tenant;
  if (auto legal = read.trimmed("legalName", kLegalMessage)) {
    // The lower bound also makes the field required: a missing name reads as "" with length 0 and
    // fails. The trade name has no lower bound and may be left out.
    check(errors, "legalName", length(*legal) >= 2 && length(*legal) <= 200, kLegalMessage);
    t.legal_name = std::move(*legal);
  }
  if (auto trade = read.trimmed("tradeName", "Must be at most 200 characters")) {
    check(errors, "tradeName", length(*trade) <= 200, "Must be at most 200 characters");
    t.trade_name = std::move(*trade);
  }
  if (auto state = read.trimmed("stateCode", kStateMessage)) {
    // Only the shape is tested, not membership of the table; a well-shaped code that kStates lacks
    // goes on to the fallback at the end.
    check(errors, "stateCode", state_code_shaped(*state), kStateMessage);
    t.state_code = std::move(*state);
  }
  if (auto gstin = read.trimmed("gstin", kGstinMessage)) {
    std::transform(gstin->begin(), gstin->end(), gstin->begin(),
                   [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    // The GSTIN is optional: an empty one is neither checked nor stored.
    if (!gstin->empty()) {
      // The first two characters are the state code, so a valid number starting "27" with state
      // "29" selected gets the mismatch message. The comparison is skipped when the state itself
      // was refused, as one mistake would then be reported on two fields.
      if (!valid_gstin(*gstin)) {
        errors.emplace("gstin", kGstinMessage);
      } else if (!errors.contains("stateCode") && gstin->substr(0, 2) != t.state_code) {
        errors.emplace("gstin", "GSTIN state code does not match the selected state");
      }
      t.gstin = std::move(*gstin);
    }
  }
  if (auto city = read.trimmed("city", "Must be at most 100 characters")) {
    check(errors, "city", length(*city) <= 100, "Must be at most 100 characters");
    t.city = std::move(*city);
  }
  if (auto phone = read.trimmed("phone", kPhoneMessage)) {
    check(errors, "phone", length(*phone) >= 6 && length(*phone) <= 30, kPhoneMessage);
    t.phone = std::move(*phone);
  }
  if (auto name = read.trimmed("adminFullName", kNameMessage)) {
    check(errors, "adminFullName", length(*name) >= 2 && length(*name) <= 150, kNameMessage);
    t.owner_full_name = std::move(*name);
  }
  if (auto email = read.trimmed("adminEmail", kEmailMessage)) {
    check(errors, "adminEmail", email_shaped(*email), kEmailMessage);
    t.owner_email = std::move(*email);
  }
  if (auto username = read.trimmed("adminUsername", kUsernameMessage)) {
    check(errors, "adminUsername", username_shaped(*username), kUsernameMessage);
    t.owner_username = std::move(*username);
  }
  // Read raw, not trimmed, because blanks at either end are part of the password.
  if (auto password = read.raw("adminPassword", kPasswordMessage)) {
    check(errors, "adminPassword", password_ok(*password), kPasswordMessage);
    out.password = std::move(*password);
  }
  // The client checks the confirmation itself and does not send it; when sent, it must agree.
  if (body.contains("confirm")) {
    // Compares with out.password, which the block above has filled by now. A null confirmation
    // reads as "" and so disagrees with any password that was given.
    auto confirm = read.raw("confirm", "Passwords do not match");
    if (confirm && !errors.contains("confirm")) check(errors, "confirm", *confirm == out.password, "Passwords do not match");
  }
  if (!errors.empty()) return http::ApiError::validation(std::move(errors));

  // The state's name comes from the table; the client's own `state` only for a code beyond it.
  t.state = std::string(state_name(t.state_code));
  // Errors have already been answered by this point, so a `state` of the wrong kind does not
  // refuse the form; the name just stays empty.
  if (t.state.empty()) {
    if (auto state = read.trimmed("state", "")) t.state = std::move(*state);
  }
  return out;
}

}  // namespace cvl::service::tenancy
