/*
 * Turns the JSON body of a manual voucher into a ManualVoucher, or into a validation error that
 * names the faulty fields. Faults are gathered over the whole request instead of stopping at the
 * first. Debits and credits are compared only once every field has passed, since totals over
 * faulty lines would mean nothing. No database is read, so an account id is known only to be
 * non-empty.
 */
#include "api/accounts/vouchers_form.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "domain/calendar_date.hpp"
#include "domain/decimal.hpp"
#include "tenancy/fields.hpp"

namespace cvl::service::api::vouchers {

namespace {

using http::ApiError;
using http::FieldErrors;
using http::Json;

__extension__ typedef __int128 Wide;  // sums of many int64 paise amounts

// Matched exactly, capitals included: "journal" is refused.
constexpr std::array<std::string_view, 4> kManualTypes = {"JOURNAL", "PAYMENT", "RECEIPT", "CONTRA"};
// Also bounds the account look-ups that follow, which run one query for each line.
constexpr std::size_t kMaxLines = 200;
constexpr std::size_t kNarrationMax = 500;
constexpr std::size_t kLineNoteMax = 200;

// Typed amounts keep up to 6 decimals and are rounded to the paise afterwards.
constexpr domain::DecimalRule kAmountRule{.scale = 6, .integer_digits = 13, .allow_negative = false};

// Indexes count from zero: key(2, "debit") gives "lines[2].debit".
std::string key(std::size_t index, std::string_view field) {
  return "lines[" + std::to_string(index) + "]." + std::string(field);
}

// A text field: missing or null reads as empty; anything but text is an error.
std::optional<std::string> text_of(const Json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end() || found->is_null()) return std::string();
  if (!found->is_string()) return std::nullopt;
  return std::string(http::trim_blanks(found->get_ref<const std::string&>()));
}

// Paise of an amount as typed; blank is zero.
std::optional<std::int64_t> amount_of(const Json& line, const char* name, const std::string& field,
                                      FieldErrors& errors) {
  const auto found = line.find(name);
  // An absent side is a plain zero, so a line may give its debit and leave the credit out.
  if (found == line.end() || found->is_null()) return 0;
  if (found->is_string() && http::trim_blanks(found->get_ref<const std::string&>()).empty()) return 0;
  const domain::ParsedDecimal parsed = domain::decimal_from_json(*found, kAmountRule);
  if (!parsed) {
    errors.emplace(field, parsed.error == domain::DecimalError::TooManyDigits ? "Amount too large"
                                                                              : "Enter an amount of zero or more");
    // Empty means that an error is already recorded, while 0 is a valid blank side. The caller
    // relies on the difference to avoid a second complaint about the same line.
    return std::nullopt;
  }
  // Rounds to the paise: 10.005 becomes 1001 paise, and 0.004 becomes 0, which then counts as no
  // amount.
  const auto paise = parsed.value->rescaled(2);
  if (!paise) {
    errors.emplace(field, "Amount too large");
    return std::nullopt;
  }
  return paise->units();
}

}  // namespace

http::Result<ManualVoucher> read_manual_voucher(const Json& body, const std::string& today) {
  FieldErrors errors;
  ManualVoucher voucher;

  const auto type = text_of(body, "voucherType");
  if (!type || std::find(kManualTypes.begin(), kManualTypes.end(), *type) == kManualTypes.end()) {
    errors.emplace("voucherType", "Select a voucher type: journal, payment, receipt or contra");
  } else {
    voucher.voucher_type = *type;
  }

  const auto date = text_of(body, "voucherDate");
  // The format is checked before the comparison with today, because text order matches calendar
  // order only for well-formed dates.
  if (!date || !domain::parse_iso_date(*date)) {
    errors.emplace("voucherDate", "Enter a date as YYYY-MM-DD");
  } else if (*date > today) {
    errors.emplace("voucherDate", "The date cannot be after today");
  } else {
    voucher.voucher_date = *date;
  }

  const auto narration = text_of(body, "narration");
  if (!narration || narration->empty()) {
    errors.emplace("narration", "Enter a narration");
  } else if (tenancy::text_length(*narration) > kNarrationMax) {
    errors.emplace("narration", "Must be at most " + std::to_string(kNarrationMax) + " characters");
  } else {
    voucher.narration = *narration;
  }

  const auto lines = body.find("lines");
  // A line holds one side only, so fewer than two lines can never balance. The array test must
  // precede the size test.
  if (lines == body.end() || !lines->is_array() || lines->size() < 2) {
    errors.emplace("lines", "Enter at least two lines");
  } else if (lines->size() > kMaxLines) {
    errors.emplace("lines", "A voucher has at most " + std::to_string(kMaxLines) + " lines");
  } else {
    for (std::size_t i = 0; i < lines->size(); ++i) {
      const Json& line = (*lines)[i];
      if (!line.is_object()) {
        errors.emplace("lines[" + std::to_string(i) + "]", "Must be an object");
        // Nothing is added for this line, which shifts the later ones in `voucher.lines`; the
        // recorded error keeps that list from being returned.
        continue;
      }
      ManualLine read;
      const auto account = text_of(line, "accountId");
      if (!account || account->empty()) {
        errors.emplace(key(i, "accountId"), "Select an account");
      } else {
        read.account_id = *account;
      }
      const auto debit = amount_of(line, "debit", key(i, "debit"), errors);
      const auto credit = amount_of(line, "credit", key(i, "credit"), errors);
      // Tests that both amounts could be read, not that they are above zero.
      if (debit && credit) {
        if (*debit > 0 && *credit > 0) {
          errors.emplace(key(i, "credit"), "Enter either a debit or a credit, not both");
        } else if (*debit == 0 && *credit == 0) {
          errors.emplace(key(i, "debit"), "Enter a debit or a credit");
        }
        read.debit = *debit;
        read.credit = *credit;
      }
      const auto note = text_of(line, "narration");
      if (!note) {
        errors.emplace(key(i, "narration"), "Must be text");
      } else if (tenancy::text_length(*note) > kLineNoteMax) {
        errors.emplace(key(i, "narration"), "Must be at most " + std::to_string(kLineNoteMax) + " characters");
      } else if (!note->empty()) {
        // A blank note leaves the narration unset rather than storing empty text.
        read.narration = *note;
      }
      voucher.lines.push_back(std::move(read));
    }
  }
  if (!errors.empty()) return ApiError::validation(std::move(errors));

  Wide debits = 0;
  Wide credits = 0;
  for (const ManualLine& line : voucher.lines) {
    debits += line.debit;
    credits += line.credit;
  }
  // Compares the rounded amounts exactly, with no tolerance. Three debits of 33.335 become 33.34
  // each, 100.02 in all, so a single credit of 100.005, rounded to 100.01, is refused.
  if (debits != credits) {
    auto money = [](Wide paise) {
      // Sums are never negative, so capping at the top is enough to keep the message's figure
      // within int64.
      const auto clipped = static_cast<std::int64_t>(std::min<Wide>(paise, INT64_MAX));
      return domain::Decimal::of_units(clipped, 2).to_string();
    };
    std::string detail = "Debits (" + money(debits) + ") and credits (" + money(credits) + ") do not agree";
    return ApiError::validation({{"lines", detail}}, detail);
  }
  // Debits equal credits by now, so testing one side covers both. Voucher totals are read back as
  // int64 paise, and a larger sum would not fit.
  if (debits > INT64_MAX) return ApiError::validation({{"lines", "Voucher total too large"}});
  return voucher;
}

}  // namespace cvl::service::api::vouchers
