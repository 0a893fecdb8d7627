/*
 * Turns the JSON body of an account request into an AccountForm, and that form into the named
 * parameters of the account statements. read_account_form gathers the field errors in one map, so
 * a caller sees them together, and hands out the form only when the map is empty. Order matters
 * inside it: the group must be in the form before read_bank runs, because bank details are kept
 * for the BANK group alone.
 */
#include "api/accounts/account_form.hpp"

#include <vector>

#include "api/masters/master_form.hpp"
#include "books/chart.hpp"
#include "tenancy/fields.hpp"

namespace cvl::service::api::accounts {

namespace {

using masters::Case;
using masters::TextField;

const std::vector<TextField> kFields = {
    {.name = "code", .column = "code", .min = 1, .max = masters::kPatternMax, .pattern = masters::code_shaped,
     .pattern_message = masters::kCodeMessage, .required_message = masters::kRequiredMessage},
    {.name = "name", .column = "name", .min = 1, .max = 120, .required_message = masters::kRequiredMessage},
    {.name = "description", .column = "description", .max = 500},
};

// The names must match the keys read_bank passes to text_at: a name changed on one side only would
// read as blank, with no error.
const std::vector<TextField> kBankFields = {
    {.name = "bankName", .column = "bank_name", .min = 1, .max = 120, .required_message = masters::kRequiredMessage},
    {.name = "accountNumber", .column = "bank_account_number", .max = 34},
    {.name = "ifsc", .column = "bank_ifsc", .max = masters::kPatternMax, .letters = Case::Upper,
     .pattern = tenancy::valid_ifsc, .pattern_message = "Invalid IFSC"},
    {.name = "branchName", .column = "bank_branch", .max = 120},
};

std::vector<std::string_view> types() { return {std::begin(books::kAccountTypes), std::end(books::kAccountTypes)}; }

std::string text_at(const masters::Texts& texts, const char* name) {
  const auto found = texts.find(name);
  return found == texts.end() ? std::string() : found->second;
}

// Needs form.account_group filled in already. A `bank` sent for another group is dropped
// unchecked, so a bad IFSC there raises no error. For BANK, a null or absent `bank` is accepted
// and leaves form.bank empty.
void read_bank(const http::Json& body, AccountForm& form, http::FieldErrors& errors) {
  const auto bank = body.find("bank");
  if (bank == body.end() || bank->is_null() || form.account_group != "BANK") return;
  if (!bank->is_object()) {
    errors.emplace("bank", "Must be an object or null");
    return;
  }
  const masters::Texts texts = masters::read_texts(*bank, kBankFields, errors, "bank.");
  // Filled even when errors were added above; read_account_form then returns the errors and not
  // the form.
  form.bank = BankDetails{text_at(texts, "bankName"), text_at(texts, "accountNumber"), text_at(texts, "ifsc"),
                          text_at(texts, "branchName"),
                          masters::read_flag(*bank, "isDefault", false, errors, "bank.")};
}

}  // namespace

http::Result<AccountForm> read_account_form(const http::Json& body, bool update) {
  if (!body.is_object()) return http::ApiError::bad_request("The body must be a JSON object");
  http::FieldErrors errors;
  AccountForm form;
  const masters::Texts texts = masters::read_texts(body, kFields, errors);
  form.code = text_at(texts, "code");
  form.name = text_at(texts, "name");
  form.description = text_at(texts, "description");
  form.account_type =
      masters::read_choice(body, "accountType", types(), "Select a type", errors).value_or(std::string());
  // Makes the type mandatory: a blank type with no error so far gets one here.
  if (form.account_type.empty() && !errors.contains("accountType")) errors.emplace("accountType", "Select a type");
  const auto group = body.find("accountGroup");
  if (group != body.end() && group->is_string()) form.account_group = group->get<std::string>();
  // Checked only once a type is known, so a bad type is not reported a second time under the
  // group. An absent or non-string group arrives here as empty text.
  if (!form.account_type.empty() && !books::group_of_type(form.account_type, form.account_group)) {
    errors.emplace("accountGroup", "Select a group of the account's type");
  }
  form.status = masters::read_choice(body, "status", {"ACTIVE", "INACTIVE"}, "Select a status", errors)
                    .value_or(std::string("ACTIVE"));
  read_bank(body, form, errors);
  if (update) {
    const auto version = body.find("version");
    // Only a JSON integer passes; "3" in quotes is refused. On create a `version` in the body is
    // ignored.
    if (version == body.end() || !version->is_number_integer()) {
      errors.emplace("version", "Required");
    } else {
      form.version = version->get<std::int64_t>();
    }
  }
  if (!errors.empty()) return http::ApiError::validation(std::move(errors));
  return form;
}

db::Params account_params(const AccountForm& form, const std::string& id, const std::string& now,
                          std::optional<std::int64_t> version) {
  // Without bank details each bank column becomes NULL, so an update that moves an account out of
  // BANK also clears what was stored there.
  const auto bank_text = [&](const std::string BankDetails::*field) {
    return form.bank ? masters::text_or_null(*form.bank.*field) : db::Value();
  };
  db::Params params = {{"id", id},
                       {"now", now},
                       {"code", form.code},
                       {"name", form.name},
                       {"description", masters::text_or_null(form.description)},
                       {"account_type", form.account_type},
                       {"account_group", form.account_group},
                       {"status", form.status},
                       {"is_default_bank", form.bank && form.bank->is_default},
                       {"bank_name", bank_text(&BankDetails::bank_name)},
                       {"bank_account_number", bank_text(&BankDetails::account_number)},
                       {"bank_ifsc", bank_text(&BankDetails::ifsc)},
                       {"bank_branch", bank_text(&BankDetails::branch_name)}};
  // Left out for an insert, whose statement has no :version.
  if (version) params.emplace_back("version", *version);
  return params;
}

}  // namespace cvl::service::api::accounts
