// The dated rules of GST law that the returns and the portal files follow. Every limit that the
// law changed carries the date of its change; the e-way bill threshold and the e-invoicing switch
// are company settings instead (see gst_settings.hpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace cvl::service::gst {

// An invoice to an unregistered buyer in another state is "B2C large" when its value is above
// this limit: ₹2,50,000 for invoices dated up to 2024-07-31, ₹1,00,000 from 2024-08-01.
std::int64_t b2cl_limit_paise(std::string_view invoice_date);

// From the tax period May 2025 the HSN summary is filed as two tables, B2B and B2C.
bool hsn_split_by_buyer(std::string_view period_from);

// A tax rate in thousandths of a percent as the portal writes it: "12", "2.5", "0.25".
std::string rate_text(std::int64_t rate_thousandths);

// "27-Maharashtra": a place of supply as the returns show it.
std::string place_of_supply(std::string_view state_code, std::string_view state);

// "15-01-2027" (dd-mm-yyyy) and "15/01/2027" (dd/mm/yyyy) from "2027-01-15".
std::string dashed_date(std::string_view iso_date);
std::string slashed_date(std::string_view iso_date);

}  // namespace cvl::service::gst
