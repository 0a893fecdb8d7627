// The manual voucher request read and checked field by field, before any account is looked up.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "http/error.hpp"
#include "http/message.hpp"

namespace cvl::service::api::vouchers {

struct ManualLine {
  std::string account_id;
  std::int64_t debit = 0;   // paise
  std::int64_t credit = 0;  // paise
  std::optional<std::string> narration;
};

struct ManualVoucher {
  std::string voucher_type;  // JOURNAL, PAYMENT, RECEIPT, CONTRA
  std::string voucher_date;
  std::string narration;
  std::vector<ManualLine> lines;
};

// The request, or 422 with errors keyed by field (`lines[2].debit`). `today` is YYYY-MM-DD.
http::Result<ManualVoucher> read_manual_voucher(const http::Json& body, const std::string& today);

}  // namespace cvl::service::api::vouchers
