// Figures as printed invoices show them: Indian digit grouping (12,34,567.89), quantities and
// percentages without trailing zeros, dates as "15 Jan 2027" and an em dash for a missing value.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "domain/calendar_date.hpp"
#include "domain/decimal.hpp"

namespace cvl::service::documents {

inline constexpr std::string_view kEmptyValue = "—";

// Two decimals with Indian grouping: "-1,23,456.70".
std::string format_amount(const domain::Decimal& amount);

// format_amount with the rupee sign: "₹1,23,456.70".
std::string format_rupees(const domain::Decimal& amount);

// Up to three decimals, trailing zeros dropped: "10", "2.5", "1,200.125".
std::string format_quantity(const domain::Decimal& quantity);

// "12", "2.5" (a rate or a discount percent, without the sign).
std::string format_percent(const domain::Decimal& percent);

using domain::format_date;

// The text, or the em dash when it is empty.
std::string or_dash(std::string_view text);

}  // namespace cvl::service::documents
